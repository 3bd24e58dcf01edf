// dynamicBorderWrapper: a border that turns the accent colour while anything inside has the focus.
#pragma once

#include "ui/wrapper.hpp"

namespace tolvane {

class dynamicBorderWrapper : public ui::Wrapper {
 public:
  /// `box` is the widget whose border and title are recoloured (often `inner` itself).
  dynamicBorderWrapper(std::shared_ptr<ui::Widget> inner, std::shared_ptr<ui::Widget> box)
      : ui::Wrapper(std::move(inner)), box_(std::move(box)) {}

  void Draw(ui::Canvas& canvas) override;

 private:
  std::shared_ptr<ui::Widget> box_;
};

}  // namespace tolvane
