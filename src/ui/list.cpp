// List: menu items, cursor movement and selection.
#include "ui/list.hpp"

#include <algorithm>

#include "ui/theme.hpp"

namespace tolvane::ui {

List::List() {
  const Theme& t = CurrentTheme();
  mainText_ = t.primaryText;
  secondaryText_ = t.tertiaryText;
  // The selected style puts the theme's primitive background in the text slot and the primary text
  // colour in the background slot.
  selected_ = Style(t.primitiveBackground, t.primaryText);
}

List& List::AddItem(std::string main, std::string secondary, char32_t shortcut, std::function<void()> selected) {
  // Duplicate texts and shortcuts are allowed; the current item is left as it is.
  items_.push_back({std::move(main), std::move(secondary), shortcut, std::move(selected)});
  return *this;
}

List& List::Clear() {
  items_.clear();
  // Resets the cursor and the scroll offset, so the next items start out showing from the top.
  current_ = 0;
  offset_ = 0;
  return *this;
}

std::string List::GetItemText(int index) const {
  // Any index outside 0..count-1 gives an empty string.
  return index >= 0 && index < GetItemCount() ? items_[index].main : "";
}

List& List::SetCurrentItem(int index) {
  if (items_.empty()) return *this;
  // Clamps into range and does not call the changed callback, unlike SetCurrent. An empty list is
  // left untouched.
  current_ = std::clamp(index, 0, GetItemCount() - 1);
  return *this;
}

void List::SetCurrent(int index) {
  if (items_.empty()) return;
  index = std::clamp(index, 0, GetItemCount() - 1);
  // The changed callback fires only on a real move. Example: with 3 items and current 2, Down
  // clamps to 2 and nothing is reported.
  if (index == current_) return;
  current_ = index;
  if (onChanged_) {
    const auto& it = items_[current_];
    onChanged_(current_, it.main, it.secondary, it.shortcut);
  }
}

void List::Activate(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  // Moves the cursor without calling the changed callback. The item's own callback runs first,
  // then the list-wide one.
  current_ = index;
  // Copy: a callback may clear or rebuild the list.
  const Item it = items_[index];
  if (it.selected) it.selected();
  if (onSelected_) onSelected_(index, it.main, it.secondary, it.shortcut);
}

void List::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  const Rect in = InnerRect();
  if (in.Empty()) return;
  auto clip = canvas.PushClip(in);
  const int per = RowsPerItem();
  // The number of whole items that fit, at least 1. Example: height 5 with secondary rows gives 2.
  const int fit = std::max(1, in.height / per);
  if (current_ < offset_) offset_ = current_;
  if (current_ >= offset_ + fit) offset_ = current_ - fit + 1;
  // Scrolls only as far as needed to show the current item, then clamps so that no empty space is
  // left below the last item. Example: 10 items, fit 4, current 7 and offset 0 give offset 4.
  offset_ = std::clamp(offset_, 0, std::max(0, GetItemCount() - fit));
  int y = in.y;
  for (int i = offset_; i < GetItemCount() && y < in.y + in.height; ++i) {
    const auto& it = items_[i];
    const bool cur = i == current_;
    const Style base(mainText_, GetBackgroundColor());
    const Style st = cur ? selected_ : base;
    std::string text = it.main;
    // The shortcut is shown as "(x) " before the main text.
    if (it.shortcut) text = "(" + std::string(1, static_cast<char>(it.shortcut)) + ") " + text;
    const auto runs = ParseTags(text, st);
    if (cur && fullLine_) canvas.Fill({in.x, y, in.width, 1}, U' ', st);
    canvas.PrintRuns(in.x, y, runs, in.width);
    ++y;
    // The secondary row is drawn only if a row is left, so the last item on screen may show
    // without it.
    if (showSecondary_ && y < in.y + in.height) {
      canvas.PrintRuns(in.x, y, ParseTags(it.secondary, Style(secondaryText_, GetBackgroundColor())), in.width);
      ++y;
    }
  }
}

bool List::OnKey(const KeyEvent& ev, EventContext&) {
  // Page Up and Page Down move by as many items as fit in the inner area.
  const int page = std::max(1, InnerRect().height / RowsPerItem());
  if (ev.Is(Key::Up) || ev.IsChar(U'k')) {
    SetCurrent(current_ - 1);
  } else if (ev.Is(Key::Down) || ev.IsChar(U'j')) {
    SetCurrent(current_ + 1);
  } else if (ev.Is(Key::Home) || ev.IsChar(U'g')) {
    SetCurrent(0);
  } else if (ev.Is(Key::End) || ev.IsChar(U'G')) {
    SetCurrent(GetItemCount() - 1);
  } else if (ev.Is(Key::PgUp)) {
    SetCurrent(current_ - page);
  } else if (ev.Is(Key::PgDn)) {
    SetCurrent(current_ + page);
  } else if (ev.Is(Key::Enter)) {
    Activate(current_);
  } else if (ev.Is(Key::Escape)) {
    if (!onDone_) return false;
    onDone_();
  } else if (ev.key == Key::Rune && ev.mods == Mod::None) {
    for (int i = 0; i < GetItemCount(); ++i) {
      if (items_[i].shortcut != 0 && items_[i].shortcut == ev.rune) {
        Activate(i);
        return true;
      }
    }
    return false;
  } else {
    return false;
  }
  return true;
}

bool List::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  const Rect in = InnerRect();
  // Maps the row to an item through the scroll offset; rows above the inner area give -1. Example:
  // offset 3 with secondary rows shown and a click on the fourth inner row gives 3 + 3/2 = 4.
  const int index = ev.y >= in.y ? offset_ + (ev.y - in.y) / RowsPerItem() : -1;
  switch (ev.action) {
    // Press moves the cursor and click activates, so a click fires the changed callback first,
    // then the selected callbacks.
    case MouseAction::LeftDown:
      ctx.SetFocus(Self());
      if (index >= 0 && index < GetItemCount()) SetCurrent(index);
      return true;
    case MouseAction::LeftClick:
      if (index >= 0 && index < GetItemCount()) Activate(index);
      return true;
    case MouseAction::WheelUp:
      SetCurrent(current_ - 1);
      return true;
    case MouseAction::WheelDown:
      SetCurrent(current_ + 1);
      return true;
    default:
      return false;
  }
}

}  // namespace tolvane::ui
