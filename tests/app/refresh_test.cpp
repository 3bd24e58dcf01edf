// Ctrl+R and the folder watcher: outside changes show, the cursor stays on its item or its neighbour.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_harness.hpp"
#include "fixtures/trdos_fixtures.hpp"

namespace tolvane::testing {
namespace {

// The cursor is on c.txt, and both c.txt and d.txt are marked. Then a.txt is added, which sorts
// ahead of the other rows, and d.txt is removed.
TEST(Refresh, CtrlRShowsOutsideChangesAndKeepsTheCursorOnItsItem) {
  AppHarness h;
  for (const char* n : {"b.txt", "c.txt", "d.txt"}) h.dir.Write(n, "x");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "c.txt"));
  h.Key(ui::KeyEvent::Char(U' '));  // mark c.txt
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "d.txt"));
  h.Key(ui::KeyEvent::Char(U' '));  // and d.txt
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "c.txt"));
  h.dir.Write("a.txt", "new");
  std::filesystem::remove(h.dir / "d.txt");
  h.Key(ui::KeyEvent::Ctrl('r'));
  // c.txt keeps its mark across the re-read.
  EXPECT_TRUE(h.Left().IsSelected(h.dir / "c.txt"));
  EXPECT_EQ(h.Left().SelectedCount(), 1) << "the mark of the deleted file goes";
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "c.txt") << "the cursor row moved down by one";
  // a.txt is two rows above c.txt, with b.txt between them.
  EXPECT_EQ(h.LeftRowOf(" a.txt") + 2, h.LeftRowOf(" c.txt"));
}

TEST(Refresh, TheCursorOfADeletedItemGoesToItsNeighbour) {
  // Each case gets a fresh harness, so one deletion never carries over into the other case.
  for (const char* gone : {"b.txt", "c.txt"}) {
    AppHarness h;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) h.dir.Write(n, "x");
    h.Start();
    // The cursor is put on the file that is about to be removed outside the app.
    ASSERT_TRUE(h.Left().SelectByID(h.dir / gone));
    std::filesystem::remove(h.dir / gone);
    h.Key(ui::KeyEvent::Ctrl('r'));
    // The row where it was: its successor, or for the last row the one before.
    EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / (std::string(gone) == "b.txt" ? "c.txt" : "b.txt")) << gone;
  }
}

// For a container, Ctrl+R reads the image file again: after disk.trd is rewritten with a second
// file, "two" shows up.
TEST(Refresh, CtrlRReadsAContainerAgainFromItsFile) {
  AppHarness h;
  h.dir.Write("disk.trd", fixtures::MakeTRD({fixtures::CodeFile("one", 1)}));
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "disk.trd"));
  h.Key(ui::Key::Enter);
  ASSERT_EQ(h.Left().GetType(), "trd");
  ASSERT_FALSE(h.Shows("two"));
  h.dir.Write("disk.trd", fixtures::MakeTRD({fixtures::CodeFile("one", 1), fixtures::CodeFile("two", 1)}));
  h.Key(ui::KeyEvent::Ctrl('r'));
  EXPECT_TRUE(h.Shows("two")) << h.Screen();
}

// No key is pressed. Only the folder watcher, reached through pumping, can bring the change to the
// screen.
TEST(Refresh, HostPanelsFollowOutsideChangesWithoutAKey) {
  AppHarness h;
  for (const char* n : {"a.txt", "m.txt"}) h.dir.Write(n, "x");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "m.txt"));
  h.dir.Write("b.txt", "made by another program");
  EXPECT_TRUE(h.PumpUntil([&] { return h.Shows(" b.txt"); })) << h.Screen();
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "m.txt");
  // The count goes from 2 to 3 once b.txt appears.
  EXPECT_TRUE(h.Shows("Files: 3"));
  std::filesystem::remove(h.dir / "a.txt");
  EXPECT_TRUE(h.PumpUntil([&] { return !h.Shows(" a.txt"); }));
  // The cursor stays on m.txt both when a row is added above it and when a row above it is
  // removed.
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "m.txt");
}

TEST(Refresh, WatchesFollowThePanelsAcrossNavigation) {
  AppHarness h;
  h.dir.MkDir("sub");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub"));
  // After Enter, the left panel watches sub, and the right panel still shows and watches the top
  // folder.
  h.Key(ui::Key::Enter);  // left: sub; right: still the top folder
  ASSERT_EQ(h.Left().GetPath(), h.dir / "sub");
  h.dir.Write("sub/inner.txt", "x");
  EXPECT_TRUE(h.PumpUntil([&] { return h.LeftRowOf(" inner.txt") >= 0; })) << "the new folder is watched";
  h.dir.Write("top.txt", "x");
  EXPECT_TRUE(h.PumpUntil([&] { return h.Shows(" top.txt"); })) << "the right panel's folder is still watched";
  // top.txt belongs to the right panel's folder only, so the left panel has no row for it.
  EXPECT_EQ(h.LeftRowOf(" top.txt"), -1);
}

}  // namespace
}  // namespace tolvane::testing
