// Quick search in a panel: typing jumps to names, Ctrl+S finds the next one, any other key ends it.
#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "fixtures/trdos_fixtures.hpp"

namespace tolvane::testing {
namespace {

// Reads the footer's text, so a case can check that the "Search:" prompt has left the footer once
// the search ends.
std::string footerOf(Panel& p) { return p.GetFooter()->GetText(); }

// The five names are chosen so that "b" matches two names that differ only in case (Beta.tap,
// beta2.tap), "j" matches jump.bin and "g" matches gamma.txt.
struct QuickSearch : ::testing::Test {
  AppHarness h;
  void SetUp() override {
    for (const char* n : {"alpha.txt", "Beta.tap", "beta2.tap", "gamma.txt", "jump.bin"}) h.dir.Write(n, "x");
    h.Start();
  }
  std::string current() { return h.Left().GetCurrentRowID(); }
};

TEST_F(QuickSearch, TypingMovesToTheFirstNameWithThatStartCaseIgnored) {
  h.Key(ui::KeyEvent::Ctrl('s'));
  ASSERT_TRUE(h.Left().QuickSearchActive());
  EXPECT_TRUE(h.Shows("Search: "));
  // "b" lands on Beta.tap, the first of the two rows starting with b or B.
  h.Text("b");
  EXPECT_EQ(current(), h.dir / "Beta.tap");
  // Matching ignores case, so "bET" still fits Beta.tap, while the prompt keeps the letters as
  // typed.
  h.Text("ET");
  EXPECT_EQ(current(), h.dir / "Beta.tap");
  EXPECT_TRUE(h.Shows("Search: bET"));
  h.Text("a2");
  EXPECT_EQ(current(), h.dir / "beta2.tap");
  h.Text("x");  // nothing starts with "beta2x": the letter is not taken
  EXPECT_EQ(h.Left().QuickSearchText(), "bETa2");
  EXPECT_EQ(current(), h.dir / "beta2.tap");
  // Backspace drops the last accepted letter, "2", because the refused "x" never joined the text.
  h.Key(ui::Key::Backspace);
  EXPECT_EQ(h.Left().QuickSearchText(), "bETa");
}

// With the search open, Ctrl+S moves on to the next match; since only two names start with "b",
// the second press wraps back to Beta.tap.
TEST_F(QuickSearch, CtrlSAgainFindsTheNextMatchAndWraps) {
  h.Key(ui::KeyEvent::Char(U's', ui::Mod::Alt));  // Alt+S opens it too
  h.Text("b");
  ASSERT_EQ(current(), h.dir / "Beta.tap");
  h.Key(ui::KeyEvent::Ctrl('s'));
  EXPECT_EQ(current(), h.dir / "beta2.tap");
  h.Key(ui::KeyEvent::Ctrl('s'));
  EXPECT_EQ(current(), h.dir / "Beta.tap");
}

TEST_F(QuickSearch, ViKeysAreTextWhileSearching) {
  h.Key(ui::KeyEvent::Ctrl('s'));
  // "j" goes into the search text and lands on jump.bin, and the search stays open.
  h.Text("j");
  EXPECT_EQ(current(), h.dir / "jump.bin");
  EXPECT_TRUE(h.Left().QuickSearchActive());
}

TEST_F(QuickSearch, EscapeEnterAndNavigationKeysEndIt) {
  struct Case {
    ui::KeyEvent key;
    std::string wantRow;  // where the cursor is afterwards
  } cases[] = {
      {ui::KeyEvent{ui::Key::Escape}, "Beta.tap"},
      {ui::KeyEvent{ui::Key::Enter}, "Beta.tap"},  // ends the search without opening anything
      {ui::KeyEvent{ui::Key::Down}, "beta2.tap"},  // ends it and moves
      {ui::KeyEvent{ui::Key::End}, "jump.bin"},
  };
  for (const auto& c : cases) {
    (void)h.Left().Refresh();
    // Each case reopens the search, because the previous case ended it. "be" puts the cursor on
    // Beta.tap, so Escape and Enter leave it there, Down moves one row to beta2.tap, and End goes
    // to the last row, jump.bin.
    h.Key(ui::KeyEvent::Ctrl('s'));
    h.Text("be");
    h.Key(c.key);
    EXPECT_FALSE(h.Left().QuickSearchActive()) << c.key.Name();
    EXPECT_EQ(current(), h.dir / c.wantRow) << c.key.Name();
    EXPECT_EQ(footerOf(h.Left()).find("Search:"), std::string::npos) << c.key.Name();
    // A single page shows that Enter opened nothing over the panel.
    EXPECT_EQ(h.PageCount(), 1);
  }
}

TEST_F(QuickSearch, TabToTheOtherPanelEndsIt) {
  h.Key(ui::KeyEvent::Ctrl('s'));
  h.Text("g");
  // Tab ends the search in the left panel, leaves its cursor on gamma.txt, and moves the focus to
  // slot 1.
  h.Key(ui::Key::Tab);
  EXPECT_FALSE(h.Left().QuickSearchActive());
  EXPECT_EQ(current(), h.dir / "gamma.txt");
  EXPECT_EQ(h.app->currentSlotIdx, 1);
}

TEST(QuickSearchInContainer, FindsTRDOSNames) {
  AppHarness h;
  h.dir.Write("disk.trd", fixtures::MakeTRD({fixtures::CodeFile("first", 1), fixtures::CodeFile("second", 1),
                                             fixtures::CodeFile("sprites", 1)}));
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "disk.trd"));
  h.Key(ui::Key::Enter);
  ASSERT_EQ(h.Left().GetType(), "trd");
  h.Key(ui::KeyEvent::Ctrl('s'));
  // Upper-case "SP" finds the lower-case name "sprites" inside the TR-DOS listing.
  h.Text("SP");
  EXPECT_NE(h.Left().GetTable()->GetSelectedRow(), 1);
  auto items = h.Left().GetSelectedItems();
  ASSERT_EQ(items.size(), 1u);
  // rfind with position 0 only checks for a prefix, so the item's text must start with "sprites".
  EXPECT_EQ(items[0]->String().rfind("sprites", 0), 0u) << items[0]->String();
}

}  // namespace
}  // namespace tolvane::testing
