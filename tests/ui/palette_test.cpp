// Palette: nearest 256-colour index and terminal colour numbers.
#include "ui/palette.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tolvane::ui {
namespace {

// Squared distance between two 0xRRGGBB values, adding the squared difference of each byte; for
// example 0x000000 and 0x010203 give 1 + 4 + 9 = 14.
int Dist2(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    const int x = static_cast<int>((a >> sh) & 0xFF) - static_cast<int>((b >> sh) & 0xFF);
    d += x * x;
  }
  return d;
}

TEST(Palette, ThemeColoursMapToKnownIndices) {
  // Colours that are palette entries map to their own index; black maps to 16 and white to 231,
  // never to indices 0 to 15, which the brute-force search below also leaves out.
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
    // Compares RGB values rather than indices, so an entry whose colour also appears at another
    // index still passes.
    const int back = Nearest256(PaletteRgb(i));
    EXPECT_EQ(PaletteRgb(back), PaletteRgb(i)) << i;
  }
}

TEST(Palette, MatchesBruteForceSearch) {
  // The fixed seed gives the same 20000 samples on every run. The brute force keeps the lowest
  // index on a tie because of the strict <, so the assertion compares distances rather than
  // indices and accepts any equally near entry.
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
  // -1 stands for the terminal default; named colours keep their ANSI numbers in both modes, and
  // without direct colour an RGB value becomes its 256-palette index, as 0xFFAF00 becomes 214.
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

TEST(Palette, DepthFromTerminalCapabilities) {
  // No colour support gives Mono, 8 colours Ansi8, 16 or 88 Ansi16, 256 Palette256 whatever the
  // third flag, and only the 16777216 count with the flag set gives Direct.
  EXPECT_EQ(DepthFor(false, 0, false), ColorDepth::Mono);
  EXPECT_EQ(DepthFor(true, 8, false), ColorDepth::Ansi8);
  EXPECT_EQ(DepthFor(true, 16, false), ColorDepth::Ansi16);
  EXPECT_EQ(DepthFor(true, 88, false), ColorDepth::Ansi16);
  EXPECT_EQ(DepthFor(true, 256, false), ColorDepth::Palette256);
  EXPECT_EQ(DepthFor(true, 256, true), ColorDepth::Palette256);
  EXPECT_EQ(DepthFor(true, 16777216, true), ColorDepth::Direct);
}

TEST(Palette, ResolvesStylesPerDepth) {
  const Color grey = Color::Rgb(0x585858), dark = Color::Rgb(0x303030), amber = Color::Rgb(0xFFAF00);
  // Each entry maps a colour to per-depth choices; as the cases show, amber is 3 as text on 8
  // colours and 11 on 16, and in mono it adds Bold as text and Reverse as background, while dark
  // adds Underline as background.
  SetLowColors({{grey, 7, 7, 8, 7, Attr::None, Attr::None},
                {dark, 4, 4, 4, 4, Attr::None, Attr::Underline},
                {amber, 3, 3, 11, 3, Attr::Bold, Attr::Reverse}});
  struct Case {
    Style style;
    ColorDepth depth;
    TerminalStyle want;
  };
  // In the clash cases the background keeps its number (7 or 4) and only the text moves, to 0 or
  // 7, so text and background never end up equal.
  const Case cases[] = {
      // Chosen stand-ins, by role as text and as background.
      {Style(amber, dark), ColorDepth::Ansi8, {3, 4, Attr::None}},
      {Style(amber, dark), ColorDepth::Ansi16, {11, 4, Attr::None}},
      {Style(amber, grey), ColorDepth::Ansi8, {3, 7, Attr::None}},
      // Two colours sharing a stand-in: the text takes a contrasting one.
      {Style(grey, Color::Rgb(0xD0D0D0)), ColorDepth::Ansi8, {0, 7, Attr::None}},
      {Style(Color::Rgb(0xC0C0C0), grey), ColorDepth::Ansi8, {0, 7, Attr::None}},
      {Style(Color::Rgb(0x00005F), dark), ColorDepth::Ansi8, {7, 4, Attr::None}},
      // Without a stand-in: the nearest ANSI colour; bright ones lose their brightness on 8.
      {Style(Color::Rgb(0xFF0000), Color::Default()), ColorDepth::Ansi8, {1, -1, Attr::None}},
      {Style(Color::Standard(12), Color::Default()), ColorDepth::Ansi8, {4, -1, Attr::None}},
      {Style(Color::Standard(12), Color::Default()), ColorDepth::Ansi16, {12, -1, Attr::None}},
      // 256 colours and direct colour ignore the stand-ins.
      {Style(amber, dark), ColorDepth::Palette256, {214, 236, Attr::None}},
      {Style(amber, dark), ColorDepth::Direct, {0xFFAF00, 0x303030, Attr::None}},
      // No colour: attributes, added to the style's own.
      {Style(amber, dark), ColorDepth::Mono, {-1, -1, Attr::Bold | Attr::Underline}},
      {Style(Color::Rgb(0x123456), amber, Attr::Italic), ColorDepth::Mono, {-1, -1, Attr::Italic | Attr::Reverse}},
  };
  // Each field is checked separately; the messages print the depth number and the text colour so a
  // failing case can be found.
  for (const auto& c : cases) {
    const TerminalStyle got = ResolveStyle(c.style, c.depth);
    EXPECT_EQ(got.fg, c.want.fg) << static_cast<int>(c.depth) << " " << std::hex << c.style.fg.value;
    EXPECT_EQ(got.bg, c.want.bg) << static_cast<int>(c.depth) << " " << std::hex << c.style.fg.value;
    EXPECT_EQ(got.attrs, c.want.attrs) << static_cast<int>(c.depth) << " " << std::hex << c.style.fg.value;
  }
  SetLowColors({});
}

}  // namespace
}  // namespace tolvane::ui
