// FindBasicInMemory (PROG, VARS, E_LINE) and Z80MemoryView (the 48K the processor sees).
#include "formats/basic_in_memory.hpp"

#include <gtest/gtest.h>

#include "fixtures/snapdsk_fixtures.hpp"
#include "formats/z80.hpp"

namespace tolvane {
namespace {

// The RAM image starts at address 0x4000, so address 23755 writes to index 7371. Only the low 16
// bits of value are stored, low byte first.
void poke16(Bytes& ram, std::uint16_t address, std::uint32_t value) {
  ram[address - 0x4000] = static_cast<std::uint8_t>(value);
  ram[address - 0x4000 + 1] = static_cast<std::uint8_t>(value >> 8);
}

using fixtures::RAMWithBasic;

TEST(FindBasicInMemory, TakesLinesAndVariablesUpToTheEndMark) {
  // The line number is stored high byte first. Then comes a little-endian length of 2, covering
  // the 0xF5 token and the 0x0D end of line.
  const Bytes program = {0x00, 0x0A, 0x02, 0x00, 0xF5, 0x0D};  // 10 PRINT
  const Bytes vars = {0x61, 1, 2, 3, 4, 5};                     // a = ...
  const auto found = FindBasicInMemory(RAMWithBasic(program, vars));
  ASSERT_TRUE(found);
  // The program starts at 23755 in this RAM. Data holds the program followed by the variables, and
  // ProgramLength marks where they split.
  EXPECT_EQ(found->Address, 23755);
  EXPECT_EQ(found->ProgramLength, program.size());
  Bytes both = program;
  both.insert(both.end(), vars.begin(), vars.end());
  EXPECT_EQ(found->Data, both);
  // No variables: E_LINE right after the 0x80 at VARS.
  EXPECT_EQ(FindBasicInMemory(RAMWithBasic(program, {}))->Data, program);
}

TEST(FindBasicInMemory, RefusesImplausibleSystemVariables) {
  const Bytes program = {0x00, 0x0A, 0x02, 0x00, 0xF5, 0x0D};
  struct Case {
    const char* name;
    std::uint16_t variable;
    std::uint32_t value;
  };
  // The program is 6 bytes long, so VARS sits at 23761. PROG equal to that means an empty program.
  // E_LINE equal to that leaves no room for the 0x80 end mark. E_LINE at 23764 leaves a gap after
  // the mark, where 23762 is expected.
  const Case cases[] = {
      {"prog_inside_the_system_variables", kSysVarPROG, 23600},
      {"prog_at_vars_no_program", kSysVarPROG, 23755 + 6},
      {"vars_before_prog", kSysVarVARS, 23700},
      {"e_line_at_vars", kSysVarELINE, 23755 + 6},
      {"e_line_not_after_the_end_mark", kSysVarELINE, 23755 + 9},
      {"e_line_zero", kSysVarELINE, 0},
  };
  for (const Case& c : cases) {
    Bytes ram = RAMWithBasic(program, {});
    poke16(ram, c.variable, c.value);
    EXPECT_FALSE(FindBasicInMemory(ram)) << c.name;
  }
  // 100 bytes is too short for the 48K image. The correctly sized all-zero image must also be
  // refused.
  EXPECT_FALSE(FindBasicInMemory(Bytes(100, 0)));
  EXPECT_FALSE(FindBasicInMemory(Bytes(49152, 0)));
}

TEST(Z80MemoryView, PutsThePagesWhereTheProcessorSeesThem) {
  using fixtures::Z80PagePattern;
  // 48K: page 8 at 0x4000, 4 at 0x8000, 5 at 0xC000.
  auto v48 = ParseZ80(fixtures::Z80V23({.version = 3, .mode = 0},
                                       {{4, Z80PagePattern(4)}, {5, Z80PagePattern(5)}, {8, Z80PagePattern(8)}}));
  ASSERT_TRUE(v48);
  auto ram = Z80MemoryView(*v48);
  ASSERT_TRUE(ram);
  ASSERT_EQ(ram->size(), 49152u);
  // The expectations rely on each page's first byte being its own page number, which shows which
  // page landed in each 16K slice.
  EXPECT_EQ((*ram)[0], 8);
  EXPECT_EQ((*ram)[16384], 4);
  EXPECT_EQ((*ram)[32768], 5);
  // 128K with bank 3 paged in: banks 5, 2, 3 are pages 8, 5, 6.
  std::vector<fixtures::Z80PageSpec> pages;
  for (std::uint8_t p = 3; p <= 10; ++p) pages.push_back({p, Z80PagePattern(p)});
  // 0x13 has low bits 3, so bank 3 is paged at 0xC000. 128K pages are numbered bank + 3, so banks
  // 5, 2 and 3 give pages 8, 5 and 6.
  auto v128 = ParseZ80(fixtures::Z80V23({.version = 3, .mode = 4, .port7FFD = 0x13}, pages));
  ASSERT_TRUE(v128);
  ram = Z80MemoryView(*v128);
  ASSERT_TRUE(ram);
  EXPECT_EQ((*ram)[0], 8);
  EXPECT_EQ((*ram)[16384], 5);
  EXPECT_EQ((*ram)[32768], 6);
  // A missing page gives no view.
  pages.erase(pages.begin() + 3);  // page 6
  EXPECT_FALSE(Z80MemoryView(*ParseZ80(fixtures::Z80V23({.version = 3, .mode = 4, .port7FFD = 0x13}, pages))));
}

}  // namespace
}  // namespace tolvane
