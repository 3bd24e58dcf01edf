// Parsing SNA, Z80 and DSK images at their largest usual sizes, and listing a full DSK.
#include <benchmark/benchmark.h>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "formats/dsk.hpp"
#include "formats/sna.hpp"
#include "formats/z80.hpp"

namespace tolvane {
namespace {

// The fixture builds a 147487-byte SNA file with the given 0x7FFD port value; it is made once,
// before the loop, so only ParseSNA is timed.
void BM_ParseSNA128(benchmark::State& state) {
  const Bytes file = fixtures::SNA128(147487, {.port7FFD = 0x13});
  for (auto _ : state) benchmark::DoNotOptimize(ParseSNA(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseSNA128);

void BM_BuildSNA128(benchmark::State& state) {
  // The snapshot is parsed once before the loop, so the loop times BuildSNA alone; with no
  // SetBytesProcessed, the result is reported as time per build.
  const auto snap = *ParseSNA(fixtures::SNA128(147487, {.port7FFD = 0x13}));
  for (auto _ : state) benchmark::DoNotOptimize(BuildSNA(snap));
}
BENCHMARK(BM_BuildSNA128);

void BM_ParseZ80_128K(benchmark::State& state) {
  std::vector<fixtures::Z80PageSpec> pages;
  // Eight pages, numbered 3 to 10, each filled with its own pattern so the pages differ from one
  // another.
  for (std::uint8_t p = 3; p <= 10; ++p) pages.push_back({p, fixtures::Z80PagePattern(p), true});
  const Bytes file = fixtures::Z80V23({.version = 3, .mode = 4}, pages);
  for (auto _ : state) benchmark::DoNotOptimize(ParseZ80(file));
  // Throughput counts the eight pages' contents, 8 × 16384 = 131072 bytes per parse, not
  // file.size().
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 8 * 16384));
}
BENCHMARK(BM_ParseZ80_128K);

// A 720K +3 disk (80 tracks, 2 sides, 2 KiB blocks) nearly full of files.
Bytes fullDisk720K() {
  fixtures::CPMDiskWriter w(
      fixtures::CPMDiskSpec{.tracks = 80, .sides = 2, .blockSize = 2048, .dirBlocks = 4});
  // 7000 bytes need 4 blocks of 2048 (3 full blocks hold 6144), so 80 files take 320 blocks.
  for (int i = 0; i < 80; ++i) {  // 80 x 4 blocks of the 357
    w.AddFile({.name = fmt::format("FILE{:03}", i),
               .ext = "BIN",
               .data = fixtures::Counting(7000, static_cast<std::uint8_t>(i))});
  }
  return w.Image();
}

// The image is built once, outside the timed loop.
void BM_ParseDSK720K(benchmark::State& state) {
  const Bytes file = fullDisk720K();
  for (auto _ : state) benchmark::DoNotOptimize(ParseDSK(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ParseDSK720K);

void BM_ListDSK720K(benchmark::State& state) {
  auto parent = std::make_shared<fixtures::MemSource>();
  // The DSK source reads the image through its parent, a MemSource keyed by the same path given to
  // NewDSKDataSource.
  parent->Files["/d.dsk"] = fullDisk720K();
  auto source = NewDSKDataSource("/d.dsk", parent);
  // Each iteration times the whole listing of the disk through the data source.
  for (auto _ : state) benchmark::DoNotOptimize(source->GetDisplayRows());
}
BENCHMARK(BM_ListDSK720K);

}  // namespace
}  // namespace tolvane
