// The batch runner: progress box, swallowed input, abort, queued closures first, no page left behind.
#include <gtest/gtest.h>

#include <atomic>

#include "app_harness.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

// A task that reports `items` and then runs until released or asked to stop.
struct HeldTask {
  std::atomic<bool> release{false};
  std::atomic<bool> sawStop{false};
  std::atomic<bool> ended{false};

  BatchTask task(std::size_t items, std::uint64_t bytes) {
    return [this, items, bytes](ProgressSink& sink) {
      sink.started(items, bytes);
      while (!release) {
        if (sink.cancelled()) {
          sawStop = true;
          break;
        }
        std::this_thread::sleep_for(1ms);
      }
      ended = true;
    };
  }
};

TEST(BatchTask, ShowsTheBoxAtOnceAndClosesWhenTheTaskEnds) {
  AppHarness h;
  h.Start();
  HeldTask t;
  h.app->RunBatchTask("Copying files", t.task(0, 0));
  ASSERT_TRUE(h.PumpUntil([&] {
    h.Pump();
    return h.Shows("0 of 0 files");
  }));
  EXPECT_TRUE(h.Shows(" Progress "));
  EXPECT_TRUE(h.Shows("Copying files"));
  EXPECT_TRUE(h.Shows("[ Abort ]"));
  t.release = true;
  ASSERT_TRUE(h.PumpUntil([&] { return h.PageCount() == 1; }));
  EXPECT_FALSE(t.sawStop);
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
}

TEST(BatchTask, SwallowsOtherKeysAndClicksWhileRunning) {
  AppHarness h;
  h.dir.MkDir("d");
  h.Start();
  HeldTask t;
  h.app->RunBatchTask("Copying files", t.task(1, 0));
  h.Pump();
  h.Key(ui::KeyEvent::Ctrl('c'));
  h.Key(ui::FKey(10));
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Down);
  h.Click(70, h.RowOf(" d"));
  EXPECT_FALSE(h.PumpUntil([&] { return h.app->Application->Stopped(); }, 300ms));
  EXPECT_EQ(h.app->currentSlotIdx, 0);
  EXPECT_EQ(h.Left().GetTable()->GetSelectedRow(), 1);
  EXPECT_FALSE(t.sawStop);
  t.release = true;
  ASSERT_TRUE(h.PumpUntil([&] { return h.PageCount() == 1; }));
  EXPECT_FALSE(h.app->Application->Stopped());
}

// Escape, Enter on the focused button and a click on it all ask the task to stop;
// the box says so until the task has ended.
TEST(BatchTask, EscapeEnterOrAClickOnAbortStopsTheTask) {
  for (const char* how : {"escape", "enter", "click"}) {
    SCOPED_TRACE(how);
    AppHarness h;
    h.term.Resize(80, 24);
    h.Start();
    HeldTask t;
    std::atomic<bool> finish{false};
    h.app->RunBatchTask("Copying files", [&](ProgressSink& sink) {
      t.task(3, 0)(sink);
      while (!finish) std::this_thread::sleep_for(1ms);  // the current item is still going
    });
    ASSERT_TRUE(h.PumpUntil([&] {
      h.Pump();
      return h.Shows("[ Abort ]");
    }));
    if (std::string_view(how) == "escape") {
      h.Key(ui::Key::Escape);
    } else if (std::string_view(how) == "enter") {
      h.Key(ui::Key::Enter);
    } else {
      const int row = h.RowOf("[ Abort ]");
      h.Click(h.ColumnOf(row, "[ Abort ]") + 4, row);
    }
    ASSERT_TRUE(h.PumpUntil([&] { return t.sawStop.load(); }));
    EXPECT_TRUE(h.Shows("Stopping...")) << h.Screen();
    EXPECT_FALSE(h.Shows("[ Abort ]"));
    finish = true;
    ASSERT_TRUE(h.PumpUntil([&] { return h.PageCount() == 1; }));
  }
}

// When the App goes (the program was told to end) a running task is asked to stop
// rather than waited for to its end.
TEST(BatchTask, AnEndingAppStopsARunningTask) {
  AppHarness h;
  h.Start();
  HeldTask t;
  h.app->RunBatchTask("Copying files", t.task(5, 0));
  h.Pump();
  h.app->Application->Detach();
  h.app.reset();
  EXPECT_TRUE(t.ended);
  EXPECT_TRUE(t.sawStop);
}

TEST(BatchTask, ErrorDialogQueuedByTheTaskOutlivesTheBox) {
  AppHarness h;
  h.Start();
  App* app = h.app.get();
  h.app->RunBatchTask("Copying files", [app](ProgressSink& sink) {
    sink.started(1, 0);
    sink.advanced(1, 0);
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
