// VirtualTerminal: queued events, a virtual clock and the last flushed canvas.
#include "ui/virtual_terminal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "ui/utf8.hpp"

namespace tolvane::ui {

// Opens a non-blocking pipe whose only job is waking a waiting event loop: Wake writes one byte
// into wakeWrite_, and WaitFds hands wakeRead_ to the loop. If pipe2 fails, both descriptors stay
// -1, and the destructor then closes nothing.
VirtualTerminal::VirtualTerminal(int width, int height) : width_(width), height_(height) {
  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
  }
  // screen_ starts at the terminal size, so the first Flush of a canvas of that size compares row
  // by row instead of counting every row as dirty.
  screen_.Resize(width, height);
}

VirtualTerminal::~VirtualTerminal() {
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

Status VirtualTerminal::Start() {
  std::lock_guard lock(mu_);
  started_ = true;
  return Ok();
}

void VirtualTerminal::Finish() {
  std::lock_guard lock(mu_);
  started_ = false;
  mouse_ = false;
}

int VirtualTerminal::Width() const {
  std::lock_guard lock(mu_);
  return width_;
}

int VirtualTerminal::Height() const {
  std::lock_guard lock(mu_);
  return height_;
}

std::vector<int> VirtualTerminal::WaitFds() const { return {wakeRead_}; }

// -1 means no input timeout is ever pending, because InjectBytes flushes the decoder itself within
// the same call.
int VirtualTerminal::PendingTimeoutMs() const { return -1; }

// Drains all wake bytes first, outside the lock, so the pipe is not left readable once the queue
// is empty. The loop ends at the first read that returns 0 or fails, which on the empty
// non-blocking pipe is EAGAIN. The queue is then copied out in injection order and cleared under
// the lock.
std::vector<Event> VirtualTerminal::ReadEvents() {
  char buf[64];
  while (::read(wakeRead_, buf, sizeof buf) > 0) {
  }
  std::lock_guard lock(mu_);
  std::vector<Event> out(queue_.begin(), queue_.end());
  queue_.clear();
  return out;
}

bool VirtualTerminal::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

// closed_ is set under the lock before Wake, so a loop woken by the byte already sees Closed()
// return true.
void VirtualTerminal::Hangup() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  Wake();
}

// Counts the rows that differ from the previous screen. After a size change every row of the new
// canvas counts, so a 3-row canvas flushed after a resize reports 3 even when its text is
// unchanged. The canvas is then copied whole, so later reads see exactly the last flush.
void VirtualTerminal::Flush(const Canvas& canvas) {
  std::lock_guard lock(mu_);
  int dirty = 0;
  const bool sameSize = screen_.Width() == canvas.Width() && screen_.Height() == canvas.Height();
  for (int y = 0; y < canvas.Height(); ++y) {
    const auto a = canvas.Row(y);
    const auto b = screen_.Row(y);
    if (!sameSize || !std::equal(a.begin(), a.end(), b.begin(), b.end())) ++dirty;
  }
  screen_ = canvas;
  dirtyRows_ = dirty;
  ++flushes_;
}

void VirtualTerminal::EnableMouse(bool on) {
  std::lock_guard lock(mu_);
  mouse_ = on;
}

// The write result is ignored. If the pipe is full the byte is dropped, but the pipe is then
// already readable, so the loop still wakes.
void VirtualTerminal::Wake() {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(wakeWrite_, &c, 1);
}

void VirtualTerminal::InjectEvent(Event e) {
  {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(e));
  }
  Wake();
}

void VirtualTerminal::InjectKey(Key k, Mod m) { InjectEvent(KeyEvent::Of(k, m)); }

void VirtualTerminal::InjectKey(KeyEvent e) { InjectEvent(e); }

// Each decoded code point becomes its own Char event. Each invalid byte arrives as one replacement
// character.
void VirtualTerminal::InjectText(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) InjectEvent(KeyEvent::Char(DecodeUtf8(text, pos)));
}

void VirtualTerminal::InjectBytes(std::string_view bytes) {
  {
    std::lock_guard lock(mu_);
    // One call is one burst of input followed by the escape delay.
    for (auto& e : decoder_.Feed(bytes, now_)) queue_.push_back(std::move(e));
    // Flushing at the same now_ releases whatever Feed still holds as a possible sequence start,
    // so each call's bytes are turned into queued events before it returns.
    for (auto& e : decoder_.Flush(now_)) queue_.push_back(std::move(e));
  }
  Wake();
}

// The stamp is taken through Now(), which locks and unlocks mu_ before InjectEvent locks it again.
// The mutex is not recursive, so these two locks must not overlap.
void VirtualTerminal::InjectMouse(int x, int y, MouseAction action, MouseButton held, Mod m) {
  MouseEvent e;
  e.x = x;
  e.y = y;
  e.action = action;
  e.button = held;
  e.mods = m;
  e.when = Now();
  InjectEvent(e);
}

void VirtualTerminal::InjectClick(int x, int y, Mod m) {
  InjectMouse(x, y, MouseAction::LeftDown, MouseButton::Left, m);
  InjectMouse(x, y, MouseAction::LeftUp, MouseButton::Left, m);
}

// The virtual clock stays 50 ms further on after the call, so every later stamp moves by 50 ms as
// well.
void VirtualTerminal::InjectDoubleClick(int x, int y, Mod m) {
  InjectClick(x, y, m);
  Advance(std::chrono::milliseconds(50));
  InjectClick(x, y, m);
}

// Width and Height change at once, but the ResizeEvent is queued behind earlier events. The
// application can therefore read the new size before it handles that event.
void VirtualTerminal::Resize(int width, int height) {
  {
    std::lock_guard lock(mu_);
    width_ = width;
    height_ = height;
    queue_.push_back(ResizeEvent{width, height});
  }
  Wake();
}

// Affects only later stamps: mouse events already queued keep their time, and now_ is what
// InjectBytes passes to decoder_.
void VirtualTerminal::Advance(std::chrono::milliseconds d) {
  std::lock_guard lock(mu_);
  now_ += d;
}

Clock::time_point VirtualTerminal::Now() const {
  std::lock_guard lock(mu_);
  return now_;
}

std::string VirtualTerminal::ScreenText() const {
  std::lock_guard lock(mu_);
  return screen_.ToString();
}

std::string VirtualTerminal::RowText(int y) const {
  std::lock_guard lock(mu_);
  return screen_.RowText(y);
}

// Only counts; nothing is stopped or restored.
void VirtualTerminal::Suspend() {
  std::lock_guard lock(mu_);
  ++suspends_;
}

int VirtualTerminal::SuspendCount() const {
  std::lock_guard lock(mu_);
  return suspends_;
}

Cell VirtualTerminal::CellAt(int x, int y) const {
  std::lock_guard lock(mu_);
  return screen_.At(x, y);
}

Canvas VirtualTerminal::Screen() const {
  std::lock_guard lock(mu_);
  return screen_;
}

std::optional<Point> VirtualTerminal::Cursor() const {
  std::lock_guard lock(mu_);
  return screen_.Cursor();
}

int VirtualTerminal::FlushCount() const {
  std::lock_guard lock(mu_);
  return flushes_;
}

int VirtualTerminal::LastDirtyRows() const {
  std::lock_guard lock(mu_);
  return dirtyRows_;
}

bool VirtualTerminal::MouseEnabled() const {
  std::lock_guard lock(mu_);
  return mouse_;
}

bool VirtualTerminal::Started() const {
  std::lock_guard lock(mu_);
  return started_;
}

// Searches the rows joined with "\n", so a match can cross a row boundary only if `text` contains
// that newline.
bool VirtualTerminal::ScreenContains(std::string_view text) const {
  return ScreenText().find(text) != std::string::npos;
}

}  // namespace tolvane::ui
