// The hex editor on the real App: layout, typing, cursor keys, mouse, saving and leaving.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "viewer_support.hpp"
#include "viewers/viewers.hpp"

namespace tolvane::testing {
namespace {

// Opens the editor on a test item; the view's text starts at column 1, row 1.
std::shared_ptr<TestItem> OpenItem(AppHarness& h, Bytes data, const std::string& name = "item.bin") {
  auto item = std::make_shared<TestItem>(name, std::move(data));
  // Redraw updates the terminal so that the checks read the editor's screen, not the panel's.
  ShowHexEditor(*h.app, item);
  Redraw(h);
  return item;
}

// Colour of the dirty dot in the title row (the default colour when there is none).
Color DotColour(const AppHarness& h) {
  // Only the title row is searched; when there is no dot, x is -1 and the default Color is
  // returned.
  const int x = h.ColumnOf(0, "●");
  return x < 0 ? Color{} : h.term.StyleAt(x, 0).fg;
}

// The tests expect green while there are no unsaved edits and red after an edit.
constexpr Color kGreen = Color::Rgb(0x00FF00);
constexpr Color kRed = Color::Rgb(0xFF0000);

TEST(HexEditor, RowsShowOffsetsBytesBarsAndSpectrumCharacters) {
  AppHarness h;
  h.Start();
  // Twenty bytes fill one row of 16 and put four bytes on the next row.
  Bytes data = {'0', '1', '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',
                'A', 'B', 0x60, 0x00, 0x01, 0x05, 0x7F, 0x80, 0xFF, 'Z'};
  OpenItem(h, data, "data.bin");
  ASSERT_NE(OpenEditor(h), nullptr);
  const std::string row0 = h.term.RowText(1);
  const std::string row1 = h.term.RowText(2);
  // A row is an 8-digit offset, then 16 bytes with an extra space after the eighth, then the
  // characters between bars; these follow the Spectrum set, so 0x60 shows as £.
  EXPECT_NE(row0.find("00000000 30 31 32 33 34 35 36 37  38 39 41 42 60 00 01 05 |0123456789AB£ §.|"),
            std::string::npos)
      << row0;
  // A short row is padded so the bar stays at column 58: "00000010 7F 80 FF 5A" uses 20 columns,
  // leaving 38 spaces; the four characters are padded to 16 with 12 spaces.
  EXPECT_NE(
      row1.find("00000010 7F 80 FF 5A" + std::string(58 - 20, ' ') + "|©??Z" + std::string(12, ' ') + "|"),
      std::string::npos)
      << row1;
  // 20 bytes need only rows 0x00 and 0x10.
  EXPECT_EQ(h.RowOf("00000020"), -1);
  EXPECT_TRUE(h.Shows(" Hex Editor: data.bin ● "));
  EXPECT_EQ(DotColour(h), kGreen);
  EXPECT_TRUE(h.Shows("Offset: 00000000 | Size: 20 bytes "));
  EXPECT_TRUE(h.Shows("F2 Save"));
  EXPECT_TRUE(h.Shows("F10 Quit"));
  // Offsets and bars are muted, bytes plain, the cursor byte yellow with its nibble on white.
  EXPECT_EQ(h.term.StyleAt(1, 1).fg, Color::Rgb(0x585858));
  EXPECT_EQ(h.term.StyleAt(1 + 58, 1).fg, Color::Rgb(0x585858));
  EXPECT_EQ(h.term.StyleAt(1 + 12, 1).fg, Color::Rgb(0xD0D0D0));
  EXPECT_EQ(h.term.StyleAt(1 + 9, 1).fg, colors::Yellow);
  EXPECT_EQ(h.term.StyleAt(1 + 9, 1).bg, Color::Rgb(0xFFFFFF));
  EXPECT_EQ(h.term.StyleAt(1 + 10, 1).fg, colors::Yellow);
  EXPECT_NE(h.term.StyleAt(1 + 10, 1).bg, Color::Rgb(0xFFFFFF));
  EXPECT_EQ(h.term.StyleAt(1 + 59, 1).fg, colors::Yellow);
}

TEST(HexEditor, TypingOvertypesNibblesAndMarksDirty) {
  AppHarness h;
  h.Start();
  auto item = OpenItem(h, Bytes{0x00, 0x00});
  HexEditor* e = OpenEditor(h);
  ASSERT_NE(e, nullptr);
  // The first digit replaces the high nibble (0x00 becomes 0x40) and moves the cursor to the low
  // nibble of the same byte.
  h.Text("4");
  EXPECT_EQ(e->view->data, (Bytes{0x40, 0x00}));
  EXPECT_FALSE(e->view->highNibble);
  // The low nibble completes the byte and moves the cursor to the high nibble of the next byte.
  h.Text("1");
  EXPECT_EQ(e->view->data, (Bytes{0x41, 0x00}));
  EXPECT_EQ(e->view->cursor, 1u);
  EXPECT_TRUE(e->view->highNibble);
  EXPECT_TRUE(e->IsDirty());
  EXPECT_EQ(DotColour(h), kRed);
  EXPECT_TRUE(h.Shows("Offset: 00000001 | Size: 2 bytes "));
  // Upper and lower case digits; other characters change nothing.
  h.Text("xg!B");
  EXPECT_EQ(e->view->data, (Bytes{0x41, 0xB0}));
  h.Text("c");
  EXPECT_EQ(e->view->data, (Bytes{0x41, 0xBC}));
  // On the last byte the cursor stays on the low nibble.
  EXPECT_EQ(e->view->cursor, 1u);
  EXPECT_FALSE(e->view->highNibble);
  // On the last byte's low nibble, further typing overwrites in place.
  h.Text("7");
  EXPECT_EQ(e->view->data, (Bytes{0x41, 0xB7}));
  EXPECT_EQ(e->view->cursor, 1u);
  // Typing never writes to the item; only saving does.
  EXPECT_EQ(item->writes, 0);
}

// Each case gives a data length, a starting cursor and nibble, the keys pressed, and where the
// cursor must end.
struct MoveCase {
  const char* label;
  std::size_t length;
  std::size_t cursor;
  bool high;
  std::vector<ui::Key> keys;
  std::size_t wantCursor;
  bool wantHigh;
};

class HexMoves : public ::testing::TestWithParam<MoveCase> {};

// The view is 10 rows high on a 13-row screen (border, footer).
TEST_P(HexMoves, LandWhereTheTableSays) {
  const auto& c = GetParam();
  AppHarness h;
  h.term.Resize(120, 13);
  h.Start();
  OpenItem(h, Bytes(c.length, 0));
  HexEditor* e = OpenEditor(h);
  ASSERT_NE(e, nullptr);
  // 13 screen rows minus the border and footer leave 10 rows for the view.
  ASSERT_EQ(e->view->InnerRect().height, 10);
  e->view->cursor = c.cursor;
  e->view->highNibble = c.high;
  for (ui::Key k : c.keys) h.Key(k);
  EXPECT_EQ(e->view->cursor, c.wantCursor);
  EXPECT_EQ(e->view->highNibble, c.wantHigh);
  // Moving the cursor never marks the data dirty.
  EXPECT_FALSE(e->IsDirty());
}

using K = ui::Key;
// Up and Down move by 16 and do nothing if that would leave the data; PgUp from 200 gives 40, PgUp
// from 37 keeps column 5, PgDn from 5 gives 165, and past the end the cursor clamps to 299. On
// empty data every key leaves the cursor at 0.
INSTANTIATE_TEST_SUITE_P(
    HexEditor, HexMoves,
    ::testing::Values(MoveCase{"LeftAtStart", 20, 0, true, {K::Left}, 0, true},
                      MoveCase{"LeftToHigh", 20, 3, false, {K::Left}, 3, true},
                      MoveCase{"LeftToPreviousLow", 20, 3, true, {K::Left}, 2, false},
                      MoveCase{"RightToLow", 20, 3, true, {K::Right}, 3, false},
                      MoveCase{"RightToNextHigh", 20, 3, false, {K::Right}, 4, true},
                      MoveCase{"RightAtEnd", 20, 19, false, {K::Right}, 19, false},
                      MoveCase{"UpOnFirstRow", 20, 5, false, {K::Up}, 5, false},
                      MoveCase{"UpKeepsNibble", 20, 17, false, {K::Up}, 1, false},
                      MoveCase{"DownIntoShortRow", 20, 2, false, {K::Down}, 18, false},
                      MoveCase{"DownPastEnd", 20, 5, true, {K::Down}, 5, true},
                      MoveCase{"HomeGoesHigh", 20, 13, false, {K::Home}, 0, true},
                      MoveCase{"EndOfFullRow", 20, 3, true, {K::End}, 15, false},
                      MoveCase{"EndOfShortRow", 20, 16, true, {K::End}, 19, false},
                      MoveCase{"PageUpToColumn", 300, 37, true, {K::PgUp}, 5, true},
                      MoveCase{"PageUpByPage", 300, 200, false, {K::PgUp}, 40, false},
                      MoveCase{"PageDownByPage", 300, 5, true, {K::PgDn}, 165, true},
                      MoveCase{"PageDownPastEnd", 300, 200, true, {K::PgDn}, 299, true},
                      MoveCase{"PageDownShort", 20, 0, true, {K::PgDn}, 19, true},
                      MoveCase{
                          "EmptyItem", 0, 0, true, {K::PgDn, K::End, K::Down, K::Right, K::PgUp}, 0, true}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(HexEditor, PagingScrollsTheRowsShown) {
  AppHarness h;
  h.term.Resize(120, 13);
  h.Start();
  OpenItem(h, fixtures::Counting(1000));
  // 160 / 16 = row 10, one below the last visible row, so the view scrolls by one row and the top
  // becomes 0x10.
  h.Key(ui::Key::PgDn);  // cursor 160: row 10 is the new bottom row
  EXPECT_EQ(InsideBorder(h, 1).substr(0, 8), "00000010");
  EXPECT_EQ(InsideBorder(h, 10).substr(0, 8), "000000A0");
  h.Key(ui::Key::PgDn);
  h.Key(ui::Key::PgDn);
  // Three pages down reach 480; one page up gives 320 = 0x140, row 20, which becomes the top row.
  h.Key(ui::Key::PgUp);  // cursor 320, row 20: it becomes the top row
  EXPECT_EQ(InsideBorder(h, 1).substr(0, 8), "00000140");
}

TEST(HexEditor, MouseClicksPickByteAndNibble) {
  struct Click {
    int column;  // inside the view
    int row;
    bool hits;
    std::size_t cursor;
    bool high;
  };
  // Byte k's digits start at view column 9 + 3k, plus one more after the eighth byte: byte 8 is at
  // 34, column 33 is the gap, and byte 15 ends at 57. Columns 3, 58 and 60 fall outside the byte
  // digits; row 2 holds only byte 32.
  const Click clicks[] = {
      {9, 0, true, 0, true},    {10, 0, true, 0, false},  {11, 0, true, 0, false},  {12, 1, true, 17, true},
      {32, 0, true, 7, false},  {33, 0, false, 0, false}, {34, 0, true, 8, true},   {35, 0, true, 8, false},
      {55, 1, true, 31, true},  {57, 0, true, 15, false}, {58, 0, false, 0, false}, {3, 0, false, 0, false},
      {60, 0, false, 0, false}, {9, 2, false, 0, false},  {12, 2, false, 0, false},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(::testing::Message() << c.column << "," << c.row);
    AppHarness h;
    h.Start();
    OpenItem(h, Bytes(33, 0));  // rows 0 and 1 full, row 2 holds byte 32 only
    HexEditor* e = OpenEditor(h);
    ASSERT_NE(e, nullptr);
    e->view->cursor = 32;
    e->view->highNibble = false;
    // Adding 1 converts view coordinates to screen coordinates past the border.
    h.Click(1 + c.column, 1 + c.row);
    if (c.hits) {
      EXPECT_EQ(e->view->cursor, c.cursor);
      EXPECT_EQ(e->view->highNibble, c.high);
    } else if (c.column == 9 && c.row == 2) {
      // Byte 32 exists: this one does hit.
      EXPECT_EQ(e->view->cursor, 32u);
      EXPECT_TRUE(e->view->highNibble);
    } else {
      EXPECT_EQ(e->view->cursor, 32u);
      EXPECT_FALSE(e->view->highNibble);
    }
    // No click opens or closes a page.
    EXPECT_EQ(h.PageCount(), 2);
  }
}

TEST(HexEditor, SaveWritesTheHostFileAndTheDotTurnsGreen) {
  AppHarness h;
  const std::string path = h.dir.Write("f.bin", Bytes{1, 2, 3});
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/f.bin"));
  h.Key(ui::FKey(4));
  HexEditor* e = OpenEditor(h);
  ASSERT_NE(e, nullptr);
  h.Text("ff");
  EXPECT_EQ(DotColour(h), kRed);
  h.Key(ui::FKey(2));
  EXPECT_EQ(fixtures::ReadFileBytes(path), (Bytes{0xFF, 2, 3}));
  EXPECT_FALSE(e->IsDirty());
  EXPECT_EQ(DotColour(h), kGreen);
  h.Text("0");
  // Ctrl+S saves like F2; "0" set the high nibble of byte 1, turning 2 into 0x02, so the value is
  // unchanged.
  h.Key(ui::KeyEvent::Ctrl('s'));
  EXPECT_EQ(fixtures::ReadFileBytes(path), (Bytes{0xFF, 0x02, 3}));
  // Not dirty: F10 leaves without a question.
  h.Key(ui::FKey(10));
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_TRUE(h.Active().GetTable()->HasFocus());
}

TEST(HexEditor, FailedSaveKeepsTheEditsAndLeavingAsksFirst) {
  AppHarness h;
  h.Start();
  auto item = OpenItem(h, Bytes{0x10, 0x20});
  // writeError makes each write fail with this message; the attempt is still counted in writes.
  item->writeError = "disk full";
  HexEditor* e = OpenEditor(h);
  ASSERT_NE(e, nullptr);
  h.Text("9");
  h.Key(ui::FKey(2));
  EXPECT_EQ(item->writes, 1);
  EXPECT_TRUE(h.Shows("Failed to save: disk full"));
  // Dismissing the error returns to the same editor, with its edits kept.
  h.Key(ui::Key::Enter);  // OK
  ASSERT_EQ(OpenEditor(h), e);
  EXPECT_TRUE(e->IsDirty());
  EXPECT_EQ(DotColour(h), kRed);
  EXPECT_EQ(e->view->data, (Bytes{0x90, 0x20}));

  h.Key(ui::FKey(10));
  EXPECT_TRUE(h.Shows("You have unsaved changes. Exit anyway?"));
  // Right moves the choice from "Yes" to "No".
  h.Key(ui::Key::Right);  // to "No"
  h.Key(ui::Key::Enter);
  ASSERT_EQ(OpenEditor(h), e);
  EXPECT_EQ(e->view->data, (Bytes{0x90, 0x20}));
  EXPECT_TRUE(e->IsDirty());

  // Escape asks the same question as F10.
  h.Key(ui::Key::Escape);
  EXPECT_TRUE(h.Shows("You have unsaved changes. Exit anyway?"));
  h.Key(ui::Key::Enter);  // "Yes"
  EXPECT_EQ(h.PageCount(), 1);
  // Leaving without saving leaves the item's data as it was.
  EXPECT_EQ(item->Data(), (Bytes{0x10, 0x20}));
  EXPECT_TRUE(h.Active().GetTable()->HasFocus());
}

TEST(HexEditor, FooterButtonsSaveAndQuit) {
  AppHarness h;
  h.Start();
  auto item = OpenItem(h, Bytes{0x00});
  h.Text("5");
  const int row = h.RowOf("F2 Save");
  ASSERT_GE(row, 0);
  h.Click(h.ColumnOf(row, "F2 Save") + 1, row);
  EXPECT_EQ(item->Data(), (Bytes{0x50}));
  EXPECT_EQ(DotColour(h), kGreen);
  h.Click(h.ColumnOf(row, "F10 Quit") + 1, row);
  EXPECT_EQ(h.PageCount(), 1);
}

TEST(HexEditor, EmptyItemOpensWithoutRowsAndSavesEmpty) {
  AppHarness h;
  h.Start();
  auto item = OpenItem(h, Bytes{});
  HexEditor* e = OpenEditor(h);
  ASSERT_NE(e, nullptr);
  // The first 76 view columns span the offset, the digits and both bars, and they are all blank
  // when there is no data.
  EXPECT_EQ(InsideBorder(h, 1).substr(0, 76), std::string(76, ' '));
  EXPECT_TRUE(h.Shows("Offset: 00000000 | Size: 0 bytes "));
  // Typing into empty data changes nothing.
  h.Text("12");
  EXPECT_TRUE(e->view->data.empty());
  // Saving empty data still performs exactly one write.
  h.Key(ui::FKey(2));
  EXPECT_EQ(item->writes, 1);
  EXPECT_TRUE(item->Data().empty());
}

TEST(HexEditor, EditsAFileInsideATRDImage) {
  AppHarness h;
  Bytes code = {0x3E, 0x01, 0xC9};
  const std::string image =
      h.dir.Write("disk.trd", fixtures::MakeTRD({fixtures::FileSpec("GAME", 'C', 32768, 3, code)}));
  // TR-DOS tracks hold 16 sectors of 256 bytes, so track 1, sector 0 starts at byte 4096.
  const std::size_t at = 16 * 256;  // track 1, sector 0
  ASSERT_EQ(fixtures::ReadFileBytes(image)[at], 0x3E);
  h.Start();
  ASSERT_TRUE(CursorTo(h, "disk.trd"));
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(CursorTo(h, "GAME"));
  h.Key(ui::FKey(4));
  ASSERT_NE(OpenEditor(h), nullptr);
  EXPECT_TRUE(h.Shows(" Hex Editor: GAME.C "));
  // "af" overwrites the first byte, 0x3E; the two bytes after it must stay the same.
  h.Text("af");
  h.Key(ui::FKey(2));
  EXPECT_FALSE(h.Shows("Failed to save"));
  const Bytes after = fixtures::ReadFileBytes(image);
  EXPECT_EQ(after[at], 0xAF);
  EXPECT_EQ(after[at + 1], 0x01);
  EXPECT_EQ(after[at + 2], 0xC9);
}

TEST(HexEditor, SizeLimitIsInclusive) {
  AppHarness h;
  // 4194304 = 4 × 1024 × 1024; the file at exactly the limit opens, and the file one byte larger
  // is refused.
  h.dir.Write("exact.bin", Bytes(4194304, 1));
  h.dir.Write("over.bin", Bytes(4194305, 1));
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/exact.bin"));
  h.Key(ui::FKey(4));
  ASSERT_NE(OpenEditor(h), nullptr);
  EXPECT_TRUE(h.Shows("Size: 4194304 bytes"));
  h.Key(ui::Key::End);
  // No edits were made, so F10 closes the editor without asking.
  h.Key(ui::FKey(10));
  ASSERT_EQ(h.PageCount(), 1);
  ASSERT_TRUE(CursorTo(h, "/over.bin"));
  h.Key(ui::FKey(4));
  EXPECT_EQ(OpenEditor(h), nullptr);
  EXPECT_TRUE(h.Shows("File too large to edit."));
  EXPECT_TRUE(h.Shows("Maximum allowed size: 4194304 bytes"));
}

TEST(HexEditor, ReadErrorsOpenNoEditor) {
  AppHarness h;
  h.Start();
  auto item = std::make_shared<TestItem>("x", Bytes{1});
  // openError makes opening the item fail with this message.
  item->openError = "gone";
  ShowHexEditor(*h.app, item);
  Redraw(h);
  // A failed read opens no editor page and shows the error instead.
  EXPECT_EQ(OpenEditor(h), nullptr);
  EXPECT_TRUE(h.Shows("Failed to open item: gone")) << h.Screen();
}

}  // namespace
}  // namespace tolvane::testing
