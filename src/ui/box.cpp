// Box: frame-only widget with an optional draw callback.
#include "ui/box.hpp"

namespace tolvane::ui {

Box::Box() { SetFocusable(false); }

void Box::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  if (!drawFunc_) return;
  const Rect inner = InnerRect();
  auto clip = canvas.PushClip(inner);
  drawFunc_(canvas, inner);
}

}  // namespace tolvane::ui
