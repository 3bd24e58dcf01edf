// Parse and build of a full 640 KiB TRD image and of a 255-file SCL archive of maximum size.
#include <benchmark/benchmark.h>

#include <vector>

#include "fixtures/mem_source.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

// 2544 free sectors on an 80 × 2 disk: nine files of 255 sectors and one of 249 fill it.
Bytes FullTRD() {
  std::vector<fixtures::TRDOSFileSpec> files;
  // 9 × 255 + 249 = 2295 + 249 = 2544 sectors, which is exactly the free space given in the
  // heading.
  for (int i = 0; i < 10; ++i) {
    files.push_back(
        fixtures::CodeFile("FILE" + std::to_string(i), i < 9 ? 255 : 249, static_cast<std::uint8_t>(i)));
  }
  return fixtures::MakeTRD(files);
}

// 255 files of 255 sectors each: 16,646,418 bytes.
Bytes LargestSCL() {
  std::vector<fixtures::TRDOSFileSpec> files;
  // 255 × 255 = 65,025 sectors of file data, which makes this the largest input in these
  // benchmarks.
  for (int i = 0; i < 255; ++i) {
    files.push_back(fixtures::CodeFile("F" + std::to_string(i), 255, static_cast<std::uint8_t>(i)));
  }
  return fixtures::MakeSCL(files);
}

void BM_ParseFullTRD(benchmark::State& state) {
  const Bytes img = FullTRD();
  for (auto _ : state) {
    // The result is kept in r and passed to DoNotOptimize so the parse is not optimized away.
    auto r = ParseTRD(img);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * img.size()));
}
BENCHMARK(BM_ParseFullTRD);

void BM_BuildFullTRD(benchmark::State& state) {
  // Parsed once before the loop; the loop rebuilds from the parsed Files and Meta only.
  const auto parsed = ParseTRD(FullTRD());
  for (auto _ : state) {
    auto r = BuildTRD(parsed->Files, parsed->Meta);
    benchmark::DoNotOptimize(r);
  }
  // Throughput counts a fixed 655360 bytes (640 × 1024), the full image size, not the size of the
  // built result.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 655360));
}
BENCHMARK(BM_BuildFullTRD);

void BM_ParseLargestSCL(benchmark::State& state) {
  const Bytes scl = LargestSCL();
  for (auto _ : state) {
    auto r = ParseSCL(scl);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scl.size()));
}
// Reported in milliseconds because each parse covers about 16 MiB.
BENCHMARK(BM_ParseLargestSCL)->Unit(benchmark::kMillisecond);

void BM_BuildLargestSCL(benchmark::State& state) {
  const Bytes scl = LargestSCL();
  // The whole parse result is passed to BuildSCL; throughput counts the input archive's size.
  const auto parsed = ParseSCL(scl);
  for (auto _ : state) {
    auto r = BuildSCL(*parsed);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * scl.size()));
}
BENCHMARK(BM_BuildLargestSCL)->Unit(benchmark::kMillisecond);

// What a panel refresh costs: rows and status line, each reading the image afresh.
void BM_TRDSourceRefresh(benchmark::State& state) {
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/full.trd"] = FullTRD();
  auto src = NewTRDDataSource("/mem/full.trd", parent);
  // Each iteration fetches both the rows and the status line, so the timing covers two reads of
  // the image.
  for (auto _ : state) {
    auto rows = src->GetDisplayRows();
    benchmark::DoNotOptimize(rows);
    benchmark::DoNotOptimize(src->GetStatusLine(0));
  }
}
BENCHMARK(BM_TRDSourceRefresh);

// F8 on the first file of a full disk: load, rebuild, write back (restored untimed).
void BM_TRDSourceDeleteFirst(benchmark::State& state) {
  auto parent = std::make_shared<fixtures::MemSource>();
  const Bytes image = FullTRD();
  auto src = NewTRDDataSource("/mem/full.trd", parent);
  for (auto _ : state) {
    // Restoring the image and reading the first row are both paused, so they are left out of the
    // timing.
    state.PauseTiming();
    // The image must be put back first, because the previous iteration's delete rewrote it without
    // its first file.
    parent->Files["/mem/full.trd"] = image;
    // The ID is read after the restore, so it names the first file of the full disk and not one
    // left over from a shortened image.
    const std::string id = (*src->GetDisplayRows())[0].ID;
    state.ResumeTiming();
    // Only DeleteItems is timed: loading the image, rebuilding it without the file and writing it
    // back to the parent.
    auto ok = src->DeleteItems({id});
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_TRDSourceDeleteFirst);

void BM_SCLSourceDeleteFirst(benchmark::State& state) {
  auto parent = std::make_shared<fixtures::MemSource>();
  const Bytes archive = LargestSCL();
  auto src = NewSCLDataSource("/mem/big.scl", parent);
  for (auto _ : state) {
    state.PauseTiming();
    // As with the TRD, the full archive is put back untimed before each delete, because the last
    // delete shrank it.
    parent->Files["/mem/big.scl"] = archive;
    const std::string id = (*src->GetDisplayRows())[0].ID;
    state.ResumeTiming();
    auto ok = src->DeleteItems({id});
    benchmark::DoNotOptimize(ok);
  }
}
// Reported in milliseconds because each delete rebuilds an archive of about 16 MiB.
BENCHMARK(BM_SCLSourceDeleteFirst)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane
