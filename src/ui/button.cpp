// Button: centred label, activation by Enter or click.
#include "ui/button.hpp"

#include "ui/theme.hpp"

namespace tolvane::ui {

Button::Button(std::string label) : label_(std::move(label)) {
  const Theme& t = CurrentTheme();
  style_ = Style(t.primaryText, t.contrastBackground);
  activated_ = Style(t.inverseText, t.primaryText);
}

void Button::Press() {
  if (onSelected_) onSelected_();
}

void Button::Draw(Canvas& canvas) {
  const Rect r = GetRect();
  if (r.Empty()) return;
  auto clip = canvas.PushClip(r);
  // Which style is used depends only on focus; there is no separate pressed look.
  const Style st = HasFocus() ? activated_ : style_;
  canvas.Fill(r, U' ', st);
  const auto runs = ParseTags(label_, st);
  // (height - 1) / 2 picks the middle row, rounding up: height 3 gives row y + 1, height 4 gives y
  // + 1, and height 1 gives y.
  canvas.PrintAligned(r.x, r.y + (r.height - 1) / 2, r.width, runs, Align::Center);
}

bool Button::OnKey(const KeyEvent& ev, EventContext&) {
  if (ev.Is(Key::Enter)) {
    Press();
    return true;
  }
  switch (ev.key) {
    case Key::Tab: case Key::Backtab: case Key::Escape: case Key::Left: case Key::Right: case Key::Up: case Key::Down:
      // Navigation keys are consumed only when an exit callback exists; otherwise false lets the
      // parent move focus.
      if (onExit_) {
        onExit_(ev.key);
        return true;
      }
      return false;
    default: return false;
  }
}

bool Button::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  // Pressing the button focuses it, and only a LeftClick event runs the callback. Events outside
  // the rectangle are not consumed.
  if (ev.action == MouseAction::LeftDown) {
    ctx.SetFocus(Self());
    return true;
  }
  if (ev.action == MouseAction::LeftClick) {
    Press();
    return true;
  }
  return false;
}

}  // namespace tolvane::ui
