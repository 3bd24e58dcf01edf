// ClickTracker: click and double-click detection from button timing.
#include "ui/click_tracker.hpp"

namespace tolvane::ui {

std::vector<MouseEvent> ClickTracker::Track(const MouseEvent& raw) {
  std::vector<MouseEvent> out{raw};
  if (raw.action == MouseAction::LeftDown) {
    down_ = raw;
    return out;
  }
  if (raw.action != MouseAction::LeftUp) return out;
  const bool sameCell = down_ && down_->x == raw.x && down_->y == raw.y;
  down_.reset();
  if (!sameCell) {
    lastClick_.reset();  // a drag breaks any pending double click
    return out;
  }
  MouseEvent click = raw;
  click.action = MouseAction::LeftClick;
  click.button = MouseButton::None;
  if (lastClick_ && lastClick_->x == raw.x && lastClick_->y == raw.y && raw.when >= lastClick_->when &&
      raw.when - lastClick_->when <= interval_) {
    click.action = MouseAction::LeftDoubleClick;
    lastClick_.reset();  // a third click starts a new pair
  } else {
    lastClick_ = click;
  }
  out.push_back(click);
  return out;
}

}  // namespace tolvane::ui
