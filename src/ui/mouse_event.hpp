// Mouse events: position, what happened, buttons held and modifiers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "ui/key_event.hpp"

namespace tolvane::ui {

using Clock = std::chrono::steady_clock;

/// What a mouse event reports. Down/Up come from the terminal; Click and
/// DoubleClick are made by the toolkit from Down/Up timing (ClickTracker).
enum class MouseAction : std::uint8_t {
  Move,  // motion; `button` tells which button is held (None: plain motion)
  LeftDown,
  LeftUp,
  LeftClick,
  LeftDoubleClick,
  MiddleDown,
  MiddleUp,
  RightDown,
  RightUp,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight,
};

enum class MouseButton : std::uint8_t { None, Left, Middle, Right };

struct MouseEvent {
  int x = 0;  // 0-based screen column
  int y = 0;  // 0-based screen row
  MouseAction action = MouseAction::Move;
  MouseButton button = MouseButton::None;  // held during Move (drag)
  Mod mods = Mod::None;
  Clock::time_point when{};  // stamped by the terminal; drives double-click timing

  [[nodiscard]] bool HasMod(Mod m) const { return (mods & m) == m && m != Mod::None; }
  /// A readable form such as "LeftDown 3,4" for test messages.
  [[nodiscard]] std::string Name() const;

  friend bool operator==(const MouseEvent& a, const MouseEvent& b) {
    return a.x == b.x && a.y == b.y && a.action == b.action && a.button == b.button && a.mods == b.mods;
  }
};

}  // namespace tolvane::ui
