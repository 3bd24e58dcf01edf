// The events a terminal delivers to the application loop.
#pragma once

#include <string>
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

/// Text the user pasted (bracketed paste): it is text for the focused input
/// field, never a stream of key commands. Raw bytes, UTF-8 as the terminal sent it.
struct PasteEvent {
  std::string text;
  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

using Event = std::variant<KeyEvent, MouseEvent, ResizeEvent, PasteEvent>;

}  // namespace tolvane::ui
