// The batch runner: progress box, swallowed input, queued closures first, no page left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app_harness.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(BatchTask, TotalZeroShowsZeroOfZeroAndCloses) {
  AppHarness h;
  h.Start();
  std::atomic<bool> release{false};
  h.app->RunBatchTask("Copying files", 0, [&](const std::function<void(int)>&) {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  h.Pump();
  EXPECT_TRUE(h.Shows(" Progress "));
  EXPECT_TRUE(h.Shows("Copying files"));
  EXPECT_TRUE(h.Shows("0 of 0"));
  release = true;
  ASSERT_TRUE(h.PumpUntil([&] { return h.PageCount() == 1; }));
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
}

TEST(BatchTask, ProgressIsShownBeforeTheTaskGoesOn) {
  AppHarness h;
  h.Start();
  std::mutex mu;
  std::condition_variable cv;
  int step = 0;  // the test lets the task go one item at a time
  std::atomic<int> shownAt{-1};
  h.app->RunBatchTask("Moving files", 3, [&](const std::function<void(int)>& progress) {
    for (int i = 1; i <= 3; ++i) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return step >= i; });
      lock.unlock();
      progress(i);  // blocks until drawn
      shownAt = i;
    }
  });
  h.Pump();
  EXPECT_TRUE(h.Shows("0 of 3"));
  for (int i = 1; i <= 3; ++i) {
    {
      std::lock_guard lock(mu);
      step = i;
    }
    cv.notify_all();
    ASSERT_TRUE(h.PumpUntil([&] { return shownAt.load() == i; }));
    h.Pump();
    if (i < 3) {
      EXPECT_TRUE(h.Shows(fmt::format("{} of 3", i))) << h.Screen();
    }
  }
  ASSERT_TRUE(h.PumpUntil([&] { return h.PageCount() == 1; }));
}

TEST(BatchTask, SwallowsKeysAndClicksWhileRunning) {
  AppHarness h;
  h.dir.MkDir("d");
  h.Start();
  std::atomic<bool> release{false};
  h.app->RunBatchTask("Copying files", 1, [&](const std::function<void(int)>& progress) {
    while (!release) std::this_thread::sleep_for(1ms);
    progress(1);
  });
  h.Pump();
  h.Key(ui::KeyEvent::Ctrl('c'));
  h.Key(ui::FKey(10));
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Down);
  h.Click(70, h.RowOf(" d"));
  EXPECT_FALSE(h.PumpUntil([&] { return h.app->Application->Stopped(); }, 300ms));
  EXPECT_EQ(h.app->currentSlotIdx, 0);
  EXPECT_EQ(h.Left().GetTable()->GetSelectedRow(), 1);
  release = true;
  ASSERT_TRUE(h.PumpUntil([&] { return h.PageCount() == 1; }));
  EXPECT_FALSE(h.app->Application->Stopped());
}

TEST(BatchTask, ErrorDialogQueuedByTheTaskOutlivesTheBox) {
  AppHarness h;
  h.Start();
  App* app = h.app.get();
  h.app->RunBatchTask("Copying files", 1, [app](const std::function<void(int)>& progress) {
    progress(1);
    app->Application->QueueUpdateDraw([app] { app->ShowErrorModal("Copy failed: disk full"); });
  });
  ASSERT_TRUE(h.PumpUntil([&] {
    h.Pump();
    // The error box covers the progress box, so count pages rather than look.
    return h.Shows("Copy failed: disk full") && h.PageCount() == 2;
  }));
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_TRUE(h.Shows("Copy failed: disk full"));
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
}

}  // namespace
}  // namespace tolvane::testing
