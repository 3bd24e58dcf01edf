// mouseBlocker: keeps every mouse event of an open dialog or menu away from the pages below.
#pragma once

#include <functional>

#include "ui/wrapper.hpp"

namespace tolvane {

/// Forwards everything to the wrapped widget; a mouse event the widget does not
/// consume still counts as consumed, and a left click there calls outsideClickFunc.
class mouseBlocker : public ui::Wrapper {
 public:
  mouseBlocker(std::shared_ptr<ui::Widget> inner, std::function<void()> outsideClick)
      : ui::Wrapper(std::move(inner)), outsideClickFunc(std::move(outsideClick)) {}

  bool OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) override;

 private:
  std::function<void()> outsideClickFunc;
};

}  // namespace tolvane
