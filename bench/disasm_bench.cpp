// Disassemble and ConvertZXBasic on large inputs; decoding a 4 MiB text.
#include <benchmark/benchmark.h>

#include <random>

#include "core/bytes.hpp"
#include "helpers/disasm.hpp"
#include "helpers/encoding.hpp"
#include "helpers/zx_basic.hpp"

namespace tolvane {
namespace {

// Random bytes: every opcode, prefix and fall-back path, and a jump, call
// or relative jump (a label) every few dozen bytes.
Bytes RandomBlock(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Loops of ordinary code that jump within a 64 KiB window, repeated.
Bytes LoopyCode(std::size_t n) {
  static const std::uint8_t kBody[] = {
      0x21, 0x00, 0x40,        // ld hl,#4000
      0x06, 0x20,              // ld b,#20
      0x7E,                    // ld a,(hl)
      0xDD, 0x77, 0x05,        // ld (ix+#05),a
      0x23,                    // inc hl
      0x10, 0xFA,              // djnz back to ld a,(hl)
      0xCD, 0x00, 0x80,        // call #8000
      0x3A, 0x10, 0x80,        // ld a,(#8010)
      0xFD, 0xCB, 0x01, 0x46,  // bit 0,(iy+#01)
      0x20, 0xEA,              // jr nz, back to the start
      0xC9,                    // ret
  };
  Bytes b;
  b.reserve(n);
  while (b.size() + sizeof kBody <= n) b.insert(b.end(), std::begin(kBody), std::end(kBody));
  b.resize(n, 0x00);
  return b;
}

void BM_Disassemble4MiBRandom(benchmark::State& state) {
  const Bytes block = RandomBlock(4u << 20, 1);
  for (auto _ : state) benchmark::DoNotOptimize(Disassemble(block, 0x0000, true));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_Disassemble4MiBRandom)->Unit(benchmark::kMillisecond);

void BM_Disassemble4MiBCode(benchmark::State& state) {
  const Bytes block = LoopyCode(4u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(Disassemble(block, 0x8000, true));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_Disassemble4MiBCode)->Unit(benchmark::kMillisecond);

void BM_DisassembleListing4MiB(benchmark::State& state) {
  const Bytes block = RandomBlock(4u << 20, 2);
  for (auto _ : state) benchmark::DoNotOptimize(DisassembleListing(block, 0x0000, true));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_DisassembleListing4MiB)->Unit(benchmark::kMillisecond);

// The walks that a viewer runs before its first screen of a 4 MiB block: line
// count, instruction starts and labels, no text.
void BM_DisasmLines4MiB(benchmark::State& state) {
  const Bytes block = RandomBlock(4u << 20, 2);
  for (auto _ : state) {
    DisasmLines lines(block, 0x0000, true);
    benchmark::DoNotOptimize(lines.LineCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_DisasmLines4MiB)->Unit(benchmark::kMillisecond);

void BM_Disassemble64KiB(benchmark::State& state) {
  const Bytes block = RandomBlock(64u << 10, 3);
  for (auto _ : state) benchmark::DoNotOptimize(Disassemble(block, 0x0000, true));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_Disassemble64KiB)->Unit(benchmark::kMillisecond);

// A program of 9999 lines of PRINT, FOR, IF and a string with graphics
// (about 480 KiB), with a variables area after it.
Bytes LargeProgram() {
  Bytes p;
  auto num = [&](const char* digits) {
    for (const char* c = digits; *c; ++c) p.push_back(static_cast<std::uint8_t>(*c));
    p.insert(p.end(), {0x0E, 0x00, 0x00, 0x0A, 0x00, 0x00});
  };
  for (unsigned line = 1; line <= 9999; ++line) {
    p.push_back(static_cast<std::uint8_t>(line >> 8));
    p.push_back(static_cast<std::uint8_t>(line));
    const std::size_t lenAt = p.size();
    p.insert(p.end(), {0, 0});
    p.insert(p.end(), {0xEB, 'i', '='});  // FOR i=1 TO 10: PRINT "..."; i: IF i<5 THEN GO TO 10: NEXT i
    num("1");
    p.push_back(0xCC);
    num("10");
    p.insert(p.end(),
             {':', 0xF5, '"', 'S', 'c', 'o', 'r', 'e', 0x60, 0x90, 0x8F, '"', ';', 'i', ':', 0xFA, 'i', '<'});
    num("5");
    p.insert(p.end(), {0xCB, 0xEC});
    num("10");
    p.insert(p.end(), {':', 0xF3, 'i', 0x0D});
    PutLE16(p.data() + lenAt, static_cast<std::uint16_t>(p.size() - lenAt - 2));
  }
  p.insert(p.end(), {0x61, 0x00, 0x00, 0x01, 0x00, 0x00});
  return p;
}

void BM_ConvertZXBasicLarge(benchmark::State& state) {
  const Bytes program = LargeProgram();
  for (auto _ : state) benchmark::DoNotOptimize(ConvertZXBasic(program));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * program.size()));
}
BENCHMARK(BM_ConvertZXBasicLarge)->Unit(benchmark::kMillisecond);

void BM_DetectAndDecode4MiB(benchmark::State& state) {
  const Bytes text = RandomBlock(4u << 20, 4);
  for (auto _ : state) {
    const int index = detectEncoding(text);
    benchmark::DoNotOptimize(DecodeText(text, index == 0 ? 1 : index));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DetectAndDecode4MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane
