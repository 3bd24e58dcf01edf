// The events a terminal delivers to the application loop.
#pragma once

#include <variant>

#include "ui/key_event.hpp"
#include "ui/mouse_event.hpp"

namespace tolvane::ui {

/// The screen changed size; the loop redraws everything.
struct ResizeEvent {
  int width = 0;
  int height = 0;
  friend bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};

using Event = std::variant<KeyEvent, MouseEvent, ResizeEvent>;

}  // namespace tolvane::ui
