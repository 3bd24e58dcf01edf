// Copies and moves between two host directories: questions, overwrite check, refusals, cursor kept.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/panel.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::PathExists;
using fixtures::ReadFileBytes;

// Reads the whole file at path into a string so contents compare as text.
std::string Text(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// Left panel: the start directory with a, b, c; right panel: dst, which already holds a and b.
struct HostPair {
  AppHarness h;
  std::string dst;
  // Must run before any test step: it writes the files before Start so the first listing shows
  // them, then opens dst in panel 1 and returns to panel 0, the left panel, as the source.
  void Start() {
    h.dir.Write("a.txt", "new a");
    h.dir.Write("b.txt", "new b");
    h.dir.Write("c.txt", "new c");
    dst = h.dir.MkDir("dst");
    h.dir.Write("dst/a.txt", "old a");
    h.dir.Write("dst/b.txt", "old b");
    h.Start();
    Enter(h, 1, dst);
    Activate(h, 0);
  }
};

// Only a.txt and b.txt exist in dst, so the list counts 2 and leaves out c.txt. Cancel must end
// the whole copy, so even c.txt, which has no conflict, is not copied, and one page remains.
TEST(CopyHost, OverwriteQuestionNamesExactlyTheExistingFilesAndCancelCopiesNothing) {
  HostPair p;
  p.Start();
  auto& h = p.h;
  Mark(h, {h.dir / "a.txt", h.dir / "b.txt", h.dir / "c.txt"});
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy 3 items to " + p.dst + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(h.Shows("The following 2 files already exist in destination:")) << h.Screen();
  EXPECT_TRUE(h.Shows("- a.txt"));
  EXPECT_TRUE(h.Shows("- b.txt"));
  EXPECT_FALSE(h.Shows("- c.txt"));
  EXPECT_TRUE(h.Shows("Overwrite a.txt?"));
  for (int i = 0; i < 4; ++i) h.Key(ui::Key::Right);  // "Cancel"
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_FALSE(PathExists(p.dst + "/c.txt"));
  EXPECT_EQ(Text(p.dst + "/a.txt"), "old a");
  EXPECT_EQ(Text(p.dst + "/b.txt"), "old b");
  // Declining leaves the marks: nothing happened.
  EXPECT_EQ(h.Left().SelectedCount(), 3);
}

// After the copy the right panel must list c.txt, which was not there before, and the left panel's
// marks must be gone.
TEST(CopyHost, OverwriteAllReplacesAndCopiesTheRest) {
  HostPair p;
  p.Start();
  auto& h = p.h;
  Mark(h, {h.dir / "a.txt", h.dir / "b.txt", h.dir / "c.txt"});
  h.Key(ui::FKey(5));
  Yes(h);
  h.Key(ui::Key::Right);  // "Overwrite all"
  h.Key(ui::Key::Right);
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_EQ(Text(p.dst + "/a.txt"), "new a");
  EXPECT_EQ(Text(p.dst + "/b.txt"), "new b");
  EXPECT_EQ(Text(p.dst + "/c.txt"), "new c");
  // The sources stay on a copy, and the destination lists the new file.
  EXPECT_TRUE(PathExists(h.dir / "a.txt"));
  EXPECT_TRUE(h.Right().SelectByID(p.dst + "/c.txt"));
  EXPECT_EQ(h.Left().SelectedCount(), 0);
}

// With a single conflicting file, a yes/no question takes the place of the list dialog.
TEST(CopyHost, OneExistingFileGetsTheSingleQuestion) {
  HostPair p;
  p.Start();
  auto& h = p.h;
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "a.txt"));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy a.txt to " + p.dst + "?")) << h.Screen();
  Yes(h);
  EXPECT_TRUE(h.Shows("File a.txt already exists in destination. Overwrite?")) << h.Screen();
  h.Key(ui::Key::Escape);  // Escape answers "No"
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(Text(p.dst + "/a.txt"), "old a");
}

TEST(CopyHost, NoAtTheFirstQuestionCopiesNothing) {
  HostPair p;
  p.Start();
  auto& h = p.h;
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "c.txt"));
  h.Key(ui::FKey(5));
  No(h);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_FALSE(PathExists(p.dst + "/c.txt"));
}

// On the ".." row GetCurrentRowID is empty, so neither F5 nor F6 opens a dialog and the page count
// stays at 1.
TEST(CopyHost, F5OnTheParentRowDoesNothing) {
  HostPair p;
  p.Start();
  auto& h = p.h;
  Activate(h, 1);
  ASSERT_EQ(h.Right().GetTable()->GetSelectedRow(), 1);  // ".." of dst
  ASSERT_EQ(h.Right().GetCurrentRowID(), "");
  h.Key(ui::FKey(5));
  h.Key(ui::FKey(6));
  EXPECT_EQ(h.PageCount(), 1);
}

// Names from files are shown as they are, never read as colour tags.
TEST(CopyHost, NamesInTheQuestionsAreShownLiterally) {
  AppHarness h;
  h.dir.Write("[red]odd.txt", "x");
  const std::string dst = h.dir.MkDir("dst");
  h.dir.Write("dst/[red]odd.txt", "y");
  h.Start();
  Enter(h, 1, dst);
  Activate(h, 0);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "[red]odd.txt"));
  h.Key(ui::FKey(5));
  EXPECT_TRUE(h.Shows("Copy [red]odd.txt to")) << h.Screen();
  Yes(h);
  EXPECT_TRUE(h.Shows("File [red]odd.txt already exists")) << h.Screen();
}

// The moved file must be gone from the source folder and from the left panel's listing.
TEST(CopyHost, MoveDeletesEachSourceAfterItArrived) {
  HostPair p;
  p.Start();
  auto& h = p.h;
  Mark(h, {h.dir / "c.txt"});
  h.Key(ui::FKey(6));
  ASSERT_TRUE(h.Shows("Move c.txt to " + p.dst + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(Text(p.dst + "/c.txt"), "new c");
  EXPECT_FALSE(PathExists(h.dir / "c.txt"));
  EXPECT_FALSE(h.Left().SelectByID(h.dir / "c.txt"));
}

// F6 moves the whole tree, sub-folders included, and then removes the source tree.
TEST(CopyHost, DirectoryTreesAreCopiedWhole) {
  AppHarness h;
  h.dir.Write("tree/one.bin", Bytes{1, 2, 3});
  h.dir.Write("tree/sub/two.bin", Bytes{4, 5});
  const std::string dst = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, dst);
  Activate(h, 0);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "tree"));
  h.Key(ui::FKey(6));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(ReadFileBytes(dst + "/tree/one.bin"), (Bytes{1, 2, 3}));
  EXPECT_EQ(ReadFileBytes(dst + "/tree/sub/two.bin"), (Bytes{4, 5}));
  EXPECT_FALSE(PathExists(h.dir / "tree"));
}

// A directory copied into its own subdirectory would walk into its copy without end.
TEST(CopyHost, ADirectoryIsNeverCopiedIntoItself) {
  // The right panel ends in tree/inner, so moving tree there must fail with a named error, leave
  // the source in place and create nothing inside inner.
  AppHarness h;
  h.dir.Write("tree/one.bin", Bytes{1});
  const std::string inner = h.dir.MkDir("tree/inner");
  h.Start();
  Enter(h, 1, h.dir / "tree");
  Enter(h, 1, inner);
  Activate(h, 0);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "tree"));
  h.Key(ui::FKey(6));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_TRUE(h.Shows("Errors moving items:")) << h.Screen();
  EXPECT_TRUE(h.Shows("tree: cannot copy a directory into itself"));
  EXPECT_TRUE(PathExists(h.dir / "tree/one.bin"));
  EXPECT_FALSE(PathExists(inner + "/tree"));
}

// A copy into the same folder is confirmed first and then refused with an error dialog, the second
// page, leaving the file as it was.
TEST(CopyHost, SameDirectoryCopyAsksFirstThenRefuses) {
  AppHarness h;
  h.dir.Write("a.txt", "a");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "a.txt"));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy a.txt to " + h.dir.Path() + "?")) << h.Screen();
  Yes(h);
  EXPECT_TRUE(h.Shows("Cannot copy items to the same directory")) << h.Screen();
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_EQ(Text(h.dir / "a.txt"), "a");
}

// A move into the same folder is refused before any confirmation, even when the cursor is on ".."
// and nothing is selected.
TEST(CopyHost, SameDirectoryMoveRefusesAtOnceEvenWithNothingSelected) {
  AppHarness h;
  h.dir.Write("a.txt", "a");
  const std::string sub = h.dir.MkDir("sub");
  h.Start();
  // Both panels in sub, whose cursor starts on "..": nothing is selected.
  Enter(h, 0, sub);
  Enter(h, 1, sub);
  h.Key(ui::FKey(6));
  EXPECT_TRUE(h.Shows("Cannot move items to the same directory")) << h.Screen();
  EXPECT_FALSE(h.Shows("Move "));
  EXPECT_EQ(h.PageCount(), 2);
}

// 80 files push f60 below the first screen, so the table scrolls (offset above 1). The copy takes
// the marked files, not the cursor row, and the cursor row, scroll and column offset must come
// back unchanged after the relist.
TEST(CopyHost, SourceKeepsCursorRowAndScrollAndLosesItsMarks) {
  AppHarness h;
  for (int i = 0; i < 80; ++i) h.dir.Write(fmt::format("f{:02}.txt", i), std::to_string(i));
  const std::string dst = h.dir.MkDir("0dst");  // directories list first
  h.Start();
  Enter(h, 1, dst);
  Activate(h, 0);
  Mark(h, {h.dir / "f03.txt", h.dir / "f04.txt"});
  // Far enough down that the table has scrolled, then one step to the side.
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "f60.txt"));
  h.Pump();
  ui::Table& table = *h.Left().GetTable();
  h.Key(ui::KeyEvent::Char(U'l'));
  const int row = table.GetSelectedRow();
  const int offset = table.GetOffset();
  const int column = table.GetColumnOffset();
  ASSERT_GT(offset, 1);
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy 2 items to " + dst + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(table.GetSelectedRow(), row);
  EXPECT_EQ(table.GetOffset(), offset);
  EXPECT_EQ(table.GetColumnOffset(), column);
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "f60.txt");
  EXPECT_EQ(h.Left().SelectedCount(), 0);
  EXPECT_TRUE(h.Right().SelectByID(dst + "/f03.txt"));
  EXPECT_TRUE(h.Right().SelectByID(dst + "/f04.txt"));
  EXPECT_FALSE(PathExists(dst + "/f60.txt"));
}

// The bottom screen row holds the function-key bar; the click lands one column inside the "F5
// Copy" label.
TEST(CopyHost, TheFKeyBarButtonCopiesAsF5Does) {
  HostPair p;
  p.Start();
  auto& h = p.h;
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "c.txt"));
  const int y = h.term.Height() - 1;
  const int x = h.ColumnOf(y, "F5 Copy");
  ASSERT_GE(x, 0);
  h.Click(x + 1, y);
  ASSERT_TRUE(h.Shows("Copy c.txt to " + p.dst + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(Text(p.dst + "/c.txt"), "new c");
}

}  // namespace
}  // namespace tolvane::testing
