// Parse and build of large TAP and TZX images.
#include <benchmark/benchmark.h>

#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"

namespace tolvane {
namespace {

// `files` header+data pairs of a 6912-byte screen each, as a TAP.
Bytes bigTap(int files) {
  Bytes tap;
  const Bytes screen = fixtures::Counting(6912);
  for (int i = 0; i < files; ++i) {
    const Bytes f = fixtures::TapHeaderFile(kTapeBytes, "scr" + std::to_string(i), 16384, 32768, screen);
    tap.insert(tap.end(), f.begin(), f.end());
  }
  return tap;
}

void BM_ParseTAP(benchmark::State& state) {
  const Bytes tap = bigTap(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ParseTAP(tap));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tap.size()));
}
BENCHMARK(BM_ParseTAP)->Arg(64)->Arg(600);

void BM_BuildTAP(benchmark::State& state) {
  const Bytes tap = bigTap(static_cast<int>(state.range(0)));
  const auto entries = *ParseTAP(tap);
  for (auto _ : state) benchmark::DoNotOptimize(BuildTAP(entries));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tap.size()));
}
BENCHMARK(BM_BuildTAP)->Arg(64)->Arg(600);

void BM_ParseTZX(benchmark::State& state) {
  const Bytes tzx = [&] {
    Bytes t = TZXFileHeader(1, 20);
    const Bytes blocks = TAPBlocksToTZX(bigTap(static_cast<int>(state.range(0))), 1000);
    t.insert(t.end(), blocks.begin(), blocks.end());
    return t;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(ParseTZX(tzx));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tzx.size()));
}
BENCHMARK(BM_ParseTZX)->Arg(64)->Arg(600);

void BM_TAPToTZX(benchmark::State& state) {
  const Bytes tap = bigTap(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TAPBlocksToTZX(tap, 1000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * tap.size()));
}
BENCHMARK(BM_TAPToTZX)->Arg(64)->Arg(600);

}  // namespace
}  // namespace tolvane
