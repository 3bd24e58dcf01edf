// Every screen role stays distinguishable at every colour depth: panels,
// cursor bars, marks, kinds of entries and dialogs, resolved as the terminal
// would get them.
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "ui/palette.hpp"

namespace tolvane::testing {
namespace {

using ui::Attr;
using ui::ColorDepth;

struct Screen {
  AppHarness h;
  int dirRow = -1, fileRow = -1, containerRow = -1, markedRow = -1, cursorRow = -1;
  int inactiveCursorRow = -1;

  explicit Screen(ColorDepth depth) {
    h.dir.MkDir("adir");
    h.dir.Write("b.txt", "b");
    h.dir.Write("c.txt", "c");
    h.dir.Write("d.txt", "d");
    h.dir.Write("disk.trd", std::string(256, '\0'));
    h.term.SetColorDepth(depth);
    h.Start();
    // Left panel: mark b.txt, leave the cursor on c.txt; d.txt is a plain file.
    h.Key(ui::Key::Down);  // adir
    h.Key(ui::Key::Down);  // b.txt
    h.Key(ui::Key::Insert);
    dirRow = h.LeftRowOf(" adir");
    markedRow = h.LeftRowOf(" b.txt");
    cursorRow = h.LeftRowOf(" c.txt");
    containerRow = h.LeftRowOf(" disk.trd");
    fileRow = h.LeftRowOf(" d.txt");
    inactiveCursorRow = h.RowOf(" ..");  // the right panel's cursor is on ".."
  }
  ui::TerminalStyle At(int x, int y) const { return h.term.TerminalStyleAt(x, y); }
  // The name cell of a left-panel row, and of the right panel's cursor row.
  ui::TerminalStyle Name(int y) const { return At(2, y); }
  ui::TerminalStyle RightName(int y) const { return At(62, y); }
  ui::TerminalStyle PanelBackground() const { return At(30, 30); }
};

class ColourDepths : public ::testing::TestWithParam<ColorDepth> {};

TEST_P(ColourDepths, RolesStayDistinct) {
  Screen s(GetParam());
  ASSERT_GE(s.dirRow, 0);
  ASSERT_GE(s.containerRow, 0);
  ASSERT_GE(s.markedRow, 0);
  // Focused and unfocused panel frames.
  EXPECT_NE(s.At(0, 1).fg, s.At(60, 1).fg);
  // Cursor bars: focused, unfocused and the panel background all differ.
  const int panelBg = s.PanelBackground().bg;
  EXPECT_NE(s.Name(s.cursorRow).bg, panelBg);
  EXPECT_NE(s.RightName(s.inactiveCursorRow).bg, panelBg);
  EXPECT_NE(s.RightName(s.inactiveCursorRow).bg, s.Name(s.cursorRow).bg);
  // Directories, containers, files and marked entries.
  const int dir = s.Name(s.dirRow).fg, container = s.Name(s.containerRow).fg;
  const int file = s.Name(s.fileRow).fg, marked = s.Name(s.markedRow).fg;
  EXPECT_NE(dir, container);
  EXPECT_NE(dir, file);
  EXPECT_NE(container, file);
  EXPECT_NE(marked, file);
  EXPECT_NE(marked, dir);
  // Text is never drawn in its own background colour.
  for (int y = 0; y < s.h.term.Height(); ++y) {
    for (int x = 0; x < s.h.term.Width(); ++x) {
      if (s.h.term.CellAt(x, y).ch == U' ') continue;
      const auto t = s.At(x, y);
      EXPECT_FALSE(t.fg >= 0 && t.fg == t.bg) << "invisible text at " << x << "," << y;
    }
  }
  // A dialog stands apart from the panels.
  s.h.Key(ui::FKey(7));
  ASSERT_GT(s.h.PageCount(), 1);
  const int y = s.h.RowOf("Create");
  ASSERT_GE(y, 0);
  EXPECT_NE(s.At(s.h.ColumnOf(y, "Create"), y).bg, panelBg);
}

INSTANTIATE_TEST_SUITE_P(All, ColourDepths,
                         ::testing::Values(ColorDepth::Ansi8, ColorDepth::Ansi16, ColorDepth::Palette256,
                                           ColorDepth::Direct));

TEST(Monochrome, AttributesStandForColours) {
  Screen s(ColorDepth::Mono);
  const auto has = [](const ui::TerminalStyle& t, Attr a) { return ui::Has(t.attrs, a); };
  // No colour at all reaches the terminal.
  for (int y = 0; y < s.h.term.Height(); ++y) {
    for (int x = 0; x < s.h.term.Width(); ++x) {
      ASSERT_EQ(s.At(x, y).fg, -1);
      ASSERT_EQ(s.At(x, y).bg, -1);
    }
  }
  EXPECT_TRUE(has(s.Name(s.cursorRow), Attr::Reverse)) << "focused cursor bar";
  EXPECT_FALSE(has(s.Name(s.markedRow), Attr::Reverse));
  EXPECT_TRUE(has(s.Name(s.markedRow), Attr::Bold)) << "marked entry";
  EXPECT_FALSE(has(s.Name(s.dirRow), Attr::Bold));
  EXPECT_TRUE(has(s.RightName(s.inactiveCursorRow), Attr::Underline)) << "unfocused cursor bar";
  EXPECT_FALSE(has(s.RightName(s.inactiveCursorRow), Attr::Reverse));
  // Headings bold; the focused panel's frame and title bold, the other plain.
  EXPECT_TRUE(has(s.At(s.h.ColumnOf(2, "Name"), 2), Attr::Bold));
  EXPECT_TRUE(has(s.At(0, 1), Attr::Bold));
  EXPECT_FALSE(has(s.At(60, 1), Attr::Bold));
}

}  // namespace
}  // namespace tolvane::testing
