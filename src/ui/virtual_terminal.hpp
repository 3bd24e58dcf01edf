// VirtualTerminal: an in-memory terminal for tests: injected events, readable screen.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "ui/input_decoder.hpp"
#include "ui/palette.hpp"
#include "ui/terminal.hpp"

namespace tolvane::ui {

/// A terminal of fixed size (until Resize) whose input is injected by the test
/// and whose last flushed canvas can be read back as text and styles.
/// Injection is thread-safe, so a test may run Application::Run on another
/// thread; reading the screen is safe from any thread as well.
class VirtualTerminal : public Terminal {
 public:
  VirtualTerminal(int width, int height);
  ~VirtualTerminal() override;

  Status Start() override;
  void Finish() override;
  [[nodiscard]] int Width() const override;
  [[nodiscard]] int Height() const override;
  [[nodiscard]] std::vector<int> WaitFds() const override;
  [[nodiscard]] int PendingTimeoutMs() const override;
  std::vector<Event> ReadEvents() override;
  [[nodiscard]] bool Closed() const override;
  void Flush(const Canvas& canvas) override;
  void EnableMouse(bool on) override;
  [[nodiscard]] FunctionKeyStyle GetFunctionKeyStyle() const override { return keyStyle_; }

  // --- input, thread-safe ---
  void InjectEvent(Event e);
  void InjectKey(Key k, Mod m = Mod::None);
  void InjectKey(KeyEvent e);
  /// Each code point of `text` as a typed character.
  void InjectText(std::string_view text);
  /// Raw terminal bytes, decoded as CursesTerminal would decode them.
  void InjectBytes(std::string_view bytes);
  /// A mouse event at the current virtual time.
  void InjectMouse(int x, int y, MouseAction action, MouseButton held = MouseButton::None, Mod m = Mod::None);
  /// LeftDown then LeftUp at x, y (the application makes the click).
  void InjectClick(int x, int y, Mod m = Mod::None);
  /// Two clicks 50 ms apart (virtual time).
  void InjectDoubleClick(int x, int y, Mod m = Mod::None);
  /// Ends the input as a terminal that hung up.
  void Hangup();
  /// Changes the size and queues a ResizeEvent.
  void Resize(int width, int height);

  /// The virtual clock that stamps mouse events; it moves only when told.
  void Advance(std::chrono::milliseconds d);
  [[nodiscard]] Clock::time_point Now() const;

  void SetFunctionKeyStyle(FunctionKeyStyle s) { keyStyle_ = s; }
  /// The colour depth the screen is resolved for (TerminalStyleAt); it does
  /// not change ColorCount.
  void SetColorDepth(ColorDepth d) { depth_ = d; }
  /// Counts Suspend calls instead of stopping the process.
  void Suspend() override;
  [[nodiscard]] int SuspendCount() const;
  [[nodiscard]] int ColorCount() const override { return colorCount_; }
  void SetColorCount(int n) { colorCount_ = n; }
  [[nodiscard]] std::optional<PixelSize> SixelCellSize() override { return sixelCell_; }
  /// Makes the terminal one that draws sixel images in cells of this size.
  void SetSixelCellSize(std::optional<PixelSize> cell) { sixelCell_ = cell; }

  // --- output ---
  /// The last flushed screen, rows joined with "\n".
  [[nodiscard]] std::string ScreenText() const;
  [[nodiscard]] std::string RowText(int y) const;
  [[nodiscard]] Cell CellAt(int x, int y) const;
  [[nodiscard]] Style StyleAt(int x, int y) const { return CellAt(x, y).style; }
  /// What a terminal of the set colour depth would be sent for that cell.
  [[nodiscard]] TerminalStyle TerminalStyleAt(int x, int y) const {
    return ResolveStyle(StyleAt(x, y), depth_);
  }
  /// A copy of the last flushed canvas.
  [[nodiscard]] Canvas Screen() const;
  /// Cursor position of the last flush, if shown.
  [[nodiscard]] std::optional<Point> Cursor() const;
  /// Number of Flush calls so far.
  [[nodiscard]] int FlushCount() const;
  /// Rows that differed from the previous flush in the last Flush.
  [[nodiscard]] int LastDirtyRows() const;
  [[nodiscard]] bool MouseEnabled() const;
  [[nodiscard]] bool Started() const;
  /// True when `text` appears anywhere on the last flushed screen.
  [[nodiscard]] bool ScreenContains(std::string_view text) const;

 private:
  void Wake();

  mutable std::mutex mu_;
  int width_;
  int height_;
  std::deque<Event> queue_;
  InputDecoder decoder_;
  Canvas screen_;
  int flushes_ = 0;
  int dirtyRows_ = 0;
  bool mouse_ = false;
  bool started_ = false;
  bool closed_ = false;
  Clock::time_point now_;
  FunctionKeyStyle keyStyle_ = FunctionKeyStyle::Modifiers;
  ColorDepth depth_ = ColorDepth::Palette256;
  int suspends_ = 0;
  int colorCount_ = 256;
  std::optional<PixelSize> sixelCell_;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

}  // namespace tolvane::ui
