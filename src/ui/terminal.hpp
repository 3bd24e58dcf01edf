// Terminal: the backend interface the application loop reads events from and flushes canvases to.
#pragma once

#include <optional>
#include <vector>

#include "core/error.hpp"
#include "ui/canvas.hpp"
#include "ui/event.hpp"
#include "ui/sixel_query.hpp"

namespace tolvane::ui {

/// How a terminal reports shifted function keys.
enum class FunctionKeyStyle {
  /// xterm family (xterm, tmux, screen with xterm keys): Shift+F6 arrives as
  /// F6 with Mod::Shift; a plain F13..F24 never means a shifted key.
  Modifiers,
  /// rxvt and the Linux console: shifted keys continue the plain numbering
  /// (Shift+F6 arrives as F16).
  Continued,
};

/// A terminal screen with input. The application loop calls, in order:
/// Start, then repeatedly wait on WaitFds / ReadEvents / Flush, then Finish.
class Terminal {
 public:
  virtual ~Terminal() = default;

  /// Takes over the terminal. An error message is meant for "Error starting app: %v".
  virtual Status Start() = 0;
  /// Gives the terminal back (modes reset, screen restored). Safe to call twice.
  virtual void Finish() = 0;

  /// Current size in cells.
  [[nodiscard]] virtual int Width() const = 0;
  [[nodiscard]] virtual int Height() const = 0;

  /// Descriptors that become readable when ReadEvents has something to return.
  [[nodiscard]] virtual std::vector<int> WaitFds() const = 0;
  /// Milliseconds after which ReadEvents must be called again even without
  /// input (an escape sequence waiting for its delay), or -1 for no limit.
  [[nodiscard]] virtual int PendingTimeoutMs() const { return -1; }
  /// Returns the events available now without blocking.
  virtual std::vector<Event> ReadEvents() = 0;
  /// True once the input has ended (the terminal hung up); the loop then stops.
  [[nodiscard]] virtual bool Closed() const { return false; }

  /// Shows the canvas (the canvas has the terminal's size).
  virtual void Flush(const Canvas& canvas) = 0;
  /// Forces the next Flush to repaint every cell.
  virtual void Invalidate() {}

  /// Turns mouse reporting on or off.
  virtual void EnableMouse(bool on) = 0;

  [[nodiscard]] virtual FunctionKeyStyle GetFunctionKeyStyle() const { return FunctionKeyStyle::Modifiers; }

  /// Gives the terminal back and stops the process (job control) until it is
  /// continued; then takes the terminal again. The next Flush repaints everything.
  virtual void Suspend() {}
  /// The signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) that closed the terminal, or 0.
  [[nodiscard]] virtual int ExitSignal() const { return 0; }
  /// Colours the terminal shows: 8, 16, 256, or 16777216 for direct colour;
  /// 0 when it shows none.
  [[nodiscard]] virtual int ColorCount() const { return 256; }
  /// The pixel size of a cell when the terminal draws sixel images (asked
  /// once, on the first call), nothing otherwise. Flush then draws a canvas's
  /// image over its cells.
  [[nodiscard]] virtual std::optional<PixelSize> SixelCellSize() { return std::nullopt; }
};

}  // namespace tolvane::ui
