// Picture cells: the layout chosen per window, exact quadrant and braille cells, downscaling, sixel bytes.
#include "helpers/picture_cells.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(PictureLayout, ChoosesByWindowSize) {
  struct Case {
    int cols, rows;
    std::optional<CellPixels> sixel;
    PictureMode mode;
    int wantCols, wantRows, scale;
    const char* ratio;
  };
  const Case cases[] = {
      {128, 96, std::nullopt, PictureMode::Quadrants, 128, 96, 1, "exact"},
      {200, 120, std::nullopt, PictureMode::Quadrants, 128, 96, 1, "exact"},
      {128, 95, std::nullopt, PictureMode::Braille, 128, 48, 1, "exact"},
      {130, 48, std::nullopt, PictureMode::Braille, 128, 48, 1, "exact"},
      {64, 24, std::nullopt, PictureMode::Braille, 64, 24, 1, "1:2"},
      {118, 37, std::nullopt, PictureMode::Braille, 99, 37, 1, "1:1.3"},
      {78, 20, std::nullopt, PictureMode::Braille, 54, 20, 1, "1:2.4"},
      {127, 200, std::nullopt, PictureMode::Braille, 127, 48, 1, "1:1.01"},
      // Sixel: the largest integer scale, in cells of 10x20 pixels.
      {118, 37, CellPixels{10, 20}, PictureMode::Sixel, 77, 29, 3, "exact"},
      {26, 10, CellPixels{10, 20}, PictureMode::Sixel, 26, 10, 1, "exact"},
      // Too small for one pixel per pixel: cells again.
      {25, 10, CellPixels{10, 20}, PictureMode::Braille, 25, 10, 1, "1:5.1"},
  };
  for (const Case& c : cases) {
    const PictureLayout l = ChoosePictureLayout(256, 192, c.cols, c.rows, c.sixel);
    EXPECT_EQ(l.mode, c.mode) << c.cols << "x" << c.rows;
    EXPECT_EQ(l.cols, c.wantCols) << c.cols << "x" << c.rows;
    EXPECT_EQ(l.rows, c.wantRows) << c.cols << "x" << c.rows;
    EXPECT_EQ(l.scale, c.scale) << c.cols << "x" << c.rows;
    EXPECT_EQ(l.RatioText(), c.ratio) << c.cols << "x" << c.rows;
    EXPECT_LE(l.cols, c.cols);
    EXPECT_LE(l.rows, c.rows);
  }
}

// A picture from rows of digits (colour indices).
std::vector<std::uint8_t> Pic(std::initializer_list<const char*> rows) {
  std::vector<std::uint8_t> p;
  for (const char* r : rows) {
    for (const char* c = r; *c; ++c) p.push_back(static_cast<std::uint8_t>(*c - '0'));
  }
  return p;
}

TEST(PictureCells, ExactQuadrantsKeepEveryPixel) {
  // Four 2x2 blocks: one ink pixel top left; a diagonal; all paper; ink on three.
  const auto pic = Pic({"1022", "0022", "4554", "5445"});
  const PictureLayout l{PictureMode::Quadrants, 2, 2, 1, 1.0};
  const auto cells = RenderPictureCells(pic, 4, 4, l);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0], (PictureCell{U'\u2598', 1, 0}));  // ▘ ink top left on paper
  EXPECT_EQ(cells[1], (PictureCell{U' ', 2, 2}));       // one colour
  // 4 and 5 tie: the lower index is the background, the other's quarters are set.
  EXPECT_EQ(cells[2], (PictureCell{U'\u259E', 5, 4}));  // ▞ top right and bottom left
  EXPECT_EQ(cells[3], (PictureCell{U'\u259A', 5, 4}));  // ▚ top left and bottom right
}

TEST(PictureCells, ExactBrailleKeepsEveryPixel) {
  const auto pic = Pic({"10", "01", "00", "11"});  // 0 is the most frequent: background
  const PictureLayout l{PictureMode::Braille, 1, 1, 1, 1.0};
  const auto cells = RenderPictureCells(pic, 2, 4, l);
  ASSERT_EQ(cells.size(), 1u);
  // dots 1 (0,0), 5 (1,1), 7 (0,3), 8 (1,3)
  EXPECT_EQ(cells[0], (PictureCell{static_cast<char32_t>(0x2800 + 0x01 + 0x10 + 0x40 + 0x80), 1, 0}));
}

TEST(PictureCells, DownscaleSetsADotWhenHalfItsPixelsAreNotBackground) {
  // 4x8 pixels into one braille cell: each dot covers 2x2 pixels.
  const auto pic = Pic({"1100", "1100",   // dot (0,0): all ink
                        "1000", "1000",   // dot (0,1): half ink -> set
                        "0010", "0000",   // dot (1,2): a quarter -> clear
                        "0000", "0000"});
  const PictureLayout l = ChoosePictureLayout(4, 8, 1, 1, std::nullopt);
  ASSERT_EQ(l.mode, PictureMode::Braille);
  EXPECT_EQ(l.RatioText(), "1:2");
  const auto cells = RenderPictureCells(pic, 4, 8, l);
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0], (PictureCell{static_cast<char32_t>(0x2800 + 0x01 + 0x02), 1, 0}));
}

TEST(SixelEncoding, WritesRegistersBandsAndRuns) {
  // 5x1 pixels: four of colour 1, one of colour 0; two registers.
  const std::vector<std::uint8_t> pic = {1, 1, 1, 1, 0};
  const std::uint32_t palette[] = {0x000000, 0xFF0000};
  EXPECT_EQ(EncodeSixel(pic, 5, 1, palette, 1),
            "\x1bP0;1;0q\"1;1;5;1#0;2;0;0;0#1;2;100;0;0"
            "#0!4?@$#1!4@?" "-\x1b\\");
  // Scale 2: 10x2 device pixels, every sixel holds two rows (bits 0 and 1).
  EXPECT_EQ(EncodeSixel(pic, 5, 1, palette, 2),
            "\x1bP0;1;0q\"1;1;10;2#0;2;0;0;0#1;2;100;0;0"
            "#0!8?BB$#1!8B??" "-\x1b\\");
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(PictureCells, ThePicturesBackgroundStaysBehindShapes) {
  // 0 is the picture's background. Three ink pixels of four draw three
  // quarters on it, not one paper quarter on ink; a block of ink alone is solid.
  const auto pic = Pic({"11110000", "10110000"});
  const PictureLayout l{PictureMode::Quadrants, 4, 1, 1, 1.0};
  const auto cells = RenderPictureCells(pic, 8, 2, l);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0], (PictureCell{U'\u259B', 1, 0}));  // ▛
  EXPECT_EQ(cells[1], (PictureCell{U'\u2588', 1, 1}));  // █
  EXPECT_EQ(cells[2], (PictureCell{U' ', 0, 0}));
}

}  // namespace
}  // namespace tolvane
