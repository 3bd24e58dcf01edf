// Group marks: "+" and "-" with a shell pattern, "*" inverts, and the marked size in the status line.
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "ui/form.hpp"

namespace tolvane::testing {
namespace {

// Three files of 1000, 1500 and 10 bytes, plus a directory whose name also ends in ".tap", so a
// matching pattern must still skip it.
struct GroupMarks : ::testing::Test {
  AppHarness h;
  void SetUp() override {
    // The upper-case extension checks that pattern matching ignores case.
    h.dir.Write("a.TAP", std::string(1000, 'a'));
    h.dir.Write("b.tap", std::string(1500, 'b'));
    h.dir.Write("c.trd", std::string(10, 'c'));
    h.dir.MkDir("games.tap");  // a directory: never marked by a pattern
    // Start runs after the writes so the left panel lists all four entries.
    h.Start();
  }
  // Answers the pattern dialog opened by `key`: the field is cleared, the pattern typed, Enter pressed.
  void withPattern(char32_t key, const std::string& pattern) {
    // The key must open the pattern dialog as a second page before anything is typed into it.
    h.Key(ui::KeyEvent::Char(key));
    ASSERT_EQ(h.PageCount(), 2);
    // Twenty Backspaces clear whatever the field already holds, as long as that is no longer than
    // 20 characters.
    for (int i = 0; i < 20; ++i) h.Key(ui::Key::Backspace);
    h.Text(pattern);
    h.Key(ui::Key::Enter);
    ASSERT_EQ(h.PageCount(), 1) << "Enter in the pattern field submits the dialog";
  }
  // Marks are keyed by the full host path, not by the bare name.
  bool marked(const std::string& name) { return h.Left().IsSelected(h.dir / name); }
};

TEST_F(GroupMarks, PlusMarksMatchingFilesCaseIgnoredButNoDirectories) {
  withPattern(U'+', "*.tap");
  EXPECT_TRUE(marked("a.TAP"));
  EXPECT_TRUE(marked("b.tap"));
  EXPECT_FALSE(marked("c.trd"));
  EXPECT_FALSE(marked("games.tap"));
  // 1000 + 1500 = 2500 bytes, and 2500 / 1024 ≈ 2.44 is shown as 2.4Kb.
  EXPECT_TRUE(h.Shows("Selected: 2 (2.4Kb)")) << h.Screen();
}

TEST_F(GroupMarks, MinusUnmarksAndStarInverts) {
  withPattern(U'+', "*");
  EXPECT_EQ(h.Left().SelectedCount(), 3);
  // "?" stands for exactly one character, so it unmarks a.TAP and b.tap and leaves only c.trd
  // marked.
  withPattern(U'-', "?.tap");
  EXPECT_EQ(h.Left().SelectedCount(), 1);
  EXPECT_TRUE(marked("c.trd"));
  // Inverting flips the marks of files only; the directory stays unmarked.
  h.Key(ui::KeyEvent::Char(U'*'));
  EXPECT_TRUE(marked("a.TAP"));
  EXPECT_TRUE(marked("b.tap"));
  EXPECT_FALSE(marked("c.trd"));
  EXPECT_FALSE(marked("games.tap"));
  EXPECT_TRUE(h.Shows("Selected: 2 (2.4Kb)"));
}

TEST_F(GroupMarks, EscapeCancelsAndNoMatchMarksNothing) {
  h.Key(ui::KeyEvent::Char(U'+'));
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.Left().SelectedCount(), 0);
  withPattern(U'+', "*.scl");
  EXPECT_EQ(h.Left().SelectedCount(), 0);
  // When nothing is marked, the status line drops its selection part altogether.
  EXPECT_FALSE(h.Shows("Selected:"));
}

TEST_F(GroupMarks, SpaceMarkAddsItsSizeAndADirectoryAddsNothing) {
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "b.tap"));
  h.Key(ui::KeyEvent::Char(U' '));
  EXPECT_TRUE(h.Shows("Selected: 1 (1.5Kb)"));
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "games.tap"));
  h.Key(ui::KeyEvent::Char(U' '));
  // The directory raises the count to 2, but the size stays at b.tap's 1500 bytes.
  EXPECT_TRUE(h.Shows("Selected: 2 (1.5Kb)"));
}

}  // namespace
}  // namespace tolvane::testing
