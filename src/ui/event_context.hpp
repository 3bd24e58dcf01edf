// EventContext: what widgets may ask of the application while handling events.
#pragma once

#include <memory>

namespace tolvane::ui {

class Widget;

/// Implemented by Application. Widgets use it to move the focus and to keep
/// receiving mouse events during a drag.
class EventContext {
 public:
  virtual ~EventContext() = default;
  /// Gives the keyboard focus to `w` (containers pass it on to a child).
  virtual void SetFocus(std::shared_ptr<Widget> w) = 0;
  [[nodiscard]] virtual std::shared_ptr<Widget> GetFocus() const = 0;
  /// Sends every mouse event to `w` until the left button is released.
  virtual void CaptureMouse(std::shared_ptr<Widget> w) = 0;
};

}  // namespace tolvane::ui
