// Putting panels on places: Ctrl+U swaps, Alt+I follows, the drive menu's folders and "Go to...".
#include <gtest/gtest.h>

#include <cstdlib>

#include "app_harness.hpp"
#include "fixtures/trdos_fixtures.hpp"

namespace tolvane::testing {
namespace {

TEST(PanelPlaces, CtrlUSwapsPanelsKeepingMarksAndTheActiveSide) {
  AppHarness h;
  h.dir.MkDir("sub");
  h.dir.Write("sub/x.txt", "x");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub"));
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub/x.txt"));
  h.Key(ui::KeyEvent::Char(U' '));
  h.Key(ui::KeyEvent::Ctrl('u'));
  EXPECT_EQ(h.Left().GetPath(), h.dir.Path());
  EXPECT_EQ(h.Right().GetPath(), h.dir / "sub");
  EXPECT_TRUE(h.Right().IsSelected(h.dir / "sub/x.txt"));
  EXPECT_EQ(h.app->currentSlotIdx, 0);
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
  // The swapped panels still act as their new slots: Enter navigates within the left slot.
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub"));
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.Left().GetPath(), h.dir / "sub");
  EXPECT_EQ(h.Right().GetPath(), h.dir / "sub");
}

TEST(PanelPlaces, AltIPutsTheOtherPanelOnThisFolder) {
  AppHarness h;
  h.dir.MkDir("sub");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub"));
  h.Key(ui::Key::Enter);
  h.Key(ui::KeyEvent::Char(U'i', ui::Mod::Alt));
  EXPECT_EQ(h.Right().GetPath(), h.dir / "sub");
  EXPECT_NE(h.Right().GetSource(), h.Left().GetSource()) << "a host folder gets a source of its own";
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
}

TEST(PanelPlaces, DriveMenuOffersRootHomeTheOtherFolderAndGoTo) {
  AppHarness h;
  h.dir.MkDir("home");
  h.dir.MkDir("other");
  ::setenv("HOME", (h.dir / "home").c_str(), 1);
  h.Start();
  ASSERT_TRUE(h.Right().SelectByID(h.dir / "other"));
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);  // the right panel shows other/
  h.Key(ui::Key::Tab);
  h.Key(ui::FKey(1), ui::Mod::Alt);
  ASSERT_TRUE(h.Shows(" Drives "));
  const int root = h.RowOf("│/ ");
  ASSERT_GE(root, 0) << h.Screen();
  EXPECT_NE(h.term.RowText(root + 1).find("│" + h.dir / "home"), std::string::npos) << h.Screen();
  EXPECT_NE(h.term.RowText(root + 2).find("│" + h.dir / "other"), std::string::npos);
  EXPECT_NE(h.term.RowText(root + 3).find("│Go to..."), std::string::npos);
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.Left().GetPath(), h.dir / "other");
  h.Key(ui::FKey(1), ui::Mod::Alt);
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.Left().GetPath(), h.dir / "home");
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
}

TEST(PanelPlaces, GoToOpensAFolderOrAContainerAndReportsABadPath) {
  AppHarness h;
  h.dir.MkDir("tapes");
  h.dir.Write("tapes/games.trd", fixtures::MakeTRD({fixtures::CodeFile("elite", 1)}));
  h.Start();
  auto goTo = [&](const std::string& path) {
    h.Key(ui::FKey(1), ui::Mod::Alt);
    h.Key(ui::Key::End);  // "Go to..." is the last entry
    h.Key(ui::Key::Enter);
    ASSERT_TRUE(h.Shows("Go to"));
    h.Text(path);
    h.Key(ui::Key::Enter);
  };
  goTo("tapes/games.trd");  // relative to the panel's folder
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.Left().GetType(), "trd");
  EXPECT_TRUE(h.Shows("elite"));
  h.Key(ui::Key::Home);
  h.Key(ui::Key::Enter);  // ".." leads to the folder holding the image
  EXPECT_EQ(h.Left().GetPath(), h.dir / "tapes");
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "tapes/games.trd");

  goTo(h.dir / "missing");
  EXPECT_TRUE(h.Shows("missing: No such file or")) << h.Screen();  // the message wraps
  h.Key(ui::Key::Enter);   // OK: back to the form
  h.Key(ui::Key::Escape);  // and out of it
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.Left().GetPath(), h.dir / "tapes");
}

}  // namespace
}  // namespace tolvane::testing
