// Panel behaviour on the virtual terminal: marks, refresh, sorting, navigation, deletion, titles, colours.
#include "app/panel.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app/colors.hpp"
#include "app_harness.hpp"
#include "fixtures/tempdir.hpp"

namespace tolvane::testing {
namespace {

using fixtures::PathExists;

// A directory with two sub-directories and three files of distinct sizes.
void fillDir(const fixtures::TempDir& d) {
  d.MkDir("adir");
  d.MkDir("bdir");
  d.Write("c.txt", std::string(300, 'c'));
  d.Write("a.txt", std::string(100, 'a'));
  d.Write("b.txt", std::string(200, 'b'));
}

// IDs under the cursor as the table rows go, for compact checks.
std::string cursorName(Panel& p) {
  std::string id = p.GetCurrentRowID();
  auto slash = id.rfind('/');
  return slash == std::string::npos ? id : id.substr(slash + 1);
}

TEST(Panel, StartsOnParentRowWithEntriesSorted) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  Panel& p = h.Left();
  EXPECT_EQ(p.GetTable()->GetSelectedRow(), 1);
  EXPECT_EQ(p.GetCurrentRowID(), "");  // ".."
  EXPECT_TRUE(h.Shows(" .."));
  int yA = h.RowOf(" adir"), yB = h.RowOf(" bdir"), ya = h.RowOf(" a.txt"), yb = h.RowOf(" b.txt"),
      yc = h.RowOf(" c.txt");
  EXPECT_LT(yA, yB);
  EXPECT_LT(yB, ya);
  EXPECT_LT(ya, yb);
  EXPECT_LT(yb, yc);
  EXPECT_TRUE(h.Shows("Dirs: 2 | Files: 3"));
}

TEST(Panel, MarkingKeysAtTheEdges) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  Panel& p = h.Left();
  auto table = p.GetTable();

  // Space on ".." changes nothing.
  h.Key(ui::KeyEvent::Char(U' '));
  EXPECT_EQ(p.SelectedCount(), 0);
  EXPECT_TRUE(h.Shows("Dirs: 2 | Files: 3"));
  EXPECT_FALSE(h.Shows("Selected"));

  // Insert on ".." does not mark it but still moves down.
  h.Key(ui::Key::Insert);
  EXPECT_EQ(p.SelectedCount(), 0);
  EXPECT_EQ(cursorName(p), "adir");

  // Space marks and keeps the cursor; again unmarks.
  h.Key(ui::KeyEvent::Char(U' '));
  EXPECT_EQ(cursorName(p), "adir");
  EXPECT_TRUE(h.Shows("Dirs: 2 | Files: 3 | Selected: 1"));
  h.Key(ui::KeyEvent::Char(U' '));
  EXPECT_EQ(p.SelectedCount(), 0);

  // Insert on the last row marks it and the cursor stays there.
  h.Key(ui::Key::End);
  EXPECT_EQ(cursorName(p), "c.txt");
  h.Key(ui::Key::Insert);
  EXPECT_TRUE(p.IsSelected(h.dir / "c.txt"));
  EXPECT_EQ(cursorName(p), "c.txt");
  // Ctrl+T and Shift+Down behave the same on the last row.
  h.Key(ui::KeyEvent::Ctrl('t'));
  EXPECT_FALSE(p.IsSelected(h.dir / "c.txt"));
  h.Key(ui::Key::Down, ui::Mod::Shift);
  EXPECT_TRUE(p.IsSelected(h.dir / "c.txt"));
  EXPECT_EQ(cursorName(p), "c.txt");

  // Shift+Up on the first entry below ".." marks it and moves onto "..".
  h.Key(ui::Key::Home);
  h.Key(ui::Key::Down);
  EXPECT_EQ(cursorName(p), "adir");
  h.Key(ui::Key::Up, ui::Mod::Shift);
  EXPECT_TRUE(p.IsSelected(h.dir / "adir"));
  EXPECT_EQ(table->GetSelectedRow(), 1);
  EXPECT_TRUE(h.Shows("Selected: 2"));
}

TEST(Panel, ShiftUpOnFirstRowWithoutParentStays) {
  AppHarness h;
  h.Start("/");
  Panel& p = h.Left();
  ASSERT_EQ(p.GetSource()->GetParentSource(), nullptr);
  EXPECT_FALSE(h.Shows(" .."));
  EXPECT_EQ(p.GetTable()->GetSelectedRow(), 1);
  std::string first = p.GetCurrentRowID();
  ASSERT_FALSE(first.empty());
  h.Key(ui::Key::Up, ui::Mod::Shift);
  EXPECT_TRUE(p.IsSelected(first));
  EXPECT_EQ(p.GetTable()->GetSelectedRow(), 1);
}

TEST(Panel, MarkedRowsAreYellowAndTheCursorBarFollowsFocus) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  h.Key(ui::Key::Down);  // adir
  h.Key(ui::Key::Insert);
  int y = h.RowOf(" adir");
  ASSERT_GE(y, 0);
  EXPECT_EQ(h.term.StyleAt(2, y).fg, colors::Yellow);
  // The cursor is now on bdir in the focused left panel: black on white.
  int yb = h.RowOf(" bdir");
  EXPECT_EQ(h.term.StyleAt(2, yb).fg, Color::Rgb(0x000000));
  EXPECT_EQ(h.term.StyleAt(2, yb).bg, Color::Rgb(0xFFFFFF));
  // The right panel is unfocused: its cursor bar keeps the text colour on its own grey.
  const int rx = 62;  // right box starts at 60; " .." starts inside its border
  ASSERT_EQ(h.term.CellAt(rx, 3).ch, U'.');
  EXPECT_EQ(h.term.StyleAt(rx, 3).bg, palette::InactiveCursor);
  EXPECT_EQ(h.term.StyleAt(rx, 3).fg, colors::LightBlue);
  // Borders: accent on the focused panel, muted on the other.
  EXPECT_EQ(h.term.StyleAt(0, 1).fg, palette::Accent);
  EXPECT_EQ(h.term.StyleAt(60, 1).fg, palette::Muted);
  // After Tab the roles swap.
  h.Key(ui::Key::Tab);
  EXPECT_EQ(h.term.StyleAt(0, 1).fg, palette::Muted);
  EXPECT_EQ(h.term.StyleAt(60, 1).fg, palette::Accent);
  EXPECT_EQ(h.term.StyleAt(2, yb).bg, palette::InactiveCursor);
  EXPECT_EQ(h.term.StyleAt(2, yb).fg, colors::LightBlue);
}

TEST(Panel, SelectionSurvivesRefreshAndCountsVanishedIDs) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  Panel& p = h.Left();
  h.Key(ui::Key::End);
  h.Key(ui::KeyEvent::Char(U' '));  // c.txt
  ASSERT_TRUE(p.Refresh().has_value());
  h.Pump();
  EXPECT_TRUE(p.IsSelected(h.dir / "c.txt"));
  EXPECT_EQ(p.GetTable()->GetSelectedRow(), 1);  // the cursor goes back to the top
  int y = h.RowOf(" c.txt");
  EXPECT_EQ(h.term.StyleAt(2, y).fg, colors::Yellow);
  // A marked file deleted behind the panel's back still counts.
  std::filesystem::remove(h.dir / "c.txt");
  ASSERT_TRUE(p.Refresh().has_value());
  h.Pump();
  EXPECT_TRUE(h.Shows("Dirs: 2 | Files: 2 | Selected: 1"));
  EXPECT_TRUE(p.GetSelectedItems().empty());  // GetItems skips what is gone
}

TEST(Panel, HeaderClickSortsAndMovesTheArrow) {
  AppHarness h;
  h.dir.Write("big", std::string(500, 'x'));
  h.dir.Write("small", std::string(5, 'x'));
  h.dir.Write("mid", std::string(50, 'x'));
  h.dir.MkDir("zdir");
  h.Start();
  const int header = 2;
  // Only the left panel (the first 60 columns) is looked at: the right one keeps
  // its own order until it is refreshed.
  auto leftHeader = [&] {
    std::string row = h.term.RowText(header);
    return row.substr(0, row.find("││"));
  };
  ASSERT_TRUE(leftHeader().find("Name ▲") != std::string::npos) << leftHeader();
  int lengthX = h.ColumnOf(header, "Length");
  ASSERT_GT(lengthX, 0);
  EXPECT_EQ(h.term.StyleAt(lengthX, header).fg, colors::Yellow);

  auto order = [&] {
    return std::vector<int>{h.LeftRowOf(" zdir"), h.LeftRowOf(" small"), h.LeftRowOf(" mid"),
                            h.LeftRowOf(" big")};
  };
  h.Click(lengthX + 1, header);
  EXPECT_NE(leftHeader().find("Length ▲"), std::string::npos) << leftHeader();
  EXPECT_EQ(leftHeader().find("Name ▲"), std::string::npos);
  auto asc = order();
  EXPECT_TRUE(std::is_sorted(asc.begin(), asc.end())) << asc[0] << asc[1] << asc[2] << asc[3];

  lengthX = h.ColumnOf(header, "Length");
  h.Click(lengthX + 1, header);
  EXPECT_NE(leftHeader().find("Length ▼"), std::string::npos);
  auto desc = order();
  EXPECT_LT(desc[0], desc[3]);  // the directory stays first
  EXPECT_LT(desc[3], desc[2]);
  EXPECT_LT(desc[2], desc[1]);

  int nameX = h.ColumnOf(header, "Name");
  h.Click(nameX, header);
  EXPECT_NE(leftHeader().find("Name ▲"), std::string::npos);
  EXPECT_EQ(h.app->GetSortSettings("filesystem").Column, 0);
  EXPECT_TRUE(h.app->GetSortSettings("filesystem").Asc);
  // The header click did not move the marks or stop the program.
  EXPECT_EQ(h.Left().SelectedCount(), 0);
}

TEST(Panel, EnterAndLeaveReselectsTheDirectory) {
  AppHarness h;
  fillDir(h.dir);
  h.dir.Write("bdir/inner.txt", std::string("x"));
  h.Start();
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Down);  // bdir
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.Left().GetPath(), h.dir / "bdir");
  EXPECT_TRUE(h.Shows(" inner.txt"));
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
  h.Key(ui::Key::Enter);  // on ".."
  EXPECT_EQ(h.Left().GetPath(), h.dir.Path());
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "bdir");
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
  // Enter on a plain file does nothing.
  h.Key(ui::Key::End);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.Left().GetPath(), h.dir.Path());
}

TEST(Panel, DoubleClickEntersAndClickActivatesThePanel) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  int y = h.RowOf(" adir");
  int rx = 61 + 3;
  h.Click(rx, y);
  EXPECT_EQ(h.app->currentSlotIdx, 1);
  EXPECT_EQ(h.Right().GetCurrentRowID(), h.dir / "adir");
  h.DoubleClick(rx, y);
  EXPECT_EQ(h.Right().GetPath(), h.dir / "adir");
  EXPECT_EQ(h.Left().GetPath(), h.dir.Path());
  EXPECT_EQ(h.app->currentSlotIdx, 1);
}

TEST(Panel, BothPanelsOnOneDirectoryStayInSyncAfterDelete) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  h.Key(ui::Key::End);  // c.txt
  h.Key(ui::FKey(8));
  ASSERT_TRUE(h.Shows("Delete c.txt?"));
  ASSERT_TRUE(h.Shows("Warning: This is an irreversible operation!"));
  int wy = h.RowOf("Warning");
  EXPECT_EQ(h.term.StyleAt(h.ColumnOf(wy, "Warning"), wy).fg, colors::Red);
  h.Key(ui::Key::Enter);  // "Yes" has the focus
  EXPECT_FALSE(PathExists(h.dir / "c.txt"));
  EXPECT_FALSE(h.Shows("c.txt"));
  EXPECT_EQ(h.PageCount(), 1);
  // Both footers changed.
  std::string footer = h.term.RowText(37);
  EXPECT_NE(footer.find("Dirs: 2 | Files: 2"), std::string::npos) << footer;
  EXPECT_NE(footer.find("Dirs: 2 | Files: 2", 62), std::string::npos) << footer;
}

TEST(Panel, DeleteActsOnMarkedRowsOnlyAndEscapeIsNo) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  h.Key(ui::Key::End);
  h.Key(ui::KeyEvent::Char(U' '));  // c.txt
  h.Key(ui::Key::Up);
  h.Key(ui::KeyEvent::Char(U' '));  // b.txt
  h.Key(ui::Key::Up);               // cursor on a.txt
  h.Key(ui::FKey(8));
  ASSERT_TRUE(h.Shows("Delete 2 items?"));
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_TRUE(PathExists(h.dir / "b.txt"));
  h.Key(ui::FKey(8));
  h.Key(ui::Key::Enter);
  EXPECT_FALSE(PathExists(h.dir / "b.txt"));
  EXPECT_FALSE(PathExists(h.dir / "c.txt"));
  EXPECT_TRUE(PathExists(h.dir / "a.txt"));
  EXPECT_EQ(h.Left().SelectedCount(), 0);
}

TEST(Panel, DeleteOnParentRowDoesNothing) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  h.Key(ui::FKey(8));
  EXPECT_EQ(h.PageCount(), 1);
}

TEST(Panel, NamesFromFilesCannotInjectTagsOrControls) {
  AppHarness h;
  h.dir.Write("[red]x", std::string("1"));
  h.dir.Write("esc\x1b[2Jname", std::string("1"));
  h.Start();
  EXPECT_TRUE(h.Shows(" [red]x"));
  // The ESC byte shows as a visible substitute; the rest of the name stays.
  int y = h.RowOf("[2Jname");
  ASSERT_GE(y, 0) << h.Screen();
  int x = h.ColumnOf(y, "[2Jname");
  EXPECT_EQ(h.term.CellAt(x - 1, y).ch, U'\uFFFD');
  EXPECT_EQ(h.term.CellAt(x - 2, y).ch, U'c');

  // In the delete question the name shows as itself, not as red text.
  int ry = h.RowOf(" [red]x");
  while (h.Left().GetTable()->GetSelectedRow() < ry - 2) h.Key(ui::Key::Down);
  ASSERT_EQ(h.Left().GetCurrentRowID(), h.dir / "[red]x");
  h.Key(ui::FKey(8));
  EXPECT_TRUE(h.Shows("Delete [red]x?")) << h.Screen();
  h.Key(ui::Key::Escape);
}

TEST(Panel, TitleIsCutFromTheLeftWithAMark) {
  AppHarness h;
  std::string deep = "a_rather_long_directory_name_one/another_long_directory_name_two/third";
  h.dir.MkDir(deep);
  h.Start(h.dir / deep);
  Panel& p = h.Left();
  const int width = p.GetRect().width;
  std::string full = h.dir / deep;
  ASSERT_GT(static_cast<int>(full.size()), width - 4);
  // It stops short of the drive marker: "…" and the end of the path.
  const std::string title = p.TitleText();
  ASSERT_EQ(title.rfind("…", 0), 0u) << title;
  const std::string tail = title.substr(std::string("…").size());
  EXPECT_EQ(static_cast<int>(tail.size()) + 1, width - 12);
  EXPECT_EQ(full.substr(full.size() - tail.size()), tail);
  std::string top = h.term.RowText(1);
  EXPECT_NE(top.find(" " + p.TitleText() + " "), std::string::npos) << top;
  EXPECT_NE(top.find(" ▼ "), std::string::npos) << top;
}

TEST(Panel, HiddenFilesListedAndStatusLine) {
  AppHarness h;
  h.dir.Write(".hidden", std::string("1"));
  h.dir.MkDir(".cfg");
  h.Start();
  EXPECT_TRUE(h.Shows(" .hidden"));
  EXPECT_TRUE(h.Shows(" .cfg"));
  EXPECT_TRUE(h.Shows("Dirs: 1 | Files: 1"));
}

TEST(Panel, DriveMarkerOpensTheDriveMenu) {
  AppHarness h;
  fillDir(h.dir);
  h.Start();
  EXPECT_EQ(h.term.RowText(1).substr(0, 11), "┌─ ▼ ");  // bytes: ┌ and ─ are three each
  // The marker is black on white on the focused panel.
  EXPECT_EQ(h.term.StyleAt(3, 1).bg, Color::Rgb(0xFFFFFF));
  EXPECT_EQ(h.term.StyleAt(63, 1).bg, palette::Muted);
  h.Click(63, 1);  // right panel's marker
  EXPECT_TRUE(h.Shows(" Drives "));
  EXPECT_EQ(h.app->driveMenuSlot, h.app->slots[1].get());
  EXPECT_EQ(h.term.CellAt(63, 1).ch, U'▲');
  // Choosing "/" shows the root there, without "..", and the right panel is active.
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.Right().GetPath(), "/");
  EXPECT_EQ(h.app->currentSlotIdx, 1);
  EXPECT_EQ(h.app->driveMenuSlot, nullptr);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.term.CellAt(63, 1).ch, U'▼');
}

TEST(Panel, UnreadableDirectoryListsAsEmpty) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  AppHarness h;
  h.dir.Write("locked/secret.txt", std::string("x"));
  ::chmod((h.dir / "locked").c_str(), 0);
  h.Start(h.dir / "locked");
  EXPECT_TRUE(h.Shows("Dirs: 0 | Files: 0"));
  EXPECT_FALSE(h.Shows("secret.txt"));
  ::chmod((h.dir / "locked").c_str(), 0755);
}

}  // namespace
}  // namespace tolvane::testing
