// Parse and build of large TAP and TZX images.
#include <benchmark/benchmark.h>

#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"

namespace tolvane {
namespace {

// `files` header+data pairs of a 6912-byte screen each, as a TAP.
Bytes bigTap(int files) {
  Bytes tap;
  // One 6912-byte buffer is shared as the data of every file on the tape.
  const Bytes screen = fixtures::Counting(6912);
  for (int i = 0; i < files; ++i) {
    // Each file is a header block and a data block appended to the tape, named "scr0", "scr1" and
    // so on. With 600 files the tape holds over 4 MB of screen data alone.
    const Bytes f = fixtures::TapHeaderFile(kTapeBytes, "scr" + std::to_string(i), 16384, 32768, screen);
    tap.insert(tap.end(), f.begin(), f.end());
  }
  return tap;
}

void BM_ParseTAP(benchmark::State& state) {
  // The tape is built outside the loop for each argument, so only ParseTAP is timed.
  const Bytes tap = bigTap(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ParseTAP(tap));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tap.size()));
}
// Run with 64 and with 600 files.
BENCHMARK(BM_ParseTAP)->Arg(64)->Arg(600);

void BM_BuildTAP(benchmark::State& state) {
  const Bytes tap = bigTap(static_cast<int>(state.range(0)));
  // Entries are parsed once before the loop; the loop times BuildTAP alone, and throughput counts
  // the input tape's size.
  const auto entries = *ParseTAP(tap);
  for (auto _ : state) benchmark::DoNotOptimize(BuildTAP(entries));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tap.size()));
}
BENCHMARK(BM_BuildTAP)->Arg(64)->Arg(600);

void BM_ParseTZX(benchmark::State& state) {
  // The lambda assembles the TZX before timing starts and leaves tzx const: the file header
  // followed by the converted blocks.
  const Bytes tzx = [&] {
    Bytes t = TZXFileHeader(1, 20);
    const Bytes blocks = TAPBlocksToTZX(bigTap(static_cast<int>(state.range(0))), 1000);
    t.insert(t.end(), blocks.begin(), blocks.end());
    return t;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(ParseTZX(tzx));
  // Throughput includes the TZX header bytes as well as the blocks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tzx.size()));
}
BENCHMARK(BM_ParseTZX)->Arg(64)->Arg(600);

void BM_TAPToTZX(benchmark::State& state) {
  const Bytes tap = bigTap(static_cast<int>(state.range(0)));
  // Only the TAP-to-TZX conversion is timed, measured against the TAP's size.
  for (auto _ : state) benchmark::DoNotOptimize(TAPBlocksToTZX(tap, 1000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tap.size()));
}
BENCHMARK(BM_TAPToTZX)->Arg(64)->Arg(600);

// A panel refresh of a big tape: read through the parent, parse, one row per file.
void BM_TAPSourceRows(benchmark::State& state) {
  auto parent = std::make_shared<fixtures::MemSource>();
  // The source finds the tape through the parent under "big.tap", the same name passed to
  // NewTAPDataSource.
  parent->Files["big.tap"] = bigTap(static_cast<int>(state.range(0)));
  auto src = NewTAPDataSource("big.tap", parent);
  for (auto _ : state) benchmark::DoNotOptimize(src->GetDisplayRows());
}
BENCHMARK(BM_TAPSourceRows)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_TZXSourceRows(benchmark::State& state) {
  auto parent = std::make_shared<fixtures::MemSource>();
  // This is built the same way as in BM_ParseTZX, but stored in the parent for the TZX source to
  // read.
  Bytes tzx = TZXFileHeader(1, 20);
  const Bytes blocks = TAPBlocksToTZX(bigTap(static_cast<int>(state.range(0))), 1000);
  tzx.insert(tzx.end(), blocks.begin(), blocks.end());
  parent->Files["big.tzx"] = tzx;
  auto src = NewTZXDataSource("big.tzx", parent);
  for (auto _ : state) benchmark::DoNotOptimize(src->GetDisplayRows());
}
BENCHMARK(BM_TZXSourceRows)->Arg(600)->Unit(benchmark::kMillisecond);

// Appending one host file to a big tape: read, parse, convert, rebuild, write.
void BM_TAPSourceImport(benchmark::State& state) {
  auto parent = std::make_shared<fixtures::MemSource>();
  const Bytes tape = bigTap(static_cast<int>(state.range(0)));
  ItemMetadata md;
  // The metadata gives the same 6912-byte size as the item's content.
  md.FS = FSMetadata{6912, false, "screen", ".scr"};
  const fixtures::MemItem screen("screen.scr", fixtures::Counting(6912), md);
  auto src = NewTAPDataSource("big.tap", parent);
  for (auto _ : state) {
    // The original tape is put back at the start of every iteration, so each import appends to the
    // same 600-file tape instead of one that grows. This copy is not paused, so the timing
    // includes it.
    parent->Files["big.tap"] = tape;
    // Each import goes through the whole path the heading describes: read, parse, convert, rebuild
    // and write back to the parent.
    benchmark::DoNotOptimize(src->ImportItem(screen));
  }
}
BENCHMARK(BM_TAPSourceImport)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane
