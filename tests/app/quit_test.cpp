// Quitting: F10 after a short delay, Ctrl+C at once, neither while a dialog is open.
#include <gtest/gtest.h>

#include "app_harness.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

// F10 does not stop the loop at once; the loop stops only after pumping, at least 150 ms after the
// key.
TEST(Quit, F10StopsTheLoopAfterTheDelay) {
  AppHarness h;
  h.Start();
  auto start = std::chrono::steady_clock::now();
  h.Key(ui::FKey(10));
  EXPECT_FALSE(h.app->Application->Stopped());
  ASSERT_TRUE(h.PumpUntil([&] { return h.app->Application->Stopped(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST(Quit, CtrlCWithNoDialogStopsAtOnce) {
  AppHarness h;
  h.Start();
  // With no dialog open, Ctrl+C stops the application inside Key itself, with no pumping needed.
  h.Key(ui::KeyEvent::Ctrl('c'));
  EXPECT_TRUE(h.app->Application->Stopped());
}

TEST(Quit, CtrlCAndF10DoNothingWhileADialogIsOpen) {
  AppHarness h;
  h.Start();
  h.app->ShowErrorModal("boom");
  h.Pump();
  h.Key(ui::KeyEvent::Ctrl('c'));
  h.Key(ui::FKey(10));
  // The 400 ms limit running out shows that neither key stopped the loop while the error modal was
  // up; the modal is still on screen afterwards.
  EXPECT_FALSE(h.PumpUntil([&] { return h.app->Application->Stopped(); }, 400ms));
  EXPECT_TRUE(h.Shows("boom"));
}

TEST(Quit, CtrlCAndF10DoNothingWhileTheHelpIsOpen) {
  AppHarness h;
  h.Start();
  h.Key(ui::FKey(1));
  // F1 opens the help page, and Ctrl+C is then ignored just as it is under a dialog.
  ASSERT_TRUE(h.app->Pages->HasPage("help"));
  h.Key(ui::KeyEvent::Ctrl('c'));
  EXPECT_FALSE(h.app->Application->Stopped());
  // F10 closes the help rather than quitting.
  h.Key(ui::FKey(10));
  EXPECT_FALSE(h.app->Pages->HasPage("help"));
  EXPECT_FALSE(h.PumpUntil([&] { return h.app->Application->Stopped(); }, 400ms));
}

}  // namespace
}  // namespace tolvane::testing
