// Flex: fixed and proportional layout of children along one direction.
#include "ui/flex.hpp"

#include <algorithm>

namespace tolvane::ui {

// Lays out child widgets along one axis inside the inner rectangle. Each item has a fixed size, a
// proportion and a focus flag. Layout runs on every SetRect and every Draw. It first sums the
// fixed sizes and the proportions, then shares the leftover space among the flexible items, and
// clips every size to the space that remains. Items are matched by pointer identity. Keys go to
// the first focused child, mouse events go to the first child containing the point, and Focus goes
// to the first item flagged with focus.
Flex& Flex::AddItem(std::shared_ptr<Widget> item, int fixedSize, int proportion, bool focus) {
  items_.push_back({std::move(item), fixedSize, proportion, focus});
  return *this;
}

Flex& Flex::RemoveItem(const std::shared_ptr<Widget>& item) {
  // Every entry holding the same pointer is removed, so a widget added twice disappears
  // completely, and a nullptr argument removes every empty-space item.
  std::erase_if(items_, [&](const Item& i) { return i.widget == item; });
  return *this;
}

Flex& Flex::ResizeItem(const std::shared_ptr<Widget>& item, int fixedSize, int proportion) {
  // Every matching entry is updated, and an unknown widget is a silent no-op. The new sizes apply
  // at the next SetRect or Draw.
  for (auto& i : items_) {
    if (i.widget == item) {
      i.fixed = fixedSize;
      i.proportion = proportion;
    }
  }
  return *this;
}

Flex& Flex::Clear() {
  items_.clear();
  return *this;
}

std::shared_ptr<Widget> Flex::GetItem(int i) const {
  // An out-of-range index returns nullptr, which looks the same as an empty-space item.
  if (i < 0 || i >= GetItemCount()) return nullptr;
  return items_[i].widget;
}

void Flex::SetRect(Rect r) {
  Widget::SetRect(r);
  Layout();
}

void Flex::Layout() {
  const Rect inner = InnerRect();
  const bool horizontal = direction_ == Direction::Horizontal;
  const int total = horizontal ? inner.width : inner.height;
  int fixedSum = 0;
  int proportionSum = 0;
  for (const auto& i : items_) {
    // An item with a fixed size above zero uses only that size, and its proportion is ignored.
    if (i.fixed > 0) {
      fixedSum += i.fixed;
    } else {
      proportionSum += i.proportion;
    }
  }
  // Clamped at zero, so when the fixed sizes overflow the space, the flexible items get nothing.
  int spare = std::max(0, total - fixedSum);
  int pos = horizontal ? inner.x : inner.y;
  // This is the last item that will receive a share. It takes spare minus what the earlier shares
  // used, so the rounding loss lands on it. Example: with spare 10 and proportions 1, 1, 1, the
  // sizes are 3, 3 and 4.
  int lastFlexible = -1;
  for (int k = 0; k < GetItemCount(); ++k) {
    if (items_[k].fixed <= 0 && items_[k].proportion > 0) lastFlexible = k;
  }
  int given = 0;
  const int end = pos + total;
  for (int k = 0; k < GetItemCount(); ++k) {
    const auto& i = items_[k];
    int size = 0;
    if (i.fixed > 0) {
      size = i.fixed;
    } else if (proportionSum > 0 && i.proportion > 0) {
      size = k == lastFlexible ? spare - given : spare * i.proportion / proportionSum;
      given += size;
    }
    // Clipping to end - pos keeps every child inside the rectangle. Example: with total 20 and
    // fixed items of 15 and 10, the second item gets 5, and any later items get 0.
    size = std::max(0, std::min(size, end - pos));
    if (i.widget) {
      i.widget->SetRect(horizontal ? Rect{pos, inner.y, size, inner.height} : Rect{inner.x, pos, inner.width, size});
    }
    pos += size;
  }
}

void Flex::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  // Relayout on each draw makes AddItem and ResizeItem visible without a SetRect call.
  Layout();
  auto clip = canvas.PushClip(InnerRect());
  for (const auto& i : items_) {
    // Items with an empty rectangle, such as those clipped to zero size, are not drawn.
    if (i.widget && !i.widget->GetRect().Empty()) i.widget->Draw(canvas);
  }
}

bool Flex::OnKey(const KeyEvent& ev, EventContext& ctx) {
  for (const auto& i : items_) {
    // Only the first focused child sees the key, and its answer is final: no other child is tried.
    if (i.widget && i.widget->HasFocus()) return i.widget->DispatchKey(ev, ctx);
  }
  return false;
}

bool Flex::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  for (const auto& i : items_) {
    if (i.widget && i.widget->InRect(ev.x, ev.y)) return i.widget->DispatchMouse(ev, ctx);
  }
  return false;
}

void Flex::Focus(EventContext& ctx) {
  for (const auto& i : items_) {
    // Only the first item flagged with focus receives it. Without one, the flex focuses itself.
    if (i.widget && i.focus) {
      ctx.SetFocus(i.widget);
      return;
    }
  }
  Widget::Focus(ctx);
}

bool Flex::HasFocus() const {
  if (Widget::HasFocus()) return true;
  return std::any_of(items_.begin(), items_.end(), [](const Item& i) { return i.widget && i.widget->HasFocus(); });
}

}  // namespace tolvane::ui
