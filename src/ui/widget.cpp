// Widget: frame drawing, capture hooks and the default focus behaviour.
#include "ui/widget.hpp"

#include <algorithm>

#include "ui/theme.hpp"

namespace tolvane::ui {

// Copies the colours of the theme that is current at construction; a later theme change does not
// restyle an existing widget.
Widget::Widget() {
  const Theme& t = CurrentTheme();
  borderStyle_ = Style(t.border, Color::Default());
  titleColor_ = t.title;
  background_ = t.primitiveBackground;
}

Widget::~Widget() = default;

// The border takes one cell per side and padding comes on top. A 10x5 rect with a border and
// padLeft_ 1 gives an inner x of rect x + 2 and a size of 7x3. Negative sizes are clamped to 0.
Rect Widget::InnerRect() const {
  const int b = border_ ? 1 : 0;
  Rect r{rect_.x + b + padLeft_, rect_.y + b + padTop_, rect_.width - 2 * b - padLeft_ - padRight_,
         rect_.height - 2 * b - padTop_ - padBottom_};
  r.width = std::max(0, r.width);
  r.height = std::max(0, r.height);
  return r;
}

Widget& Widget::SetPadding(int top, int bottom, int left, int right) {
  padTop_ = top;
  padBottom_ = bottom;
  padLeft_ = left;
  padRight_ = right;
  return *this;
}

void Widget::Draw(Canvas& canvas) { DrawFrame(canvas); }

// Everything is clipped to rect_. A rect under 2x2 or without a border gets only the background
// fill.
void Widget::DrawFrame(Canvas& canvas) {
  if (rect_.Empty()) return;
  auto clip = canvas.PushClip(rect_);
  if (!background_.IsDefault()) {
    for (int y = rect_.y; y < rect_.y + rect_.height; ++y) {
      for (int x = rect_.x; x < rect_.x + rect_.width; ++x) {
        canvas.Set(x, y, U' ', Style(Color::Default(), background_));
      }
    }
  }
  if (!border_ || rect_.width < 2 || rect_.height < 2) return;
  // Border cells use background_, so the border sits on the widget's own fill.
  const Style bs(borderStyle_.fg, background_, borderStyle_.attrs);
  const int x0 = rect_.x;
  const int y0 = rect_.y;
  const int x1 = rect_.x + rect_.width - 1;
  const int y1 = rect_.y + rect_.height - 1;
  for (int x = x0 + 1; x < x1; ++x) {
    canvas.Set(x, y0, U'─', bs);
    canvas.Set(x, y1, U'─', bs);
  }
  for (int y = y0 + 1; y < y1; ++y) {
    canvas.Set(x0, y, U'│', bs);
    canvas.Set(x1, y, U'│', bs);
  }
  canvas.Set(x0, y0, U'┌', bs);
  canvas.Set(x1, y0, U'┐', bs);
  canvas.Set(x0, y1, U'└', bs);
  canvas.Set(x1, y1, U'┘', bs);
  // The title starts after the left corner and spans width - 2 cells, so both corners stay
  // visible.
  if (!title_.empty() && rect_.width > 2) {
    const auto runs = ParseTags(title_, Style(titleColor_, background_));
    canvas.PrintAligned(x0 + 1, y0, rect_.width - 2, runs, titleAlign_);
  }
}

// A capture that returns nullopt counts as consumed and OnKey is skipped. A returned key, possibly
// a different one, goes to OnKey in place of ev.
bool Widget::DispatchKey(const KeyEvent& ev, EventContext& ctx) {
  if (keyCapture_) {
    const auto passed = keyCapture_(ev);
    if (!passed) return true;
    return OnKey(*passed, ctx);
  }
  return OnKey(ev, ctx);
}

bool Widget::DispatchMouse(const MouseEvent& ev, EventContext& ctx) {
  if (mouseCapture_) {
    const auto passed = mouseCapture_(ev);
    if (!passed) return true;
    return OnMouse(*passed, ctx);
  }
  return OnMouse(ev, ctx);
}

bool Widget::OnKey(const KeyEvent&, EventContext&) { return false; }

bool Widget::OnPaste(const std::string&, EventContext&) { return false; }

bool Widget::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (ev.action == MouseAction::LeftDown && InRect(ev.x, ev.y) && Focusable()) {
    ctx.SetFocus(Self());
    return true;
  }
  return false;
}

void Widget::Focus(EventContext&) {
  focused_ = true;
  if (onFocus_) onFocus_();
}

// onBlur_ runs only if the widget had the focus, so repeated Blur calls fire it once.
void Widget::Blur() {
  const bool was = focused_;
  focused_ = false;
  if (was && onBlur_) onBlur_();
}

}  // namespace tolvane::ui
