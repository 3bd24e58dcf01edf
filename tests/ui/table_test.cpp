// Table: drawing from a large model, cursor keys, mouse, column widths and cursor styles.
#include "ui/table.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "harness.hpp"

namespace tolvane::ui {
namespace {

using testing::Harness;

// A listing of `rows` entries plus a header row, counting what is asked of it.
class CountingModel : public TableModel {
 public:
  // Row 0 is the header, so RowCount is one more than the number of entries and the last row index
  // equals rows_, 100000 here.
  explicit CountingModel(int rows) : rows_(rows) {}
  int RowCount() const override { return rows_ + 1; }
  int ColumnCount() const override { return 2; }
  // Cell is const in the interface, so the counters are mutable; each call is counted to check
  // that drawing asks only for visible rows. Data cells hold "file" plus the row in six digits
  // and, right-aligned, the row times ten.
  TableCell Cell(int row, int column) const override {
    ++calls;
    maxRowAsked = std::max(maxRowAsked, row);
    if (row == 0)
      return TableCell(column == 0 ? "Name" : "Size").SetColor(colors::Yellow).SetExpansion(column == 0);
    TableCell c(column == 0 ? fmt::format("file{:06}", row) : fmt::format("{}", row * 10));
    c.SetAlign(column == 1 ? Align::Right : Align::Left).SetExpansion(column == 0 ? 1 : 0);
    c.SetReference(std::string(fmt::format("id{}", row)));
    return c;
  }
  mutable long calls = 0;
  mutable int maxRowAsked = -1;

 private:
  int rows_;
};

// Members are built in order: the model, then the table with default colours and a black-on-white
// cursor, so only the cursor row has a white background, and then h, which needs the table to
// exist.
struct TableFixture : ::testing::Test {
  std::shared_ptr<CountingModel> model = std::make_shared<CountingModel>(100000);
  std::shared_ptr<Table> table = [] {
    auto t = std::make_shared<Table>();
    t->SetFixedRows(1);
    t->SetBackgroundColor(Color::Default());
    t->SetTextColor(Color::Default());
    t->SetSelectedStyle(Style(Color::Rgb(0x000000), Color::Rgb(0xFFFFFF)));
    return t;
  }();
  Harness h{30, 6, table};

  void SetUp() override {
    table->SetModel(model);
    h.app.SetFocus(table);
    h.app.Draw();
  }
};

// The Size column is as wide as its widest visible text, "Size" (4), and one gap follows the name
// column, which takes the rest: 30 - 4 - 1 = 25 cells, so file000001 is followed by 18 spaces and
// a right-aligned 10.
TEST_F(TableFixture, DrawsHeaderAndFirstRowsAskingOnlyForThem) {
  model->calls = 0;
  h.app.Draw();
  EXPECT_EQ(h.Row(0), "Name                      Size");
  EXPECT_EQ(h.Row(1), "file000001                  10");
  EXPECT_EQ(h.Row(5), "file000005                  50");
  // 6 rows of 2 cells: the drawing must not touch the other 99,995 rows.
  EXPECT_LE(model->calls, 12);
  EXPECT_LE(model->maxRowAsked, 5);
  EXPECT_EQ(table->GetSelectedRow(), 1);
  EXPECT_EQ(h.term.StyleAt(0, 1).bg, Color::Rgb(0xFFFFFF)) << "cursor bar on the first entry";
  EXPECT_EQ(h.term.StyleAt(12, 1).bg, Color::Rgb(0xFFFFFF)) << "gap between columns is part of the bar";
  EXPECT_EQ(h.term.StyleAt(0, 0).fg, colors::Yellow);
}

// At the bottom the widest visible size is 1000000 (7 cells), so the name column shrinks to 30 - 7
// - 1 = 22 and Size starts at column 23; the five data rows on screen are 99996 to 100000.
TEST_F(TableFixture, EndJumpsToTheLastRowAndDrawsOnlyTheBottom) {
  model->calls = 0;
  model->maxRowAsked = -1;
  h.Key(Key::End);
  EXPECT_EQ(table->GetSelectedRow(), 100000);
  // Column widths follow the rows on screen: the sizes are wider down here.
  EXPECT_EQ(h.Row(0), "Name                   Size");
  EXPECT_EQ(h.Row(5), "file100000             1000000");
  EXPECT_EQ(h.Row(1), "file099996              999960");
  EXPECT_LE(model->calls, 12);
  EXPECT_EQ(h.term.StyleAt(0, 5).bg, Color::Rgb(0xFFFFFF));
}

struct KeyMove {
  const char* name;
  std::vector<KeyEvent> keys;
  int row;
};

class TableKeys : public TableFixture, public ::testing::WithParamInterface<KeyMove> {};

TEST_P(TableKeys, MoveTheCursor) {
  // Each case starts on a fresh fixture with the cursor on row 1. Five data rows fit, so PgDn or
  // Ctrl+F moves 5 (1 to 6), and Ctrl+F twice then Ctrl+B ends at 6; Up and PgUp never reach
  // header row 0, and Down on the last row stays at 100000.
  for (const auto& k : GetParam().keys) h.Press(k);
  EXPECT_EQ(table->GetSelectedRow(), GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TableKeys,
    ::testing::Values(
        KeyMove{"down", {KeyEvent::Of(Key::Down)}, 2}, KeyMove{"j", {KeyEvent::Char(U'j')}, 2},
        KeyMove{"up_stops_below_header", {KeyEvent::Of(Key::Up)}, 1},
        KeyMove{"k_after_down", {KeyEvent::Char(U'j'), KeyEvent::Char(U'j'), KeyEvent::Char(U'k')}, 2},
        KeyMove{"pgdn_is_a_screen", {KeyEvent::Of(Key::PgDn)}, 6},
        KeyMove{"ctrl_f", {KeyEvent::Ctrl('f')}, 6},
        KeyMove{"ctrl_b_back", {KeyEvent::Ctrl('f'), KeyEvent::Ctrl('f'), KeyEvent::Ctrl('b')}, 6},
        KeyMove{"pgup_at_top", {KeyEvent::Of(Key::PgUp)}, 1},
        KeyMove{"G_last", {KeyEvent::Char(U'G')}, 100000},
        KeyMove{"g_first", {KeyEvent::Char(U'G'), KeyEvent::Char(U'g')}, 1},
        KeyMove{"home", {KeyEvent::Of(Key::End), KeyEvent::Of(Key::Home)}, 1},
        KeyMove{"down_at_end", {KeyEvent::Of(Key::End), KeyEvent::Of(Key::Down)}, 100000}),
    [](const auto& p) { return std::string(p.param.name); });

// Seven Downs from row 1 reach row 8 with five rows visible, so the view shows rows 4 to 8 and the
// cursor sits on the bottom screen row; screen row y shows data row offset + y - 1.
TEST_F(TableFixture, ScrollingFollowsTheCursor) {
  for (int i = 0; i < 7; ++i) h.Key(Key::Down);
  EXPECT_EQ(table->GetSelectedRow(), 8);
  EXPECT_EQ(h.Row(5).substr(0, 10), "file000008");
  EXPECT_EQ(h.Row(1).substr(0, 10), "file000004");
  EXPECT_EQ(table->GetOffset(), 4);
}

// Clicking a table without focus both focuses it and moves the cursor; at offset 1, screen row 3
// is data row 3. Each wheel step moves the offset by one row, 1 to 3, so RowAt(2) is 3 + 2 - 1 =
// 4, and ColumnAt maps x 0 to the name and x 29 to the size.
TEST_F(TableFixture, ClickMovesCursorAndFocusesWheelScrolls) {
  auto other = std::make_shared<Widget>();
  h.app.SetFocus(other);
  EXPECT_FALSE(table->HasFocus());
  h.Click(3, 3);
  EXPECT_TRUE(table->HasFocus());
  EXPECT_EQ(table->GetSelectedRow(), 3);
  h.Click(3, 0);  // header: no move
  EXPECT_EQ(table->GetSelectedRow(), 3);
  h.term.InjectMouse(3, 3, MouseAction::WheelDown);
  h.term.InjectMouse(3, 3, MouseAction::WheelDown);
  h.app.RunPending();
  EXPECT_EQ(table->GetOffset(), 3);
  EXPECT_EQ(table->GetSelectedRow(), 3) << "the wheel scrolls without moving the cursor";
  EXPECT_EQ(h.Row(1).substr(0, 10), "file000003");
  EXPECT_EQ(table->RowAt(2), 4);
  EXPECT_EQ(table->ColumnAt(0), 0);
  EXPECT_EQ(table->ColumnAt(29), 1);
}

// The changed callback fires once per cursor move with the new row, 2 and then 3, and not when it
// is installed; Enter passes the current row to the selected callback.
TEST_F(TableFixture, SelectionCallbacks) {
  std::vector<int> changed;
  int selected = -1;
  table->SetSelectionChangedFunc([&](int r) { changed.push_back(r); });
  table->SetSelectedFunc([&](int r) { selected = r; });
  h.Key(Key::Down);
  h.Key(Key::Down);
  h.Key(Key::Enter);
  EXPECT_EQ(changed, (std::vector<int>{2, 3}));
  EXPECT_EQ(selected, 3);
}

// At width 12, column 1 is 3 wide ("Len"), one gap follows, and the expanding column 0 gets 8, so
// "1" lands at x 11; row 1 is the cursor row, so its cells take the selected style's text colour
// until they get a selected style of their own.
TEST(TableContents, ExpansionPerCellStylesAndSelectedStyleOverride) {
  auto t = std::make_shared<Table>();
  t->SetBackgroundColor(Color::Rgb(0x1C1C1C));
  t->SetFixedRows(1);
  t->SetCell(0, 0, TableCell(" Name").SetExpansion(1).SetSelectable(false));
  t->SetCell(0, 1, TableCell("Len"));
  t->SetCell(1, 0, TableCell(" a").SetColor(colors::White).SetExpansion(1));
  t->SetCell(1, 1, TableCell("1").SetAlign(Align::Right).SetColor(colors::Grey));
  t->SetCell(2, 0, TableCell(" b").SetColor(colors::Yellow).SetExpansion(1));
  t->SetCell(2, 1, TableCell("22").SetAlign(Align::Right));
  Harness h(12, 4, t);
  h.app.SetFocus(t);
  h.app.Draw();
  EXPECT_EQ(h.Row(0), " Name    Len");
  EXPECT_EQ(h.Row(1), " a         1");
  EXPECT_EQ(h.Row(2), " b        22");
  EXPECT_EQ(h.term.StyleAt(1, 2).fg, colors::Yellow);
  EXPECT_EQ(h.term.StyleAt(11, 1).fg, t->GetSelectedStyle().fg);
  EXPECT_EQ(h.term.StyleAt(1, 2).bg, Color::Rgb(0x1C1C1C)) << "transparent cells show the table background";
  // An unfocused panel gives the cursor row a per-cell style keeping each cell's colour.
  const Style inactive(colors::White, Color::Rgb(0x303030));
  t->GetCell(1, 0)->SetSelectedStyle(inactive);
  t->GetCell(1, 1)->SetSelectedStyle(inactive.WithFg(colors::Grey));
  h.app.Draw();
  EXPECT_EQ(h.term.StyleAt(1, 1), inactive);
  EXPECT_EQ(h.term.StyleAt(11, 1), inactive.WithFg(colors::Grey));
  EXPECT_EQ(h.term.StyleAt(5, 1).bg, Color::Rgb(0x303030));
  // A name too long for the width shrinks the expanding column, not the others.
  t->GetCell(2, 0)->SetText(" a-very-long-file-name");
  // With the long name, the expanding column is cut to its 8 cells (" a-very-") while column 1
  // keeps its 3.
  h.app.Draw();
  EXPECT_EQ(h.Row(2), " a-very-  22");
}

// At width 30 the other columns need 4, 5 and 6 plus three gaps, leaving 12 for the name, so
// everything fits and Right or l leave the offset at 0. At width 21, one Right hides Type: 8 + 1 +
// 5 + 1 + 6 = 21 exactly, so a further Right has nothing left to reveal, and the fixed name column
// never scrolls.
TEST(TableContents, ColumnsScrollOnlyWhenTheyDoNotFitAndTheNameStays) {
  auto t = std::make_shared<Table>();
  t->SetFixedRows(1);
  t->SetFixedColumns(1);
  const char* header[] = {"Name", "Type", "Start", "Length"};
  const char* row[] = {"日本.txt", "Code", "32768", "6912"};
  for (int c = 0; c < 4; ++c) {
    t->SetCell(0, c, TableCell(header[c]).SetExpansion(c == 0 ? 1 : 0));
    t->SetCell(1, c, TableCell(row[c]).SetExpansion(c == 0 ? 1 : 0));
  }
  Harness h(30, 2, t);
  h.app.SetFocus(t);
  h.app.Draw();
  EXPECT_EQ(h.Row(1), "日本.txt     Code 32768 6912");
  h.Key(Key::Right);
  h.Press(KeyEvent::Char(U'l'));
  EXPECT_EQ(t->GetColumnOffset(), 0) << "everything fits: nothing to scroll";
  EXPECT_EQ(h.Row(1), "日本.txt     Code 32768 6912");
  // Narrower than the columns: they scroll, the name stays at the left.
  h.term.Resize(21, 2);
  h.app.RunPending();
  h.Key(Key::Right);
  EXPECT_EQ(t->GetColumnOffset(), 1);
  EXPECT_EQ(h.Row(1), "日本.txt 32768 6912");
  h.Key(Key::Right);
  EXPECT_EQ(t->GetColumnOffset(), 1) << "the rest fits now";
  h.Key(Key::Left);
  EXPECT_EQ(t->GetColumnOffset(), 0);
  EXPECT_EQ(t->ColumnAt(0), 0);
}

// Control bytes in cell text are drawn as U+FFFD, one per byte, and the printable bytes between
// them are kept, so the text cannot emit terminal sequences.
TEST(TableContents, ControlCharactersInNamesAreReplaced) {
  auto t = std::make_shared<Table>();
  t->SetCell(0, 0, TableCell("evil\x1b]0;pwned\x07name"));
  Harness h(30, 1, t);
  h.app.Draw();
  EXPECT_EQ(h.Row(0), "evil\uFFFD]0;pwned\uFFFDname");
}

// After Clear the table draws nothing over the 5x3 area, and Down with no rows leaves the selected
// row at 1.
TEST(TableContents, ClearAndEmptyModel) {
  auto t = std::make_shared<Table>();
  t->SetFixedRows(1);
  t->SetCell(0, 0, TableCell("H"));
  t->SetCell(1, 0, TableCell("x"));
  Harness h(5, 3, t);
  h.app.SetFocus(t);
  t->Clear();
  h.app.Draw();
  EXPECT_EQ(h.term.ScreenText(), "     \n     \n     ");
  h.Key(Key::Down);  // nothing to move to; must not crash
  EXPECT_EQ(t->GetSelectedRow(), 1);
}

}  // namespace
}  // namespace tolvane::ui
