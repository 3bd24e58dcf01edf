// focusRouter: a wrapper whose "take the focus" goes to a callback (the frame hands it to the active panel).
#pragma once

#include <functional>

#include "ui/wrapper.hpp"

namespace tolvane {

class focusRouter : public ui::Wrapper {
 public:
  focusRouter(std::shared_ptr<ui::Widget> inner, std::function<void()> onFocus)
      : ui::Wrapper(std::move(inner)), onFocus_(std::move(onFocus)) {}

  void Focus(ui::EventContext& ctx) override {
    if (onFocus_) {
      onFocus_();
    } else {
      ui::Wrapper::Focus(ctx);
    }
  }

 private:
  std::function<void()> onFocus_;
};

}  // namespace tolvane
