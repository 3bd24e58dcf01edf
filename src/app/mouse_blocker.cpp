// Mouse blocker for dialogs and menus.
#include "app/mouse_blocker.hpp"

namespace tolvane {

bool mouseBlocker::OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) {
  if (ui::Wrapper::OnMouse(ev, ctx)) return true;
  if (ev.action == ui::MouseAction::LeftClick && outsideClickFunc) {
    // Copy first: the callback usually removes the page that owns this widget.
    auto fn = outsideClickFunc;
    fn();
  }
  return true;
}

}  // namespace tolvane
