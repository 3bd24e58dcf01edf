// Canvas: control-character substitution, invalid UTF-8, clipping, alignment.
#include "ui/canvas.hpp"

#include <gtest/gtest.h>

#include "ui/utf8.hpp"

namespace tolvane::ui {
namespace {

TEST(Canvas, ControlCharactersNeverReachTheGrid) {
  Canvas c(12, 1);
  // ESC, BEL, a C1 CSI (U+009B), DEL, TAB, NUL, CR: every one becomes U+FFFD.
  c.Print(0, 0, std::string("a\x1b[2Jb\x07\xc2\x9b\x7f\t") + '\0' + "\r", Style{});
  // The row holds 12 cells: 'a', one U+FFFD for ESC, the three plain characters "[2J", 'b', then
  // six U+FFFD for BEL, CSI, DEL, TAB, NUL and CR, so the escape's parameters stay visible as
  // text.
  EXPECT_EQ(c.RowText(0), "a\uFFFD[2Jb\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
  // Every cell is checked, not only the expected string, and the column is streamed so a failure
  // names the cell.
  for (int x = 0; x < c.Width(); ++x) EXPECT_FALSE(IsControl(c.At(x, 0).ch)) << x;
  // Set substitutes control characters in the same way as Print.
  c.Set(0, 0, U'\x1b', Style{});
  EXPECT_EQ(c.At(0, 0).ch, kReplacement);
}

TEST(Canvas, InvalidUtf8ShowsOneReplacementPerBadByte) {
  Canvas c(8, 1);
  // Print returns the number of cells it wrote; RowText pads the unused cells with spaces up to
  // the width.
  const int used = c.Print(0, 0,
                           "\xff"
                           "a\xe2\x82"
                           "b\xc3\xa9",
                           Style{});
  // 1 for the lone byte, 1 for 'a', 2 for the two bytes of the cut-off sequence (one replacement
  // per bad byte), 1 for 'b' and 1 for 'é' gives 6.
  EXPECT_EQ(used, 6);
  EXPECT_EQ(c.RowText(0), "\uFFFDa\uFFFD\uFFFDbé  ");
}

TEST(Canvas, EachCodePointIsOneCell) {
  Canvas c(6, 1);
  // Four one-cell code points give 4, and the two cells left of the 6-cell row stay blank.
  EXPECT_EQ(c.Print(0, 0, "▲§Ж█", Style{}), 4);
  EXPECT_EQ(c.RowText(0), "▲§Ж█  ");
}

TEST(Canvas, WideAndCombiningCharactersTakeTheirCells) {
  Canvas c(8, 2);
  // 2 + 2 + 1 + 2 = 7 cells; the right half of each wide character holds kWideTail, which RowText
  // leaves out of its text.
  EXPECT_EQ(c.Print(0, 0, "日本a😀", Style{}), 7);
  EXPECT_EQ(c.At(0, 0).ch, U'日');
  EXPECT_EQ(c.At(1, 0).ch, kWideTail);
  EXPECT_EQ(c.At(4, 0).ch, U'a');
  EXPECT_EQ(c.RowText(0), "日本a😀 ");
  // Marks join the character before them; one with nothing before it sits on a space.
  EXPECT_EQ(c.Print(0, 1, "e\u0301x\u0308\u0323", Style{}), 2);
  EXPECT_EQ(c.At(0, 1).marks[0], U'\u0301');
  EXPECT_EQ(c.RowText(1), "e\u0301x\u0308\u0323      ");
  // The leading mark gets a space as its base cell and 'a' takes the next, so 2 cells are used.
  EXPECT_EQ(c.Print(0, 1, "\u0301a", Style{}), 2);
  EXPECT_EQ(c.At(0, 1).ch, U' ');
  EXPECT_EQ(c.At(0, 1).marks[0], U'\u0301');
}

TEST(Canvas, WideCharactersAreNeverSplit) {
  Canvas c(6, 1);
  // Cut by the width: a space instead of half a character.
  EXPECT_EQ(c.Print(0, 0, "ab日本", Style{}, 5), 5);
  EXPECT_EQ(c.RowText(0), "ab日  ");
  // Cut by the clip, on either side.
  c.Clear();
  {
    // Rectangles read {x, y, width, height}, so cells 1 to 3 are open: 日 (cells 0 to 1) straddles
    // the left edge and 語 (4 to 5) lies outside, so only 本 lands and cell 1 is blanked.
    auto clip = c.PushClip({1, 0, 3, 1});
    c.Print(0, 0, "日本語", Style{});
  }
  EXPECT_EQ(c.RowText(0), "  本  ");
  EXPECT_EQ(c.At(1, 0).ch, U' ');
  // Overwriting one half blanks the other.
  c.Clear();
  c.Print(0, 0, "日本語", Style{});
  // Writing over the tail at cell 1 blanks the head at cell 0.
  c.Set(1, 0, U'x', Style{});
  EXPECT_EQ(c.RowText(0), " x本語");
  // Writing over the head of 本 at cell 2 blanks its tail at cell 3.
  c.Set(2, 0, U'y', Style{});
  EXPECT_EQ(c.RowText(0), " xy 語");
  // Print follows the same rule: 'z' on the tail of 語 blanks cell 4.
  c.Print(5, 0, "z", Style{});
  EXPECT_EQ(c.RowText(0), " xy  z");
  // A single cell cannot take a wide character as itself.
  c.Set(0, 0, U'日', Style{});
  EXPECT_EQ(c.At(0, 0).ch, kReplacement);
}

TEST(Canvas, TextWithoutBackgroundLiesOnTheOneBelow) {
  Canvas c(4, 1);
  const Color panel = Color::Rgb(0x1C1C1C);
  c.Fill({0, 0, 4, 1}, U' ', Style(Color::Default(), panel));
  // A default background in the new style keeps the panel colour already in the cell, while the
  // foreground is taken from the new style.
  c.Print(0, 0, "ab", Style(colors::White, Color::Default()));
  EXPECT_EQ(c.StyleAt(0, 0), Style(colors::White, panel));
  c.Print(2, 0, "c", Style(colors::White, colors::Blue));
  EXPECT_EQ(c.StyleAt(2, 0).bg, colors::Blue) << "an own background wins";
}

TEST(Canvas, ClipLimitsDrawingAndRestores) {
  Canvas c(6, 3);
  {
    auto clip = c.PushClip({1, 1, 3, 1});
    // The fill reaches only the three clipped cells and Print then overwrites them with "bcd", so
    // no 'x' is left anywhere on the canvas.
    c.Fill({0, 0, 6, 3}, U'x', Style{});
    c.Print(0, 1, "abcdef", Style{});
  }
  EXPECT_EQ(c.ToString(), "      \n bcd  \n      ");
  // PushClip returns a guard; once it has left scope, cell (0, 0) outside the old clip can be
  // drawn again.
  c.Set(0, 0, U'y', Style{});
  EXPECT_EQ(c.At(0, 0).ch, U'y') << "clip must be restored after the scope";
}

TEST(Canvas, PrintStopsAtMaxWidthAndEdges) {
  Canvas c(5, 1);
  // Printing starts at column 3 and the limit of 2 stops it after "ab", which is also what fits
  // before the right edge.
  EXPECT_EQ(c.Print(3, 0, "abcdef", Style{}, 2), 2);
  EXPECT_EQ(c.RowText(0), "   ab");
  c.Print(-2, 0, "xyz", Style{});  // off the left edge: only z lands
  EXPECT_EQ(c.RowText(0), "z  ab");
  // Reads outside the grid return a blank cell instead of failing.
  EXPECT_EQ(c.At(-1, 0).ch, U' ');
  EXPECT_EQ(c.At(9, 9).ch, U' ');
}

TEST(Canvas, AlignedRunsKeepStyles) {
  Canvas c(9, 1);
  const Style red(colors::Red, Color::Default());
  const std::vector<StyledRun> runs{{"ab", Style{}}, {"c", red}};
  // Three cells centred in 9 leave (9 - 3) / 2 = 3 blanks in front, and each run keeps its own
  // style, so 'c' at cell 5 is red and 'b' at cell 4 is not.
  EXPECT_EQ(c.PrintAligned(0, 0, 9, runs, Align::Center), 3);
  EXPECT_EQ(c.RowText(0), "   abc   ");
  EXPECT_EQ(c.StyleAt(5, 0), red);
  EXPECT_EQ(c.StyleAt(4, 0), Style{});
  c.Clear();
  c.PrintAligned(0, 0, 9, runs, Align::Right);
  EXPECT_EQ(c.RowText(0), "      abc");
  c.Clear();
  // When the text is wider than the field, right alignment is given up and the text is cut from
  // the right, so "ab" starts at the left edge.
  c.PrintAligned(0, 0, 2, runs, Align::Right);  // too long: cut at the right
  EXPECT_EQ(c.RowText(0), "ab       ");
}

TEST(Canvas, CursorOnlyInside) {
  Canvas c(3, 2);
  c.ShowCursor(2, 1);
  ASSERT_TRUE(c.Cursor());
  EXPECT_EQ(*c.Cursor(), (Point{2, 1}));
  c.HideCursor();
  // Column 3 is outside a 3-wide canvas, so the cursor stays hidden.
  c.ShowCursor(3, 0);
  EXPECT_FALSE(c.Cursor());
}

TEST(Utf8, DisplayWidths) {
  EXPECT_EQ(DisplayWidth("abc"), 3);
  EXPECT_EQ(DisplayWidth("日本a"), 5);
  // A combining mark adds no width.
  EXPECT_EQ(DisplayWidth("e\u0301"), 1);
  EXPECT_EQ(DisplayWidth("\x1b\xff"), 2) << "replaced characters take a cell each";
  EXPECT_EQ(CharWidth(U'😀'), 2);
  EXPECT_EQ(CharWidth(U'Ж'), 1);
  EXPECT_EQ(CharWidth(U'▌'), 1);
}

TEST(Utf8, FittingTextNeverCutsANumberOrAWideCharacter) {
  struct Case {
    std::string in;
    int width;
    std::string want;
  };
  // The ellipsis takes one cell; a number that does not fit is dropped whole together with the
  // space before it, so "Free: 2511" at 9 becomes "Free:…" (6 cells), and wide characters are not
  // halved ("a日本" at 4 is a, 日 and … = 4).
  const Case cases[] = {
      {"Free: 2511", 20, "Free: 2511"},
      {"Title: GAME | Free: 2511", 22, "Title: GAME | Free:…"},
      {"Free: 2511", 9, "Free:…"},
      {"abcdef", 4, "abc…"},
      {"日本語ファイル", 7, "日本語…"},
      {"a日本", 4, "a日…"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FitText(c.in, c.width), c.want) << c.in << " " << c.width;
  // The start is cut and the ellipsis is put in front: … plus "very/long" is exactly 10 cells.
  EXPECT_EQ(FitTextKeepEnd("/home/user/very/long", 10), "…very/long");
  // … plus "/語" is 4 cells; taking 本 as well would need 6, so the result stays 1 below the width.
  EXPECT_EQ(FitTextKeepEnd("/日本/語", 5), "…/語") << "no half of 本";
  EXPECT_EQ(FitTextKeepEnd("/short", 10), "/short");
  // Fields go whole from the right.
  const std::string line = "Title: GAME | Files: 3 | Free: 2511 | Del: 0";
  EXPECT_EQ(FitFields(line, 60), line);
  // Whole " | " fields are dropped from the right: the first three fields are 35 cells and " …"
  // makes 37; at 30 only two fields fit (22 + 2 = 24).
  EXPECT_EQ(FitFields(line, 37), "Title: GAME | Files: 3 | Free: 2511 …");
  EXPECT_EQ(FitFields(line, 30), "Title: GAME | Files: 3 …");
  // When not even the first field fits, the text is cut character by character: 9 cells and the
  // ellipsis make 10.
  EXPECT_EQ(FitFields(line, 10), "Title: GA…");
}

TEST(Utf8, DecodeRejectsOverlongAndSurrogates) {
  for (const std::string bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    std::size_t pos = 0;
    // A rejected sequence is consumed one byte at a time (pos goes to 1), so each bad byte becomes
    // its own replacement, as the Print test expects.
    EXPECT_EQ(DecodeUtf8(bad, pos), kReplacement);
    EXPECT_EQ(pos, 1u);
    EXPECT_FALSE(IsValidUtf8(bad));
  }
  EXPECT_TRUE(IsValidUtf8("Жé\uFFFD ok"));
  // The stray byte counts as one code point.
  EXPECT_EQ(CodePointCount("Жé\xff"), 3u);
  EXPECT_EQ(EncodeUtf8(U'€'), "\xe2\x82\xac");
}

}  // namespace
}  // namespace tolvane::ui
