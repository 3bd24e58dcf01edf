// Spectrum screens: pixel addressing by thirds and interleaved rows, attributes, BRIGHT, FLASH, short input.
#include "formats/zx_screen.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using zxscreen::Decode;

// Where a display-file byte lands, written out by hand from the layout: a
// third is 2048 bytes, the pixel rows of one character row are 256 bytes
// apart, character rows inside a third 32 bytes apart.
struct Placed {
  std::size_t offset;
  std::uint8_t bits;
  int x, y;  // the pixel the byte's set bit lights
};
constexpr Placed kPlaced[] = {
    {0, 0x80, 0, 0},        // first byte, top left pixel
    {256, 0x80, 0, 1},      // second pixel row of the first character row
    {32, 0x01, 7, 8},       // second character row, first pixel row, last bit
    {2048, 0x80, 0, 64},    // second third
    {31, 0x01, 255, 0},     // end of the first row
    {6143, 0x01, 255, 191}, // last byte of the bitmap
    {6112, 0x40, 1, 191},   // third 2, pixel row 7, character row 7
    {1824, 0x10, 3, 15},    // 7*256 + 32: pixel row 7 of character row 1
};

TEST(ZXScreenDecode, PlacesEveryByteByThirdsAndInterleavedRows) {
  for (const Placed& p : kPlaced) {
    Bytes screen(zxscreen::kScreenSize, 0);
    std::fill(screen.begin() + zxscreen::kBitmapSize, screen.end(), 0x07);  // white ink on black paper
    screen[p.offset] = p.bits;
    auto pic = Decode(screen);
    ASSERT_TRUE(pic) << pic.error().message;
    int lit = 0;
    for (int y = 0; y < zxscreen::kHeight; ++y) {
      for (int x = 0; x < zxscreen::kWidth; ++x) lit += pic->At(x, y) == 7;
    }
    EXPECT_EQ(lit, 1) << p.offset;
    EXPECT_EQ(pic->At(p.x, p.y), 7) << p.offset;
  }
}

TEST(ZXScreenDecode, AttributesGiveInkPaperBrightAndFlash) {
  Bytes screen(zxscreen::kScreenSize, 0);
  screen[0] = 0xF0;                    // pixels 0-3 of row 0 ink, 4-7 paper
  screen[6144] = 0x80 | 0x40 | 0x10 | 0x03;  // FLASH, BRIGHT, paper red, ink magenta
  screen[6144 + 1] = 0x0C;             // cell (1,0): paper blue, ink green
  screen[6144 + 32 * 23 + 31] = 0x7F;  // last cell: BRIGHT white on white
  auto pic = Decode(screen);
  ASSERT_TRUE(pic);
  EXPECT_TRUE(pic->hasFlash);
  EXPECT_EQ(pic->At(0, 0), 8 + 3);  // bright magenta ink
  EXPECT_EQ(pic->At(4, 0), 8 + 2);  // bright red paper
  EXPECT_EQ(pic->At(0, 7), 8 + 2);  // the rest of the cell is paper
  EXPECT_EQ(pic->At(8, 0), 1);      // next cell: paper blue, no bright
  EXPECT_EQ(pic->At(255, 191), 15);

  auto swapped = Decode(screen, true);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->At(0, 0), 8 + 2);
  EXPECT_EQ(swapped->At(4, 0), 8 + 3);
  EXPECT_EQ(swapped->At(8, 0), 1);  // cells without FLASH never swap

  screen[6144] = 0x03;
  EXPECT_FALSE(Decode(screen)->hasFlash);
}

TEST(ZXScreenDecode, BitmapOnlyIsBlackOnWhiteAndShortInputFails) {
  Bytes bitmap(zxscreen::kBitmapSize, 0);
  bitmap[0] = 0x80;
  auto pic = Decode(bitmap);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->At(0, 0), 0);
  EXPECT_EQ(pic->At(1, 0), 7);
  EXPECT_FALSE(pic->hasFlash);

  auto r = Decode(Bytes(6143, 0));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "screen too short: 6143 bytes (expected 6144 or 6912)");
}

TEST(ZXScreenPalette, BrightRaisesTheLevelAndBlackStaysBlack) {
  EXPECT_EQ(zxscreen::ColorRgb(0), 0x000000u);
  EXPECT_EQ(zxscreen::ColorRgb(8), 0x000000u);
  EXPECT_EQ(zxscreen::ColorRgb(1), 0x0000D7u);
  EXPECT_EQ(zxscreen::ColorRgb(2), 0xD70000u);
  EXPECT_EQ(zxscreen::ColorRgb(4), 0x00D700u);
  EXPECT_EQ(zxscreen::ColorRgb(6), 0xD7D700u);
  EXPECT_EQ(zxscreen::ColorRgb(15), 0xFFFFFFu);
  EXPECT_EQ(zxscreen::Palette()[13], 0x00FFFFu);
}

}  // namespace
}  // namespace tolvane
