// Form: item and button layout, focus cycling and colour hand-down.
#include "ui/form.hpp"

#include <algorithm>

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane::ui {

// Holds form items and buttons in two lists, numbered as one sequence (items first, then buttons)
// through Element, for focus movement. Layout runs on SetRect and on every Draw. It gives each
// item the shared label width and the form colours, places items one row apart plus padding, then
// aligns the buttons on the following row. OnKey handles Escape and the focus-moving keys itself
// and forwards the rest to the focused element. ctx_ is saved from OnKey, OnMouse and Focus, so
// the finished callbacks installed by AddFormItem can move the focus later. The starting colours
// come from the current theme.
Form::Form() {
  const Theme& t = CurrentTheme();
  labelColor_ = t.secondaryText;
  fieldText_ = t.primaryText;
  fieldBackground_ = t.contrastBackground;
  buttonStyle_ = ::tolvane::ui::Style(t.primaryText, t.contrastBackground);
  buttonActivated_ = ::tolvane::ui::Style(t.inverseText, t.primaryText);
}

Form& Form::AddFormItem(std::shared_ptr<FormItem> item) {
  const FormItem* raw = item.get();
  // The raw pointer is captured only to compare addresses. Capturing the shared_ptr would make the
  // item's own callback keep the item alive.
  item->SetFinishedFunc([this, raw](Key k) {
    // Only Enter matters here; other finishing keys leave the focus where it is.
    if (k != Key::Enter) return;
    // Enter in the last input field submits the form, as in any dialog.
    if (raw == LastInputField() && !buttons_.empty()) {
      auto first = buttons_.front();  // pressing may clear or destroy the form
      first->Press();
      return;
    }
    // ctx_ stays null until the form has handled a key, a mouse event or a Focus call. Until then,
    // Enter in a field does nothing.
    if (ctx_) MoveFocus(1, *ctx_);
  });
  items_.push_back(std::move(item));
  return *this;
}

const FormItem* Form::LastInputField() const {
  // Scanning from the back finds the last InputField, so check boxes placed after it do not count.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (dynamic_cast<const InputField*>(it->get()) != nullptr) return it->get();
  }
  return nullptr;
}

std::shared_ptr<InputField> Form::AddInputField(const std::string& label, const std::string& value,
                                                int fieldWidth, int maxLength,
                                                std::function<void(const std::string&)> changed) {
  auto f = std::make_shared<InputField>();
  f->SetLabel(label);
  f->SetFieldWidth(fieldWidth).SetMaxLength(maxLength);
  f->SetText(value);
  f->SetChangedFunc(std::move(changed));
  AddFormItem(f);
  return f;
}

std::shared_ptr<Checkbox> Form::AddCheckbox(const std::string& label, bool checked,
                                            std::function<void(bool)> changed) {
  auto c = std::make_shared<Checkbox>();
  c->SetLabel(label);
  c->SetChecked(checked);
  c->SetChangedFunc(std::move(changed));
  AddFormItem(c);
  return c;
}

std::shared_ptr<Button> Form::AddButton(const std::string& label, std::function<void()> selected) {
  auto b = std::make_shared<Button>(label);
  b->SetSelectedFunc(std::move(selected));
  // Buttons skip AddFormItem, so they get no finished callback. Their styles are applied in
  // Layout.
  buttons_.push_back(b);
  return b;
}

Form& Form::Clear(bool includeButtons) {
  items_.clear();
  if (includeButtons) buttons_.clear();
  // Resetting to 0 means that when buttons are kept and no items remain, the first button takes
  // the focus next.
  focusIndex_ = 0;
  return *this;
}

std::shared_ptr<FormItem> Form::GetFormItem(int i) const {
  return i >= 0 && i < GetFormItemCount() ? items_[i] : nullptr;
}

std::shared_ptr<Button> Form::GetButton(int i) const {
  return i >= 0 && i < GetButtonCount() ? buttons_[i] : nullptr;
}

std::shared_ptr<Widget> Form::Element(int index) const {
  if (index < 0 || index >= ElementCount()) return nullptr;
  // Buttons follow the items in numbering. Example: with 3 items, index 3 is buttons_[0] and index
  // 4 is buttons_[1].
  if (index < GetFormItemCount()) return items_[index];
  return buttons_[index - GetFormItemCount()];
}

int Form::GetFocusedIndex() const {
  for (int i = 0; i < ElementCount(); ++i) {
    if (Element(i)->HasFocus()) return i;
  }
  return -1;
}

Form& Form::SetFocusIndex(int index) {
  // Example: with 5 elements, 7 becomes 4 and -2 becomes 0. With none, the index is always 0.
  focusIndex_ = std::clamp(index, 0, std::max(0, ElementCount() - 1));
  return *this;
}

void Form::MoveFocus(int delta, EventContext& ctx) {
  const int n = ElementCount();
  if (n == 0) return;
  int cur = GetFocusedIndex();
  // When nothing inside has the focus, movement starts from the remembered index.
  if (cur < 0) cur = focusIndex_;
  // The double modulo keeps the result non-negative. Example: cur 0, delta -1, n 5 gives (-1 + 5)
  // % 5 = 4, so the focus wraps to the last button.
  focusIndex_ = ((cur + delta) % n + n) % n;
  ctx.SetFocus(Element(focusIndex_));
}

void Form::ApplyColors(FormItem& item) {
  int labelWidth = 0;
  for (const auto& i : items_) {
    // The width is recomputed over all items on each call, with markup tags stripped, so every
    // field starts in the same column.
    labelWidth = std::max(labelWidth, DisplayWidth(StripTags(i->GetLabel())));
  }
  if (labelWidth > 0) ++labelWidth;  // one space between label and field
  item.SetFormAttributes(labelWidth, labelColor_, GetBackgroundColor(), fieldText_, fieldBackground_);
}

void Form::Layout() {
  const Rect in = InnerRect();
  int y = in.y;
  for (const auto& item : items_) {
    ApplyColors(*item);
    // The height is 1 while the row lies inside the rectangle and 0 once past the bottom, so
    // overflowing items stay laid out but empty.
    item->SetRect({in.x, y, in.width, std::max(0, std::min(1, in.y + in.height - y))});
    // Example: with padding 1, items land on rows y, y+2, y+4, and the button row follows the same
    // step.
    y += 1 + itemPadding_;
  }
  if (buttons_.empty()) return;
  int total = 0;
  // Each button is its label width plus 4 cells, with one cell between buttons. Example: labels
  // "OK" and "Cancel" give 6 + 10 + 1 = 17.
  for (const auto& b : buttons_) total += DisplayWidth(StripTags(b->GetLabel())) + 4;
  total += static_cast<int>(buttons_.size()) - 1;
  int x = in.x;
  // The offset is clamped at zero, so a button row wider than the form starts at the left edge.
  if (buttonsAlign_ == Align::Center) x = in.x + std::max(0, (in.width - total) / 2);
  if (buttonsAlign_ == Align::Right) x = in.x + std::max(0, in.width - total);
  // Buttons get height 0 when their row falls below the inner rectangle.
  const int h = y < in.y + in.height ? 1 : 0;
  for (const auto& b : buttons_) {
    const int w = DisplayWidth(StripTags(b->GetLabel())) + 4;
    b->SetStyle(buttonStyle_);
    b->SetActivatedStyle(buttonActivated_);
    b->SetRect({x, y, w, h});
    x += w + 1;
  }
}

void Form::SetRect(Rect r) {
  Widget::SetRect(r);
  Layout();
}

void Form::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  Layout();
  auto clip = canvas.PushClip(InnerRect());
  for (const auto& i : items_) i->Draw(canvas);
  for (const auto& b : buttons_) b->Draw(canvas);
}

bool Form::OnKey(const KeyEvent& ev, EventContext& ctx) {
  ctx_ = &ctx;
  const int cur = GetFocusedIndex();
  // This is true only when a button has the focus; -1 (nothing focused) is never at or above the
  // item count.
  const bool onButton = cur >= GetFormItemCount();
  // Without a cancel callback, Escape falls through to the focused element.
  if (ev.Is(Key::Escape) && onCancel_) {
    onCancel_();
    return true;
  }
  // Tab moves even when nothing inside is focused, starting from focusIndex_. Down and Up move
  // only when an element already has the focus. Tab and Backtab never reach the items.
  if (ev.Is(Key::Tab) || (ev.Is(Key::Down) && cur >= 0)) {
    MoveFocus(1, ctx);
    return true;
  }
  if (ev.Is(Key::Backtab) || (ev.Is(Key::Up) && cur >= 0)) {
    MoveFocus(-1, ctx);
    return true;
  }
  // Left and Right are taken only on buttons, so input fields keep their cursor keys.
  if (onButton && (ev.Is(Key::Right) || ev.Is(Key::Left))) {
    MoveFocus(ev.Is(Key::Right) ? 1 : -1, ctx);
    return true;
  }
  if (cur >= 0) return Element(cur)->DispatchKey(ev, ctx);
  return false;
}

bool Form::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  ctx_ = &ctx;
  for (int i = 0; i < ElementCount(); ++i) {
    const auto e = Element(i);
    if (e->InRect(ev.x, ev.y)) {
      if (e->DispatchMouse(ev, ctx)) {
        // The index is remembered only when the clicked element actually took the focus.
        if (e->HasFocus()) focusIndex_ = i;
        return true;
      }
    }
  }
  // A click on the form's empty space is still the form's.
  return ev.action == MouseAction::LeftDown || ev.action == MouseAction::LeftClick;
}

void Form::Focus(EventContext& ctx) {
  ctx_ = &ctx;
  // The clamp keeps the index in range. With no elements at all, Element returns nullptr and the
  // form focuses itself.
  if (auto e = Element(std::clamp(focusIndex_, 0, std::max(0, ElementCount() - 1)))) {
    ctx.SetFocus(e);
    return;
  }
  Widget::Focus(ctx);
}

bool Form::HasFocus() const {
  if (Widget::HasFocus()) return true;
  // Inner focus counts as the form's, which lets an enclosing Flex route keys here.
  return GetFocusedIndex() >= 0;
}

}  // namespace tolvane::ui
