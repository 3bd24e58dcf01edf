// Box: a widget that draws only its frame, or custom content through a draw callback.
#pragma once

#include <functional>

#include "ui/widget.hpp"

namespace tolvane::ui {

/// A plain rectangle with optional background, border and title. Useful as a
/// spacer (not focusable by default) and as the base of custom-drawn widgets:
/// derive and override Draw (call DrawFrame first), or set a draw callback.
class Box : public Widget {
 public:
  Box();
  /// Called after the frame with the canvas and the inner rectangle.
  void SetDrawFunc(std::function<void(Canvas&, Rect inner)> f) { drawFunc_ = std::move(f); }
  void Draw(Canvas& canvas) override;

 private:
  std::function<void(Canvas&, Rect)> drawFunc_;
};

}  // namespace tolvane::ui
