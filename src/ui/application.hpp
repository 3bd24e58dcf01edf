// Application: the event loop: input, focus, mouse dispatch, queued closures and drawing.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "ui/canvas.hpp"
#include "ui/click_tracker.hpp"
#include "ui/event.hpp"
#include "ui/event_context.hpp"
#include "ui/terminal.hpp"
#include "ui/widget.hpp"

namespace tolvane::ui {

/// Runs one screen: waits with poll() on the terminal's input and on a
/// wake-up descriptor, so closures queued from other threads run at once.
///
/// Each key goes first to the input capture (which may replace or swallow
/// it), then down the focus chain from the root. A Ctrl+C that nobody
/// consumed stops the loop, unless the capture marked it `replaced`.
/// Mouse events go to the root (Pages: top page first); a widget that
/// captured the mouse gets them all until the left button is released.
/// The screen is redrawn after every event and every batch of closures.
///
/// Everything except Stop, QueueUpdate and QueueUpdateDraw must be called on
/// the UI thread (the thread that runs Run or Step).
class Application : public EventContext {
 public:
  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /// The widget that fills the screen. A Pages root learns this application.
  Application& SetRoot(std::shared_ptr<Widget> root);
  [[nodiscard]] const std::shared_ptr<Widget>& GetRoot() const { return root_; }
  /// Sees every key first; returns the key to pass on or nullopt to swallow it.
  Application& SetInputCapture(Widget::KeyCapture f);
  /// Sees every mouse event first (after click detection).
  Application& SetMouseCapture(Widget::MouseCapture f);
  Application& EnableMouse(bool on);
  /// Interval for double clicks (default 500 ms).
  Application& SetDoubleClickInterval(std::chrono::milliseconds d);

  // --- EventContext ---
  void SetFocus(std::shared_ptr<Widget> w) override;
  [[nodiscard]] std::shared_ptr<Widget> GetFocus() const override;
  void CaptureMouse(std::shared_ptr<Widget> w) override;

  /// Runs until Stop: Start, loop, Finish. An error comes from starting the terminal.
  Status Run(Terminal& terminal);
  /// Asks the loop to end; any thread. Sticky: a Stop that comes before or
  /// while Run starts still ends it, and an application runs only once.
  void Stop();
  [[nodiscard]] bool Stopped() const { return stopped_.load(); }

  /// Queues `fn` to run on the UI thread; any thread. Wakes the loop.
  void QueueUpdate(std::function<void()> fn);
  /// Queues `fn` and blocks until the UI thread has run it and redrawn.
  /// Returns false when the loop ended before it could run. Called on the
  /// UI thread it runs `fn` and draws at once.
  bool QueueUpdateDraw(std::function<void()> fn);

  // --- step-by-step driving (tests, or an embedding loop) ---
  /// Starts the terminal and binds the application to it.
  Status Attach(Terminal& terminal);
  /// One round: waits up to `timeoutMs` (0: not at all, -1: forever) for
  /// input or a wake-up, handles all events and queued closures, redraws.
  /// Returns false once stopped.
  bool Step(int timeoutMs = 0);
  /// Steps without waiting until nothing is left to do.
  void RunPending();
  /// Gives the terminal back; queued QueueUpdateDraw callers are released.
  void Detach();

  /// Handles one event as if the terminal had sent it (UI thread).
  void HandleEvent(const Event& ev);
  /// Draws again once `delay` has passed, without an event (a picture that
  /// blinks asks again on every draw); the earliest request wins.
  void RedrawAfter(std::chrono::milliseconds delay);
  /// Lays out and draws the root into the canvas and flushes it now.
  void Draw();
  [[nodiscard]] const Canvas& GetCanvas() const { return canvas_; }

 private:
  struct Queued {
    std::function<void()> fn;
    std::shared_ptr<std::promise<bool>> done;  // set after the redraw for QueueUpdateDraw
  };
  void HandleKey(const KeyEvent& ev);
  void HandleMouse(const MouseEvent& ev);
  bool RunQueued();
  bool StepOnce(int timeoutMs);
  void Wake();
  void ReleaseWaiters();

  std::shared_ptr<Widget> root_;
  std::weak_ptr<Widget> focused_;
  std::weak_ptr<Widget> mouseCapture_;
  int focusDepth_ = 0;
  std::shared_ptr<Widget> focusBefore_;
  Widget::KeyCapture inputCapture_;
  Widget::MouseCapture mouseHook_;
  bool mouseOn_ = false;
  ClickTracker clicks_;
  Terminal* terminal_ = nullptr;
  Canvas canvas_;
  std::atomic<bool> stopped_{false};
  std::atomic<std::thread::id> uiThread_;
  std::mutex queueMu_;
  std::deque<Queued> queue_;
  std::vector<std::shared_ptr<std::promise<bool>>> drawWaiters_;  // released after the next draw
  std::atomic<bool> attached_{false};
  bool finished_ = false;  // under queueMu_: no loop will run queued closures any more
  std::optional<std::chrono::steady_clock::time_point> redrawAt_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

}  // namespace tolvane::ui
