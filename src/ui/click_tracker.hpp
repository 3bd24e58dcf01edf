// ClickTracker: turns left button down/up pairs into clicks and double clicks by timing.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "ui/mouse_event.hpp"

namespace tolvane::ui {

/// Terminals report only presses and releases; this makes LeftClick when the
/// button goes up on the cell where it went down, and LeftDoubleClick instead
/// of the second LeftClick when two clicks on one cell are at most
/// `interval` apart. Pure: time comes from the events' `when`.
class ClickTracker {
 public:
  explicit ClickTracker(std::chrono::milliseconds interval = std::chrono::milliseconds(500))
      : interval_(interval) {}

  /// Returns the events to dispatch for one raw event: the event itself,
  /// followed by LeftClick or LeftDoubleClick after a LeftUp that completes one.
  std::vector<MouseEvent> Track(const MouseEvent& raw);

  void SetInterval(std::chrono::milliseconds interval) { interval_ = interval; }

 private:
  std::chrono::milliseconds interval_;
  std::optional<MouseEvent> down_;       // last LeftDown not yet released
  std::optional<MouseEvent> lastClick_;  // last single click, for pairing
};

}  // namespace tolvane::ui
