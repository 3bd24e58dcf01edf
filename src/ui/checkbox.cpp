// Checkbox: toggling by key and click.
#include "ui/checkbox.hpp"

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane::ui {

// Copies the current theme's colours into the fields; the setters can override the field colours
// later.
Checkbox::Checkbox() {
  const Theme& t = CurrentTheme();
  labelColor_ = t.secondaryText;
  fieldText_ = t.primaryText;
  fieldBackground_ = t.contrastBackground;
}

// Both state strings share one width, so toggling never shifts the layout; with the defaults "X"
// and " " the width is 1.
int Checkbox::GetFieldWidth() const {
  return std::max(DisplayWidth(checkedText_), DisplayWidth(uncheckedText_));
}

void Checkbox::Toggle() {
  checked_ = !checked_;
  if (onChanged_) onChanged_(checked_);
}

void Checkbox::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  const Rect in = InnerRect();
  if (in.Empty()) return;
  auto clip = canvas.PushClip(in);
  const int fx = DrawLabel(canvas);
  const Style st(fieldText_, fieldBackground_);
  // Blanks the whole field before printing, so a shorter string such as "( )" never leaves
  // characters of the longer one behind.
  canvas.Fill({fx, in.y, GetFieldWidth(), 1}, U' ', st);
  canvas.Print(fx, in.y, checked_ ? checkedText_ : uncheckedText_, st);
  if (HasFocus()) canvas.ShowCursor(fx, in.y);
}

bool Checkbox::OnKey(const KeyEvent& ev, EventContext&) {
  if (ev.IsChar(U' ') || ev.Is(Key::Enter)) {
    Toggle();
    return true;
  }
  if (ev.Is(Key::Tab) || ev.Is(Key::Backtab) || ev.Is(Key::Escape)) {
    Finished(ev.key);
    return true;
  }
  return false;
}

bool Checkbox::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  // A press only takes the focus; the toggle waits for the LeftClick that ClickTracker adds when
  // the button is released on the same cell.
  if (ev.action == MouseAction::LeftDown) {
    ctx.SetFocus(Self());
    return true;
  }
  if (ev.action == MouseAction::LeftClick) {
    Toggle();
    return true;
  }
  return false;
}

}  // namespace tolvane::ui
