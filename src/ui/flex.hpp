// Flex: lays out children in a row or a column by fixed sizes and proportions.
#pragma once

#include <memory>
#include <vector>

#include "ui/widget.hpp"

namespace tolvane::ui {

enum class Direction { Horizontal, Vertical };

/// Children side by side (Horizontal) or stacked (Vertical) inside the inner
/// rectangle. An item with fixedSize > 0 gets exactly that many cells; the
/// rest is shared among the others by proportion (the last flexible item
/// takes the rounding remainder). A null item is empty space. Focus goes to the first item added with
/// focus = true.
class Flex : public Widget {
 public:
  explicit Flex(Direction d = Direction::Vertical) : direction_(d) {}

  Flex& SetDirection(Direction d) { direction_ = d; return *this; }
  [[nodiscard]] Direction GetDirection() const { return direction_; }
  /// Appends an item (nullptr for empty space).
  Flex& AddItem(std::shared_ptr<Widget> item, int fixedSize, int proportion, bool focus);
  /// Removes every occurrence of `item`.
  Flex& RemoveItem(const std::shared_ptr<Widget>& item);
  /// Changes the size of an item already added.
  Flex& ResizeItem(const std::shared_ptr<Widget>& item, int fixedSize, int proportion);
  Flex& Clear();
  [[nodiscard]] int GetItemCount() const { return static_cast<int>(items_.size()); }
  [[nodiscard]] std::shared_ptr<Widget> GetItem(int i) const;

  void Draw(Canvas& canvas) override;
  void SetRect(Rect r) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;
  void Focus(EventContext& ctx) override;
  [[nodiscard]] bool HasFocus() const override;

 private:
  struct Item {
    std::shared_ptr<Widget> widget;
    int fixed;
    int proportion;
    bool focus;
  };
  void Layout();

  Direction direction_;
  std::vector<Item> items_;
};

}  // namespace tolvane::ui
