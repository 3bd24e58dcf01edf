// Readable names of mouse events, for test messages.
#include "ui/mouse_event.hpp"

#include <array>

#include <fmt/format.h>

namespace tolvane::ui {

std::string MouseEvent::Name() const {
  // Both tables are indexed by enum value, so they must keep the order of MouseAction and
  // MouseButton. Example: Move with the left button held at 3,4 gives "Move+left 3,4"; button None
  // adds nothing.
  static constexpr std::array<const char*, 13> kActions = {
      "Move",   "LeftDown", "LeftUp",  "LeftClick", "LeftDoubleClick", "MiddleDown", "MiddleUp",
      "RightDown", "RightUp", "WheelUp", "WheelDown", "WheelLeft",      "WheelRight"};
  static constexpr std::array<const char*, 4> kButtons = {"", "+left", "+middle", "+right"};
  std::string s;
  if (HasMod(Mod::Ctrl)) s += "Ctrl+";
  if (HasMod(Mod::Alt)) s += "Alt+";
  if (HasMod(Mod::Shift)) s += "Shift+";
  return s + fmt::format("{}{} {},{}", kActions[static_cast<int>(action)],
                         kButtons[static_cast<int>(button)], x, y);
}

}  // namespace tolvane::ui
