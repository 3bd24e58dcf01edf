// The File menu and the drive menu: opening, closing, choosing, and where the focus goes.
#include <gtest/gtest.h>

#include "app_harness.hpp"

namespace tolvane::testing {
namespace {

TEST(DriveMenu, AltF2ThenEscapeLeavesTheRightPanelActive) {
  AppHarness h;
  h.Start();
  ASSERT_EQ(h.app->currentSlotIdx, 0);
  h.Key(ui::FKey(2), ui::Mod::Alt);
  ASSERT_TRUE(h.Shows(" Drives "));
  EXPECT_EQ(h.app->driveMenuSlot, h.app->slots[1].get());
  h.Key(ui::Key::Escape);
  EXPECT_FALSE(h.Shows(" Drives "));
  EXPECT_EQ(h.app->driveMenuSlot, nullptr);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.app->currentSlotIdx, 1);
  EXPECT_TRUE(h.Right().GetTable()->HasFocus());
}

}  // namespace
}  // namespace tolvane::testing
