// TextArea: wrapping index, cursor keys, Shift selection, mouse drag selection, large texts.
#include "ui/text_area.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace tolvane::ui {
namespace {

using testing::Harness;

// Text and selection styles differ in both colours, so StyleAt can tell selected cells from plain
// ones.
const Style kText(Color::Rgb(0xD0D0D0), Color::Rgb(0x1C1C1C));
const Style kSel(Color::Rgb(0x000000), Color::Rgb(0xFFAF00));

// The lambda builds the area before h is constructed; members initialise in declaration order, and
// the harness needs the area to lay it out in its 10x3 screen.
struct AreaFixture : ::testing::Test {
  std::shared_ptr<TextArea> area = [] {
    auto a = std::make_shared<TextArea>();
    a->SetTextStyle(kText).SetSelectedStyle(kSel);
    return a;
  }();
  Harness h{10, 3, area};
  // Focus is needed for Harness key events to reach the area.
  void SetUp() override { h.app.SetFocus(area); }
  void Show(const std::string& text) {
    // The Draw call makes the screen and the row index reflect the new text before any assertion
    // reads them.
    area->SetText(text);
    h.app.Draw();
  }
};

TEST_F(AreaFixture, WrapsAtSpacesAndShowsTabsAndControls) {
  Show("hello big world\nx\ty\x1b!");
  // Trace: "hello big world" breaks after "big " at column 10. The tab after x advances to column
  // 8, where "y" lands. ESC shows as U+FFFD in column 9, which pushes "!" onto a fourth row that
  // lies below the three-row screen.
  EXPECT_EQ(h.term.ScreenText(), "hello big \nworld     \nx       y\uFFFD");
  EXPECT_EQ(area->GetRowCount(), 4) << "the '!' wraps onto a fourth row";
  EXPECT_EQ(h.term.StyleAt(0, 0), kText);
}

TEST_F(AreaFixture, WideCharactersTakeTwoCellsAndWrapWhole) {
  // 10 columns: five wide characters fill a row, the sixth wraps whole.
  Show("日本語の文字e\u0301 a日");
  EXPECT_EQ(h.term.RowText(0), "日本語の文");
  EXPECT_EQ(h.term.RowText(1), "字e\u0301 a日   ");
  // The combining accent is stored as a mark on the cell of 'e' instead of taking a cell. Row 1 is
  // therefore 字 0-1, e 2, space 3, a 4, 日 5-6, with the tail of 日 in column 6.
  EXPECT_EQ(h.term.CellAt(2, 1).ch, U'e');
  EXPECT_EQ(h.term.CellAt(2, 1).marks[0], U'\u0301');
  EXPECT_EQ(h.term.CellAt(6, 1).ch, kWideTail);
}

TEST_F(AreaFixture, ShiftArrowsSelectAndPlainArrowsClear) {
  Show("abcdef\nghijkl");
  h.Key(Key::Right);
  // Shift anchors at offset 1 and extends to 3, giving "bc". Shift+Down keeps column 3 on the next
  // line, giving "bcdef\nghi". Shift+End takes the selection to offset 13. Plain Left both clears
  // the selection and moves the cursor to 12, so Ctrl+Shift+Home selects 0..12, "abcdef\nghijk".
  h.Key(Key::Right, Mod::Shift);
  h.Key(Key::Right, Mod::Shift);
  EXPECT_EQ(area->GetSelectedText(), "bc");
  EXPECT_EQ(h.term.StyleAt(0, 0), kText);
  EXPECT_EQ(h.term.StyleAt(2, 0), kSel);
  EXPECT_EQ(h.term.StyleAt(3, 0), kText);
  h.Key(Key::Down, Mod::Shift);
  EXPECT_EQ(area->GetSelectedText(), "bcdef\nghi");
  h.Key(Key::End, Mod::Shift);
  EXPECT_EQ(area->GetSelectedText(), "bcdef\nghijkl");
  h.Key(Key::Left);
  EXPECT_EQ(area->GetSelectedText(), "");
  h.Key(Key::Home, Mod::Shift | Mod::Ctrl);
  EXPECT_EQ(area->GetSelectedText(), "abcdef\nghijk");
}

TEST_F(AreaFixture, UpDownKeepTheColumn) {
  Show("abcdef\nab\nabcdef");
  for (int i = 0; i < 5; ++i) h.Key(Key::Right);
  h.Key(Key::Down);
  // Five Rights leave the cursor at column 5. The two-character line clamps it to offset 7+2=9,
  // and the next Down returns to the remembered column 5: 10+5=15.
  EXPECT_EQ(area->GetCursor(), 9u) << "end of the short line";
  h.Key(Key::Down);
  EXPECT_EQ(area->GetCursor(), 15u) << "back to column 5";
  EXPECT_EQ(h.term.Cursor(), (Point{5, 2}));
}

TEST_F(AreaFixture, MouseDragSelects) {
  Show("one two\nthree four");
  h.term.InjectMouse(4, 0, MouseAction::LeftDown, MouseButton::Left);
  h.term.InjectMouse(7, 1, MouseAction::Move, MouseButton::Left);
  h.term.InjectMouse(8, 1, MouseAction::LeftUp, MouseButton::Left);
  h.app.RunPending();
  // The press at (4,0) is offset 4. The second line starts at offset 8, so the release at column 8
  // is offset 16. Bytes 4..16 are "two\nthree fo", so the selection ends where the button is
  // released.
  EXPECT_EQ(area->GetSelectedText(), "two\nthree fo");
  // Dragging outside the view still extends the selection (the area holds the mouse).
  h.term.InjectMouse(0, 0, MouseAction::LeftDown, MouseButton::Left);
  h.term.InjectMouse(30, 1, MouseAction::Move, MouseButton::Left);
  h.term.InjectMouse(30, 1, MouseAction::LeftUp, MouseButton::Left);
  h.app.RunPending();
  // Column 30 lies past the end of "three four", so the end of the selection clamps to the end of
  // that line.
  EXPECT_EQ(area->GetSelectedText(), "one two\nthree four");
}

TEST_F(AreaFixture, UnicodeMovesByCharacter) {
  Show("Жé£x");
  h.Key(Key::Right, Mod::Shift);
  h.Key(Key::Right, Mod::Shift);
  EXPECT_EQ(area->GetSelectedText(), "Жé");
  h.Key(Key::Left, Mod::Shift);
  EXPECT_EQ(area->GetSelectedText(), "Ж");
  // Offsets count UTF-8 bytes: Ж spans bytes 0-1 and é spans 2-3. Start 1 snaps down to 0, and end
  // 4 is already a character start.
  area->Select(1, 4);  // inside Ж: snapped to character starts
  EXPECT_EQ(area->GetSelectedText(), "Жé");
}

TEST_F(AreaFixture, LargeTextScrollsToTheEnd) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line " + std::to_string(i) + " of the text\n";
  ASSERT_GT(big.size(), 4u << 20);
  Show(big);
  h.Key(Key::End, Mod::Ctrl);
  EXPECT_EQ(area->GetCursor(), big.size());
  // Ctrl+End lands on the empty line after the final newline. Up moves by wrapped rows, not lines,
  // so two Ups reach the middle row of the last text line, and Home moves to that row's start at
  // the top of the view.
  h.Key(Key::Up);
  h.Key(Key::Up);
  h.Key(Key::Home);
  // "line 199999 of the text" wraps as "line " / "199999 of " / "the text".
  EXPECT_EQ(h.Row(0), "199999 of");
  EXPECT_EQ(h.term.Cursor(), (Point{0, 0}));
  h.Key(Key::PgUp);
  h.Key(Key::Home, Mod::Ctrl);
  EXPECT_EQ(h.Row(0), "line 0 of");
}

TEST_F(AreaFixture, WheelScrollsWithoutMovingTheCursor) {
  Show("a\nb\nc\nd\ne\nf");
  h.term.InjectMouse(1, 1, MouseAction::WheelDown);
  h.app.RunPending();
  // One wheel step scrolls three rows here, bringing "d" to the top, while the cursor stays at
  // offset 0 even though it is now off screen.
  EXPECT_EQ(area->GetRowOffset(), 3);
  EXPECT_EQ(area->GetCursor(), 0u);
  EXPECT_EQ(h.Row(0), "d");
}

}  // namespace
}  // namespace tolvane::ui
