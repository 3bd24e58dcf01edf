// A full-screen layer that shows one widget at a fixed place, leaving the rest of the screen visible.
#pragma once

#include "ui/wrapper.hpp"

namespace tolvane {

/// Pop-up menus sit at a screen cell. This layer covers the whole screen (so a
/// mouse blocker around it sees every click) but gives the inner widget only
/// its own rectangle and draws nothing else.
class Positioned : public ui::Wrapper {
 public:
  Positioned(std::shared_ptr<ui::Widget> inner, ui::Rect place) : ui::Wrapper(std::move(inner)), place_(place) {}

  void SetRect(ui::Rect r) override {
    ui::Widget::SetRect(r);
    Inner()->SetRect(place_);
  }

 private:
  ui::Rect place_;
};

}  // namespace tolvane
