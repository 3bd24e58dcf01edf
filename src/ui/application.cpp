// Application: the poll-based event loop, focus, key and mouse routing, the closure queue.
#include "ui/application.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ui/pages.hpp"

namespace tolvane::ui {

Application::Application() {
  // The wake-up descriptor: QueueUpdate and Stop write to it from any thread.
  wakeRead_ = wakeWrite_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Application::~Application() {
  if (attached_) Detach();
  // Both ends are the same descriptor, so it is closed once.
  if (wakeRead_ >= 0) ::close(wakeRead_);
}

Application& Application::SetRoot(std::shared_ptr<Widget> root) {
  root_ = std::move(root);
  if (auto* pages = dynamic_cast<Pages*>(root_.get())) pages->SetContext(this);
  return *this;
}

Application& Application::SetInputCapture(Widget::KeyCapture f) {
  inputCapture_ = std::move(f);
  return *this;
}

Application& Application::SetMouseCapture(Widget::MouseCapture f) {
  mouseHook_ = std::move(f);
  return *this;
}

Application& Application::EnableMouse(bool on) {
  mouseOn_ = on;
  if (terminal_) terminal_->EnableMouse(on);
  return *this;
}

Application& Application::SetDoubleClickInterval(std::chrono::milliseconds d) {
  clicks_.SetInterval(d);
  return *this;
}

void Application::SetFocus(std::shared_ptr<Widget> w) {
  if (!w) return;
  // Focus() may pass the focus on (containers, wrappers), which calls back
  // into SetFocus; only the outermost call blurs the widget that had it.
  const bool outer = focusDepth_ == 0;
  if (outer) focusBefore_ = focused_.lock();
  ++focusDepth_;
  focused_ = w;
  w->Focus(*this);
  --focusDepth_;
  if (outer) {
    const auto now = focused_.lock();
    auto before = std::move(focusBefore_);
    focusBefore_.reset();
    // Blur runs only when focus ended on a different widget. Refocusing the current widget, or a
    // container handing focus to a child, blurs nothing extra, and the old widget is blurred
    // exactly once.
    if (before && before != now) before->Blur();
  }
}

std::shared_ptr<Widget> Application::GetFocus() const { return focused_.lock(); }

void Application::CaptureMouse(std::shared_ptr<Widget> w) { mouseCapture_ = w; }

Status Application::Run(Terminal& terminal) {
  if (auto st = Attach(terminal); !st) return st;
  // Step(-1) blocks in poll until input, a wake-up or a redraw deadline arrives, and it returns
  // false once stopped_ is set.
  while (Step(-1)) {
  }
  Detach();
  return Ok();
}

void Application::Stop() {
  stopped_ = true;
  Wake();
}

void Application::Wake() {
  if (wakeWrite_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wakeWrite_, &one, sizeof one);
}

void Application::QueueUpdate(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMu_);
    queue_.push_back({std::move(fn), nullptr});
  }
  Wake();
}

bool Application::QueueUpdateDraw(std::function<void()> fn) {
  // On the UI thread, queueing and then waiting would deadlock, because only this thread drains
  // the queue, so fn runs directly.
  if (attached_ && std::this_thread::get_id() == uiThread_) {
    fn();
    Draw();
    return true;
  }
  auto done = std::make_shared<std::promise<bool>>();
  auto result = done->get_future();
  {
    std::lock_guard lock(queueMu_);
    // Checking finished_ under the same lock ReleaseWaiters takes means nothing is queued after
    // the final drain; otherwise result.get() below would never return.
    if (finished_) return false;
    queue_.push_back({std::move(fn), done});
  }
  Wake();
  // Blocks until Draw sets true after running fn, or ReleaseWaiters sets false because fn never
  // ran.
  return result.get();
}

Status Application::Attach(Terminal& terminal) {
  if (auto st = terminal.Start(); !st) return st;
  terminal_ = &terminal;
  attached_ = true;
  // stopped_ is not reset: a Stop from another thread that races with the
  // start of Run must still end it.
  {
    std::lock_guard lock(queueMu_);
    finished_ = false;
  }
  uiThread_ = std::this_thread::get_id();
  terminal.EnableMouse(mouseOn_);
  Draw();
  return Ok();
}

void Application::Detach() {
  if (terminal_) terminal_->Finish();
  terminal_ = nullptr;
  attached_ = false;
  ReleaseWaiters();
}

void Application::ReleaseWaiters() {
  std::deque<Queued> left;
  {
    std::lock_guard lock(queueMu_);
    finished_ = true;
    left.swap(queue_);
  }
  for (auto& q : left) {
    // Closures that never ran report false to their waiting callers.
    if (q.done) q.done->set_value(false);
  }
  for (auto& w : drawWaiters_) w->set_value(true);  // ran, but the final draw did not happen
  drawWaiters_.clear();
}

bool Application::RunQueued() {
  std::deque<Queued> batch;
  {
    std::lock_guard lock(queueMu_);
    // The queue is swapped out under the lock and run outside it, so a closure may call
    // QueueUpdate without deadlocking. Anything it queues runs in the next step.
    batch.swap(queue_);
  }
  for (auto& q : batch) {
    if (q.fn) q.fn();
    // The promise waits for the Draw at the end of this step, so the caller resumes only after the
    // result is on screen.
    if (q.done) drawWaiters_.push_back(std::move(q.done));
  }
  return !batch.empty();
}

bool Application::StepOnce(int timeoutMs) {
  if (!terminal_) return false;
  std::vector<pollfd> fds;
  for (int fd : terminal_->WaitFds()) fds.push_back({fd, POLLIN, 0});
  if (wakeRead_ >= 0) fds.push_back({wakeRead_, POLLIN, 0});
  int timeout = timeoutMs;
  const int pending = terminal_->PendingTimeoutMs();
  // The smallest non-negative limit wins, and -1 means none. With timeoutMs -1 and pending 30,
  // poll waits 30 ms; a redraw due in 12 ms below lowers it to 12.
  if (pending >= 0 && (timeout < 0 || pending < timeout)) timeout = pending;
  bool queuedNow = false;
  {
    std::lock_guard lock(queueMu_);
    queuedNow = !queue_.empty();
  }
  if (redrawAt_) {
    // Rounding up keeps poll from returning just before the deadline, which would find no redraw
    // due and loop again with a 0 ms wait.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*redrawAt_ - std::chrono::steady_clock::now());
    const int ms = static_cast<int>(std::max<long long>(0, left.count()));
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  // Work is already waiting, so poll only checks input and does not sleep.
  if (queuedNow || stopped_) timeout = 0;
  const int n = ::poll(fds.data(), fds.size(), timeout);
  // An interrupted poll counts as an ordinary wake-up; any other error ends the step doing
  // nothing.
  if (n < 0 && errno != EINTR) return false;
  bool redrawDue = false;
  if (redrawAt_ && std::chrono::steady_clock::now() >= *redrawAt_) {
    redrawAt_.reset();
    redrawDue = true;
  }
  if (wakeRead_ >= 0) {
    std::uint64_t v = 0;
    // Draining the counter keeps the next poll from returning at once for a wake-up already
    // served.
    [[maybe_unused]] const auto r = ::read(wakeRead_, &v, sizeof v);
  }
  bool did = false;
  for (const Event& ev : terminal_->ReadEvents()) {
    HandleEvent(ev);
    did = true;
  }
  if (terminal_ && terminal_->Closed()) Stop();
  // RunQueued is evaluated first so queued closures run even when events were handled; with the
  // operands reversed, short-circuiting would skip them.
  did = RunQueued() || did;
  if ((did || redrawDue) && terminal_) Draw();
  return did;
}

bool Application::Step(int timeoutMs) {
  if (stopped_) return false;
  StepOnce(timeoutMs);
  return !stopped_;
}

void Application::RunPending() {
  // Closures may queue further closures; a bound keeps a self-requeueing one
  // from hanging a test.
  for (int i = 0; i < 1000 && !stopped_ && StepOnce(0); ++i) {
  }
}

void Application::HandleEvent(const Event& ev) {
  if (const auto* k = std::get_if<KeyEvent>(&ev)) {
    HandleKey(*k);
  } else if (const auto* m = std::get_if<MouseEvent>(&ev)) {
    HandleMouse(*m);
  } else if (std::holds_alternative<ResizeEvent>(ev)) {
    // The new size is picked up by Draw, which rereads Width and Height; this step redraws because
    // an event was handled.
    if (terminal_) terminal_->Invalidate();
  } else if (const auto* p = std::get_if<PasteEvent>(&ev)) {
    if (auto f = focused_.lock()) f->OnPaste(p->text, *this);
  }
}

void Application::HandleKey(const KeyEvent& ev) {
  // Ctrl+Z stops the program wherever the focus is, as in any full-screen program.
  if (ev.IsCtrl('z') && terminal_) {
    terminal_->Suspend();
    terminal_->Invalidate();
    return;
  }
  KeyEvent e = ev;
  if (inputCapture_) {
    const auto passed = inputCapture_(e);
    if (!passed) return;
    e = *passed;
  }
  bool consumed = false;
  // When the root reports focus the key enters through its dispatch; otherwise it goes straight to
  // the focused widget, if that widget is still alive.
  if (root_ && root_->HasFocus()) {
    consumed = root_->DispatchKey(e, *this);
  } else if (auto f = focused_.lock()) {
    consumed = f->DispatchKey(e, *this);
  }
  if (!consumed && e.IsCtrl('c') && !e.replaced) Stop();
}

void Application::HandleMouse(const MouseEvent& raw) {
  // The click tracker turns one raw event into a list of events, and each one passes the hook on
  // its own.
  for (MouseEvent ev : clicks_.Track(raw)) {
    if (mouseHook_) {
      const auto passed = mouseHook_(ev);
      if (!passed) continue;
      ev = *passed;
    }
    if (auto cap = mouseCapture_.lock()) {
      cap->DispatchMouse(ev, *this);
      // The captor sees the LeftUp before capture ends, so it can finish a drag.
      if (ev.action == MouseAction::LeftUp) mouseCapture_.reset();
      continue;
    }
    if (root_) root_->DispatchMouse(ev, *this);
  }
}

void Application::RedrawAfter(std::chrono::milliseconds delay) {
  const auto at = std::chrono::steady_clock::now() + delay;
  // Only an earlier deadline replaces the current one: a request for 100 ms then 20 ms keeps 20,
  // and a later request for 200 ms changes nothing.
  if (!redrawAt_ || at < *redrawAt_) redrawAt_ = at;
}

void Application::Draw() {
  if (!terminal_) return;
  const int w = terminal_->Width();
  const int h = terminal_->Height();
  // The canvas is reallocated only when the terminal size changed; otherwise it is just cleared.
  if (canvas_.Width() != w || canvas_.Height() != h) canvas_.Resize(w, h);
  canvas_.Clear();
  if (root_) {
    root_->SetRect({0, 0, w, h});
    root_->Draw(canvas_);
  }
  terminal_->Flush(canvas_);
  // Waiters are released only after Flush, so QueueUpdateDraw returns once the frame has been
  // sent.
  for (auto& waiter : drawWaiters_) waiter->set_value(true);
  drawWaiters_.clear();
}

}  // namespace tolvane::ui
