// Screen mode on the real App: which items open in it, the drawing per window size and colour depth, FLASH, sixel, PNG.
#include <gtest/gtest.h>
#include <png.h>

#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/zx_screen.hpp"
#include "viewer_support.hpp"
#include "viewers/save_screen_png.hpp"

namespace tolvane::testing {
namespace {

// A 6912-byte screen: cell (0,0) blue ink on yellow paper with only its top
// left pixel set; cell (1,0) BRIGHT red ink on black, its first two pixel rows
// set; cell (2,0) FLASH green ink on white paper, empty. Elsewhere white on black, empty.
Bytes KnownScreen() {
  // Bitmap bytes are set first, then the loop sets every attribute byte to 0x07 (white ink, black
  // paper), and only after that do the three writes below override cells 0-2 of row 0; running the
  // loop last would erase them.
  Bytes s(zxscreen::kScreenSize, 0);
  // 0x80 is the leftmost bit of the byte, so pixel 0 is the only ink pixel of that row of cell 0.
  s[0] = 0x80;            // row 0, pixels 0-7 of cell 0
  s[1] = 0xFF;            // row 0, cell 1
  // In the screen bitmap, the pixel rows of one character cell lie 256 bytes apart, so offset 257
  // is pixel row 1 of cell 1.
  s[256 + 1] = 0xFF;      // row 1, cell 1
  for (std::size_t i = zxscreen::kBitmapSize; i < s.size(); ++i) s[i] = 0x07;
  // Attribute layout: ink in bits 0-2, paper in bits 3-5, 0x40 BRIGHT, 0x80 FLASH; here (6 << 3) |
  // 1 = 0x31 gives yellow paper and blue ink.
  s[6144] = (6 << 3) | 1;
  s[6145] = 0x40 | 2;
  s[6146] = 0x80 | (7 << 3) | 4;
  return s;
}

// Returns null when no row matches `name`, or when F3 leaves something other than a TextViewer on
// top.
TextViewer* OpenScr(AppHarness& h, const std::string& name) {
  if (!CursorTo(h, "/" + name)) return nullptr;
  h.Key(ui::FKey(3));
  return OpenViewer(h);
}

TEST(ScreenMode, HostScrOpensAsExactQuadrantsIn130x100) {
  AppHarness h;
  // 130x100 is large enough for quadrant cells of 2x2 pixels, which turn the 256x192 picture into
  // 128x96 cells.
  h.term.Resize(130, 100);
  h.dir.Write("pic.scr", KnownScreen());
  h.Start();
  TextViewer* v = OpenScr(h, "pic.scr");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Screen);
  ASSERT_NE(v->Screen(), nullptr);
  EXPECT_TRUE(v->Screen()->HasFocus());
  EXPECT_EQ(v->StatusText(), "Screen: Quadrants, exact ");
  // The picture starts inside the border: 128x96 cells in 128x97.
  const ui::Cell first = h.term.CellAt(1, 1);
  EXPECT_EQ(first.ch, U'\u2598');  // ▘: the one ink pixel of the block
  EXPECT_EQ(first.style.fg, Color::Rgb(0x0000D7));
  EXPECT_EQ(first.style.bg, Color::Rgb(0xD7D700));
  // Column 2 covers pixels 2-3 of rows 0-1, all of them paper.
  EXPECT_EQ(h.term.CellAt(2, 1).ch, U'\u2588');  // one colour, not the picture's background: solid
  EXPECT_EQ(h.term.CellAt(2, 1).style.bg, Color::Rgb(0xD7D700));
  const ui::Cell bright = h.term.CellAt(5, 1);  // pixels 8-9, rows 0-1: all ink
  // Normal blue above is 0x0000D7, while BRIGHT red is drawn at full 0xFF intensity.
  EXPECT_EQ(bright.style.bg, Color::Rgb(0xFF0000));
  EXPECT_EQ(h.term.CellAt(5, 2).style.bg, Color::Rgb(0x000000));  // rows 2-3: paper
  // Escape closes the viewer and leaves only the panels' page.
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.PageCount(), 1);
}

// Braille cells hold 2x4 pixels, so the picture needs 128x48 cells; 130x60 still fits it at exact
// scale, and smaller windows report the ratio they shrink by.
TEST(ScreenMode, SmallerWindowsUseBrailleAndSayTheRatio) {
  struct Case {
    int w, h;
    const char* status;
  };
  for (const Case& c : {Case{130, 60, "Screen: Braille, exact "}, Case{120, 40, "Screen: Braille, 1:1.3 "},
                        Case{80, 24, "Screen: Braille, 1:2.3 "}}) {
    AppHarness h;
    h.term.Resize(c.w, c.h);
    h.dir.Write("pic.scr", KnownScreen());
    h.Start();
    TextViewer* v = OpenScr(h, "pic.scr");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->StatusText(), c.status) << c.w << "x" << c.h;
    // Shows() checks that the status text is also drawn on screen, not only stored.
    EXPECT_TRUE(h.Shows(c.status));
  }
}

// With 8 or 16 colours, RGB is mapped to standard indices: blue 4, yellow 3, and BRIGHT red keeps
// its bright index 9 only when 16 colours exist.
TEST(ScreenMode, EightColourTerminalsDropBright) {
  for (int colors : {8, 16}) {
    AppHarness h;
    h.term.Resize(130, 100);
    h.term.SetColorCount(colors);
    h.dir.Write("pic.scr", KnownScreen());
    h.Start();
    ASSERT_NE(OpenScr(h, "pic.scr"), nullptr);
    EXPECT_EQ(h.term.CellAt(1, 1).style.fg, Color::Standard(4));  // blue
    EXPECT_EQ(h.term.CellAt(1, 1).style.bg, Color::Standard(3));  // yellow
    EXPECT_EQ(h.term.CellAt(5, 1).style.bg, Color::Standard(colors == 8 ? 1 : 9)) << colors;
  }
}

TEST(ScreenMode, FlashSwapsInkAndPaperWithThePhaseAndAsksForRedraws) {
  AppHarness h;
  h.term.Resize(130, 100);
  h.dir.Write("pic.scr", KnownScreen());
  h.Start();
  TextViewer* v = OpenScr(h, "pic.scr");
  ASSERT_NE(v, nullptr);
  using Clock = std::chrono::steady_clock;
  // The injected clock starts at 100 ms, so the first swap at 320 ms is 220 ms away.
  Clock::time_point now{std::chrono::milliseconds(100)};
  v->Screen()->SetClock([&now] { return now; });
  std::vector<long long> asked;
  // Records each delay the screen asks to be redrawn after, instead of arming a real timer.
  v->Screen()->SetOnRedrawAfter([&asked](std::chrono::milliseconds d) { asked.push_back(d.count()); });
  Redraw(h);
  EXPECT_EQ(h.term.CellAt(9, 1).style.bg, Color::Rgb(0xD7D7D7));  // cell 2 paper white
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), 220);  // the swap at 320 ms
  // Moves the clock to 420 ms, past the 320 ms swap.
  now += std::chrono::milliseconds(320);
  Redraw(h);
  EXPECT_EQ(h.term.CellAt(9, 1).style.bg, Color::Rgb(0x00D700));  // swapped: green
  // Cell 0 has no FLASH, so its paper stays yellow in both phases.
  EXPECT_EQ(h.term.CellAt(1, 1).style.bg, Color::Rgb(0xD7D700));  // no FLASH there
}

TEST(ScreenMode, SixelTerminalsGetTheImageAtTheLargestScale) {
  AppHarness h;
  // A sixel-capable terminal with 10x20-pixel cells makes the viewer draw a real image.
  h.term.SetSixelCellSize(ui::PixelSize{10, 20});
  h.dir.Write("pic.scr", KnownScreen());
  h.Start();
  TextViewer* v = OpenScr(h, "pic.scr");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->StatusText(), "Screen: Sixel, exact ");
  // Scale 3 gives 768x576, which fits 1180x740; scale 4 would need 1024x768, taller than 740.
  EXPECT_EQ(v->Screen()->Layout().scale, 3);  // 118x37 cells of 10x20: 1180x740 pixels
  const auto image = h.term.Screen().Image();
  ASSERT_TRUE(image);
  // 768 / 10 = 76.8 rounds up to 77 columns, and 576 / 20 = 28.8 rounds up to 29 rows.
  EXPECT_EQ(image->area.width, 77);
  EXPECT_EQ(image->area.height, 29);
  // The sixel header's raster attributes carry the scaled size 768x576.
  EXPECT_TRUE(image->sixel->starts_with("\x1bP0;1;0q\"1;1;768;576"));
  // A menu over the picture: the image gives way to the cells.
  h.Key(ui::FKey(2));
  EXPECT_FALSE(h.term.Screen().Image());
}

TEST(ScreenMode, WhichItemsOpenInIt) {
  AppHarness h;
  const Bytes screen = KnownScreen();
  // 8000 bytes is more than a screen, so Screen is offered but Text is chosen.
  const Bytes bigger(8000, 0);
  h.dir.Write("disk.trd",
              fixtures::MakeTRD({fixtures::FileSpec("pic", 'C', 16384, 6912, screen),
                                 fixtures::FileSpec("code", 'C', 32768, 6912, screen),
                                 fixtures::FileSpec("small", 'C', 16384, 100, Bytes(100, 0))}));
  h.dir.Write("raw.bin", bigger);
  // 6143 is one byte short of the 6144-byte bitmap, so this item gets no Screen mode.
  h.dir.Write("tiny.bin", Bytes(6143, 0));
  h.Start();
  TextViewer* v = OpenScr(h, "raw.bin");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  EXPECT_EQ(v->AvailableModes().back(), ViewMode::Screen);  // offered, not chosen
  h.Key(ui::Key::Escape);
  v = OpenScr(h, "tiny.bin");
  ASSERT_NE(v, nullptr);
  // Only three modes, and the mode menu opened next does not list Screen.
  EXPECT_EQ(v->AvailableModes().size(), 3u);
  h.Key(ui::FKey(2));
  EXPECT_FALSE(h.Shows("Screen"));
  h.Key(ui::Key::Escape);
  // The first Escape closes the menu, the second one the viewer.
  h.Key(ui::Key::Escape);

  ASSERT_TRUE(CursorTo(h, "disk.trd"));
  // Enter opens the image as a panel listing its files.
  h.Key(ui::Key::Enter);
  struct Case {
    const char* name;
    ViewMode mode;
  };
  // Of the three code files, only the one at address 16384 with 6912 bytes opens as a screen; the
  // same bytes at 32768, or 100 bytes at 16384, open as text.
  for (const Case& c : {Case{"pic", ViewMode::Screen}, Case{"code", ViewMode::Text}, Case{"small", ViewMode::Text}}) {
    ASSERT_TRUE(CursorTo(h, c.name));
    h.Key(ui::FKey(3));
    v = OpenViewer(h);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->Mode(), c.mode) << c.name;
    h.Key(ui::Key::Escape);
  }
}

TEST(ScreenMode, ModeMenuSwitchesToTheScreenAndBack) {
  AppHarness h;
  h.dir.Write("raw.bin", KnownScreen());
  h.Start();
  TextViewer* v = OpenScr(h, "raw.bin");
  ASSERT_NE(v, nullptr);
  // Screen is the last entry of the mode menu, so End followed by Enter picks it, and Home
  // followed by Enter picks Text again.
  h.Key(ui::FKey(2));
  ASSERT_TRUE(h.Shows("Screen"));
  h.Key(ui::Key::End);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(v->Mode(), ViewMode::Screen);
  EXPECT_TRUE(v->Screen()->HasFocus());
  // The harness's default window is too small for quadrants, so Braille is used.
  EXPECT_TRUE(h.Shows("Screen: Braille"));
  h.Key(ui::FKey(2));
  h.Key(ui::Key::Home);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  EXPECT_TRUE(v->TextArea()->HasFocus());
  EXPECT_TRUE(h.Shows("Encoding: "));
}

// The PNG file as 0xRRGGBB pixels.
std::vector<std::uint32_t> ReadPngFile(const std::string& path, int& width, int& height) {
  // libpng's simplified API needs a zeroed png_image with its version set before reading starts.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Asking for PNG_FORMAT_RGB makes libpng convert any stored format to three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows; on any failure the function returns an empty
  // vector and leaves width and height untouched.
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<std::uint32_t> out;
  // Packs each R, G, B triple into 0xRRGGBB; the i + 2 bound skips any partial trailing triple.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) out.push_back(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  return out;
}

TEST(SaveScreenPng, WritesThePictureIntoTheOtherPanelAndAsksBeforeOverwriting) {
  AppHarness h;
  h.dir.Write("pic.scr", KnownScreen());
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/pic.scr"));
  // A click at column 2 of the top row opens the File menu.
  h.Click(2, 0);  // " File "
  ASSERT_TRUE(h.Shows("Save screen as PNG..."));
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(h.Shows("Save Screen as PNG"));
  // The default scale is 2, so the expected file is 512x384.
  EXPECT_TRUE(RowHas(h, "Scale (1-4):", "2"));
  EXPECT_TRUE(RowHas(h, "Output File Name:", "pic.png"));
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);  // Save
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();

  int w = 0, ht = 0;
  const auto pixels = ReadPngFile(h.dir / "pic.png", w, ht);
  ASSERT_EQ(w, 512);
  ASSERT_EQ(ht, 384);
  const auto pic = zxscreen::Decode(KnownScreen());
  ASSERT_TRUE(pic);
  // Every output pixel must match the decoded source pixel at (x/2, y/2); for example, output
  // (3,5) comes from source (1,2).
  for (int y = 0; y < ht; ++y) {
    for (int x = 0; x < w; ++x) {
      ASSERT_EQ(pixels[static_cast<std::size_t>(y * w + x)], zxscreen::ColorRgb(pic->At(x / 2, y / 2)))
          << x << "," << y;
    }
  }

  // Again at scale 1: the file exists, so the question comes; No keeps it.
  ASSERT_TRUE(CursorTo(h, "/pic.scr"));
  // Called directly rather than through a key, so Redraw is needed to draw the dialog.
  ActionSaveScreenPng(*h.app);
  Redraw(h);
  // Backspace removes the default "2" before "1" is typed.
  h.Key(ui::Key::Backspace);
  h.Text("1");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(h.Shows("File pic.png already exists in destination. Overwrite?")) << h.Screen();
  // The first button of the question is Yes, so Enter overwrites the file.
  h.Key(ui::Key::Enter);  // Yes
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  (void)ReadPngFile(h.dir / "pic.png", w, ht);
  EXPECT_EQ(w, 256);
}

TEST(SaveScreenPng, RefusesABadScaleAndAShortItem) {
  AppHarness h;
  h.dir.Write("pic.scr", KnownScreen());
  h.dir.Write("short.bin", Bytes(100, 1));
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/short.bin"));
  ActionSaveScreenPng(*h.app);
  Redraw(h);
  // 100 bytes is less than the 6144-byte bitmap, so the item is refused before any dialog opens.
  EXPECT_TRUE(h.Shows("Not a screen: fewer than 6144 bytes.")) << h.Screen();
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1);

  // "5" and "12" lie above 1-4, "0" lies below it, and "x" is not a number; each attempt shows the
  // error, Enter dismisses it and Escape closes the dialog.
  for (const char* scale : {"5", "0", "x", "12"}) {
    ASSERT_TRUE(CursorTo(h, "/pic.scr"));
    ActionSaveScreenPng(*h.app);
    Redraw(h);
    h.Key(ui::Key::Backspace);
    h.Text(scale);
    h.Key(ui::Key::Tab);
    h.Key(ui::Key::Tab);
    h.Key(ui::Key::Enter);
    EXPECT_TRUE(h.Shows("Invalid scale.")) << scale;
    h.Key(ui::Key::Enter);
    h.Key(ui::Key::Escape);
    EXPECT_EQ(h.PageCount(), 1);
  }
  // None of the refused attempts created the file.
  EXPECT_FALSE(fixtures::PathExists(h.dir / "pic.png"));
}

}  // namespace
}  // namespace tolvane::testing
