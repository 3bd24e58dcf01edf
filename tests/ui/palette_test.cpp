// Palette: nearest 256-colour index and terminal colour numbers.
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tolvane::ui {
namespace {

int Dist2(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    const int x = static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF);
    d += x * x;
  }
  return d;
}

TEST(Palette, ThemeColoursMapToKnownIndices) {
  EXPECT_EQ(Nearest256(0x1C1C1C), 234);
  EXPECT_EQ(Nearest256(0xFFAF00), 214);
  EXPECT_EQ(Nearest256(0x90EE90), 120);
  EXPECT_EQ(Nearest256(0x303030), 236);
  EXPECT_EQ(Nearest256(0x585858), 240);
  EXPECT_EQ(Nearest256(0xD0D0D0), 252);
  EXPECT_EQ(Nearest256(0x000000), 16);
  EXPECT_EQ(Nearest256(0xFFFFFF), 231);
}

TEST(Palette, EveryPaletteColourMapsBackToItself) {
  for (int i = 16; i < 256; ++i) {
    const int back = Nearest256(PaletteRgb(i));
    EXPECT_EQ(PaletteRgb(back), PaletteRgb(i)) << i;
  }
}

TEST(Palette, MatchesBruteForceSearch) {
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    const std::uint32_t c = rng() & 0xFFFFFF;
    int best = 16;
    for (int i = 17; i < 256; ++i) {
      if (Dist2(c, PaletteRgb(i)) < Dist2(c, PaletteRgb(best))) best = i;
    }
    ASSERT_EQ(Dist2(c, PaletteRgb(Nearest256(c))), Dist2(c, PaletteRgb(best))) << std::hex << c;
  }
}

TEST(Palette, TerminalColorNumbers) {
  EXPECT_EQ(TerminalColorNumber(Color::Default(), false), -1);
  EXPECT_EQ(TerminalColorNumber(colors::Yellow, false), 3);
  EXPECT_EQ(TerminalColorNumber(colors::Grey, false), 8);
  EXPECT_EQ(TerminalColorNumber(Color::Rgb(0xFFAF00), false), 214);
  EXPECT_EQ(TerminalColorNumber(Color::Rgb(0xFFAF00), true), 0xFFAF00);
  // Direct colour: numbers below 8 would be ANSI colours (#000005 magenta).
  EXPECT_EQ(TerminalColorNumber(Color::Rgb(0x000000), true), 0x010101);
  EXPECT_EQ(TerminalColorNumber(Color::Rgb(0x000005), true), 0x010101);
  EXPECT_EQ(TerminalColorNumber(Color::Rgb(0x000008), true), 8);
  // ...and numbers from 8 up are RGB values, so grey travels as its RGB.
  EXPECT_EQ(TerminalColorNumber(colors::Grey, true), 0x808080);
  EXPECT_EQ(TerminalColorNumber(colors::Yellow, true), 3);
}

}  // namespace
}  // namespace tolvane::ui
