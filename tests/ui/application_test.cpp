// Application: key routing, the Ctrl+C rule, input capture, focus, mouse capture and the closure queue.
#include "ui/application.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "harness.hpp"
#include "ui/flex.hpp"
#include "ui/pages.hpp"
#include "ui/text_view.hpp"

namespace tolvane::ui {
namespace {

using testing::Harness;

// Records the keys it receives; consumes those it is told to.
class KeySink : public Widget {
 public:
  // Every key is recorded before the widget decides on it, so a test also sees keys it declines.
  // Returning false hands the key back to the application, which is how an unconsumed Ctrl+C
  // reaches the stop rule.
  bool OnKey(const KeyEvent& ev, EventContext&) override {
    keys.push_back(ev);
    return consume;
  }
  std::vector<KeyEvent> keys;
  // This defaults to true, so a sink swallows keys unless a test clears it.
  bool consume = true;
};

TEST(Application, UnhandledCtrlCStopsTheLoop) {
  auto sink = std::make_shared<KeySink>();
  // Declining keys lets Ctrl+C fall through to the application. In ConsumedCtrlCDoesNotStop the
  // widget keeps the same key and the loop runs on.
  sink->consume = false;
  Harness h(10, 2, sink);
  h.app.SetFocus(sink);
  // Ctrl+X is the control case: a declined key other than Ctrl+C must not stop the loop.
  h.Press(KeyEvent::Ctrl('x'));
  EXPECT_FALSE(h.app.Stopped());
  h.Press(KeyEvent::Ctrl('c'));
  EXPECT_TRUE(h.app.Stopped());
  // The count of two shows the order: the focused widget is offered Ctrl+C before the application
  // treats it as a stop.
  EXPECT_EQ(sink->keys.size(), 2u) << "the widget saw Ctrl+C first";
}

TEST(Application, CtrlZSuspendsWhateverHasTheFocusAndRepaints) {
  auto sink = std::make_shared<KeySink>();
  Harness h(10, 2, sink);
  h.app.SetFocus(sink);
  h.Press(KeyEvent::Ctrl('z'));
  EXPECT_EQ(h.term.SuspendCount(), 1);
  // The sink would consume the key, yet it records nothing, because the suspend is expected to be
  // handled before the key reaches any widget.
  EXPECT_TRUE(sink->keys.empty()) << "the key is the terminal's, not the widget's";
  EXPECT_FALSE(h.app.Stopped());
}

TEST(Application, PasteGoesToTheFocusedWidgetOnly) {
  auto sink = std::make_shared<KeySink>();
  Harness h(10, 2, sink);
  h.app.SetFocus(sink);
  // A bracketed paste (ESC [200~ ... ESC [201~) wraps a 'q' and a raw 0x03 byte, and neither may
  // be decoded as a key event.
  h.term.InjectBytes("\x1b[200~q\x03\x1b[201~");
  h.app.RunPending();
  EXPECT_TRUE(sink->keys.empty()) << "pasted bytes are no key commands";
  EXPECT_FALSE(h.app.Stopped()) << "a pasted Ctrl+C does not stop the program";
}

TEST(Application, ConsumedCtrlCDoesNotStop) {
  auto sink = std::make_shared<KeySink>();
  Harness h(10, 2, sink);
  h.app.SetFocus(sink);
  h.Press(KeyEvent::Ctrl('c'));
  EXPECT_FALSE(h.app.Stopped());
}

TEST(Application, CaptureSeesKeysFirstAndCanSwallowReplaceOrExempt) {
  auto sink = std::make_shared<KeySink>();
  sink->consume = false;
  Harness h(10, 2, sink);
  h.app.SetFocus(sink);
  std::vector<std::string> seen;
  // The hook returns an optional. nullopt drops the key, another event substitutes for it, and
  // ev.Replacement() hands Ctrl+C on without quitting.
  h.app.SetInputCapture([&](const KeyEvent& ev) -> std::optional<KeyEvent> {
    seen.push_back(ev.Name());
    if (ev.Is(FKey(10))) return std::nullopt;
    if (ev.IsChar(U'a')) return KeyEvent::Char(U'b');
    if (ev.IsCtrl('c')) return ev.Replacement();  // a dialog is open: hand it on, do not quit
    return ev;
  });
  h.Key(FKey(10));
  h.Type("a");
  h.Press(KeyEvent::Ctrl('c'));
  // seen holds the names as the hook received them, before substitution, so it has "a" even though
  // the sink later gets 'b'.
  EXPECT_EQ(seen, (std::vector<std::string>{"F10", "a", "Ctrl+C"}));
  // F10 was swallowed, so only 'b' and the handed-on Ctrl+C arrive. The sink declines both, yet
  // the loop keeps running.
  ASSERT_EQ(sink->keys.size(), 2u);
  EXPECT_TRUE(sink->keys[0].IsChar(U'b'));
  EXPECT_TRUE(sink->keys[1].IsCtrl('c'));
  EXPECT_FALSE(h.app.Stopped());
}

TEST(Application, KeysFollowTheFocusChainThroughContainerCaptures) {
  auto left = std::make_shared<KeySink>();
  auto right = std::make_shared<KeySink>();
  auto row = std::make_shared<Flex>(Direction::Horizontal);
  row->AddItem(left, 0, 1, true).AddItem(right, 0, 1, false);
  std::vector<std::string> frameSaw;
  // The container's hook lies on the focus chain, so it sees each key whichever child holds the
  // focus.
  row->SetInputCapture([&](const KeyEvent& ev) -> std::optional<KeyEvent> {
    frameSaw.push_back(ev.Name());
    if (ev.Is(Key::Escape)) return std::nullopt;
    return ev;
  });
  Harness h(10, 2, row);
  h.app.SetFocus(row);
  EXPECT_TRUE(left->HasFocus());
  // Escape is dropped by the row's hook and never reaches left, while Down passes through to it.
  h.Key(Key::Escape);
  h.Key(Key::Down);
  h.app.SetFocus(right);
  h.Key(Key::Up);
  EXPECT_EQ(frameSaw, (std::vector<std::string>{"Escape", "Down", "Up"}));
  ASSERT_EQ(left->keys.size(), 1u);
  EXPECT_TRUE(left->keys[0].Is(Key::Down));
  ASSERT_EQ(right->keys.size(), 1u);
  EXPECT_FALSE(left->HasFocus());
}

TEST(Application, FocusAndBlurCallbacks) {
  auto a = std::make_shared<Widget>();
  auto b = std::make_shared<Widget>();
  auto row = std::make_shared<Flex>(Direction::Horizontal);
  row->AddItem(a, 0, 1, true).AddItem(b, 0, 1, false);
  std::vector<std::string> log;
  a->SetFocusFunc([&] { log.push_back("a+"); });
  a->SetBlurFunc([&] { log.push_back("a-"); });
  b->SetFocusFunc([&] { log.push_back("b+"); });
  b->SetBlurFunc([&] { log.push_back("b-"); });
  Harness h(10, 2, row);
  // Focusing the container is expected to pass the focus on to a, which logs "a+".
  h.app.SetFocus(row);  // passes on to a
  h.app.SetFocus(b);
  h.app.SetFocus(b);  // again: no blur of itself
  // On the switch, b's focus callback is expected to fire before a's blur. The repeated focus logs
  // "b+" again but no "b-".
  EXPECT_EQ(log, (std::vector<std::string>{"a+", "b+", "a-", "b+"}));
  EXPECT_EQ(h.app.GetFocus(), b);
}

TEST(Application, ClickFocusesTheWidgetUnderThePointer) {
  auto a = std::make_shared<Widget>();
  auto b = std::make_shared<Widget>();
  auto row = std::make_shared<Flex>(Direction::Horizontal);
  row->AddItem(a, 5, 0, true).AddItem(b, 0, 1, false);
  Harness h(10, 2, row);
  h.app.SetFocus(row);
  // With a added as 5, 0 and b as 0, 1, the test expects x=7 on this 10-column screen to fall on b
  // and x=2 on a.
  h.Click(7, 1);
  EXPECT_TRUE(b->HasFocus());
  h.Click(2, 0);
  EXPECT_TRUE(a->HasFocus());
}

// Records mouse events; captures the mouse on LeftDown like a text area does.
class Dragger : public Widget {
 public:
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override {
    events.push_back(ev.Name());
    // The mouse is captured only on a LeftDown inside its own rectangle, so a press on another
    // widget grabs nothing.
    if (ev.action == MouseAction::LeftDown && InRect(ev.x, ev.y)) ctx.CaptureMouse(Self());
    return true;
  }
  std::vector<std::string> events;
};

TEST(Application, CapturedMouseGetsEventsOutsideUntilRelease) {
  auto d = std::make_shared<Dragger>();
  auto other = std::make_shared<Dragger>();
  auto row = std::make_shared<Flex>(Direction::Horizontal);
  row->AddItem(d, 5, 0, true).AddItem(other, 0, 1, false);
  Harness h(10, 2, row);
  // The press at 1,0 lies in d and captures the mouse. The move at 8,1 and the release at 9,1 lie
  // over other but still go to d.
  h.term.InjectMouse(1, 0, MouseAction::LeftDown, MouseButton::Left);
  h.term.InjectMouse(8, 1, MouseAction::Move, MouseButton::Left);
  h.term.InjectMouse(9, 1, MouseAction::LeftUp, MouseButton::Left);
  // This move comes after the release and carries no button, so it reaches other, the widget under
  // the pointer.
  h.term.InjectMouse(9, 1, MouseAction::Move);
  h.app.RunPending();
  EXPECT_EQ(d->events, (std::vector<std::string>{"LeftDown+left 1,0", "Move+left 8,1", "LeftUp+left 9,1"}));
  EXPECT_EQ(other->events, (std::vector<std::string>{"Move 9,1"}));
}

TEST(Application, DoubleClickByVirtualTime) {
  auto d = std::make_shared<Dragger>();
  Harness h(10, 2, d);
  h.term.InjectDoubleClick(3, 1);
  h.app.RunPending();
  // After 1000 ms of virtual time a new click starts fresh. The following 600 ms gap is expected
  // to be too long to pair, so both later clicks stay single LeftClick events.
  h.term.Advance(std::chrono::milliseconds(1000));
  h.term.InjectClick(3, 1);
  h.term.Advance(std::chrono::milliseconds(600));
  h.term.InjectClick(3, 1);
  h.app.RunPending();
  std::vector<std::string> clicks;
  for (const auto& e : d->events) {
    if (e.find("Click") != std::string::npos) clicks.push_back(e);
  }
  EXPECT_EQ(clicks, (std::vector<std::string>{"LeftClick 3,1", "LeftDoubleClick 3,1", "LeftClick 3,1",
                                              "LeftClick 3,1"}));
}

TEST(Application, QueueUpdateRunsClosuresOnTheLoopThread) {
  auto view = std::make_shared<TextView>();
  Harness h(12, 1, view);
  std::thread::id ran;
  // QueueUpdate is called from a second thread, and the test expects the closure to run on the
  // loop thread instead.
  std::thread t([&] {
    h.app.QueueUpdate([&] {
      ran = std::this_thread::get_id();
      view->SetText("queued");
    });
  });
  t.join();
  EXPECT_TRUE(h.app.Step(1000));
  EXPECT_EQ(ran, std::this_thread::get_id());
  // The row is padded with spaces to the 12-column width, and it shows that the closure's text was
  // drawn.
  EXPECT_EQ(h.term.RowText(0), "queued      ");
}

TEST(Application, QueueUpdateDrawBlocksUntilRunAndDrawn) {
  auto view = std::make_shared<TextView>();
  VirtualTerminal term(20, 1);
  Application app;
  app.SetRoot(view);
  std::atomic<int> counter{0};
  std::vector<std::string> screens;
  std::thread batch;
  std::thread loop([&] { ASSERT_TRUE(app.Run(term)); });
  // The batch thread updates the screen three times and reads it back after
  // each call returns: the redraw must have happened by then.
  batch = std::thread([&] {
    for (int i = 1; i <= 3; ++i) {
      // QueueUpdateDraw returns true only after the closure ran and the frame was drawn.
      ASSERT_TRUE(app.QueueUpdateDraw([&, i] {
        counter = i;
        view->SetText("step " + std::to_string(i));
      }));
      // The screen is read right after the call returns, so a redraw that lagged would show the
      // previous step's text.
      screens.push_back(term.RowText(0));
    }
    // Stop goes through the queue, so it runs on the loop thread after the three updates.
    app.QueueUpdate([&] { app.Stop(); });
  });
  batch.join();
  loop.join();
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(screens, (std::vector<std::string>{"step 1              ", "step 2              ",
                                               "step 3              "}));
  EXPECT_FALSE(term.Started()) << "Run gives the terminal back";
  // Once Run has returned, QueueUpdateDraw is expected to return false instead of waiting on a
  // loop that no longer runs.
  EXPECT_FALSE(app.QueueUpdateDraw([] {})) << "after the loop ended nothing blocks";
}

TEST(Application, QueueUpdateDrawOnTheUiThreadRunsAtOnce) {
  auto view = std::make_shared<TextView>();
  Harness h(8, 1, view);
  // Called from the harness's own thread, the closure runs and draws before the call returns.
  EXPECT_TRUE(h.app.QueueUpdateDraw([&] { view->SetText("now"); }));
  EXPECT_EQ(h.term.RowText(0), "now     ");
}

TEST(Application, StopFromAnotherThreadWakesTheLoop) {
  VirtualTerminal term(4, 1);
  Application app;
  app.SetRoot(std::make_shared<Widget>());
  std::thread loop([&] { ASSERT_TRUE(app.Run(term)); });
  while (!term.Started()) std::this_thread::yield();
  app.Stop();
  loop.join();  // would hang if poll() were not woken
  EXPECT_TRUE(app.Stopped());
}

TEST(Application, StopBeforeRunStillEndsIt) {
  // Quit's timer thread may call Stop while Run is still starting up.
  VirtualTerminal term(4, 1);
  Application app;
  app.SetRoot(std::make_shared<Widget>());
  // Stop comes before Run, and Run must still see it once it has started.
  app.Stop();
  auto run = std::async(std::launch::async, [&] { return app.Run(term).has_value(); });
  const bool ended = run.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (!ended) app.Stop();  // unblock the loop so the test can fail instead of hanging
  EXPECT_TRUE(ended) << "a Stop before Run was lost";
  // Run is expected to return a value, not an error, even when it was stopped before it began.
  EXPECT_TRUE(run.get());
}

TEST(Application, HangupEndsTheLoop) {
  VirtualTerminal term(4, 1);
  Application app;
  app.SetRoot(std::make_shared<Widget>());
  std::thread loop([&] { ASSERT_TRUE(app.Run(term)); });
  while (!term.Started()) std::this_thread::yield();
  term.Hangup();
  loop.join();  // would spin forever on a dead terminal otherwise
  EXPECT_TRUE(app.Stopped());
}

TEST(Application, ResizeRelaysOut) {
  auto view = std::make_shared<TextView>();
  view->SetText("abcdef");
  Harness h(3, 2, view);
  // At 3 columns the six letters wrap onto two rows. After resizing to 6x1 they fit on one row
  // once pending work runs.
  EXPECT_EQ(h.term.ScreenText(), "abc\ndef");
  h.term.Resize(6, 1);
  h.app.RunPending();
  EXPECT_EQ(h.term.ScreenText(), "abcdef");
}

TEST(Application, RedrawsOnlyChangedRowsAreCounted) {
  auto view = std::make_shared<TextView>();
  view->SetText("a\nb\nc");
  Harness h(3, 3, view);
  view->SetText("a\nX\nc");
  h.app.Draw();
  // Only the middle row differs from the previous frame, so the count of dirty rows is 1 and not
  // 3.
  EXPECT_EQ(h.term.LastDirtyRows(), 1);
}

}  // namespace
}  // namespace tolvane::ui
