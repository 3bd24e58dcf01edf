// List: a vertical list of items for menus; Enter or a click selects one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/widget.hpp"

namespace tolvane::ui {

/// Items with a main text, an optional secondary text (shown on the next row
/// when enabled) and an optional shortcut character. Up/Down/Home/End/PgUp/
/// PgDn (and j/k) move; Enter, a shortcut or a left click select; Escape calls
/// the done callback. Texts may contain colour tags.
class List : public Widget {
 public:
  List();

  using SelectedFunc = std::function<void(int index, const std::string& main, const std::string& secondary,
                                          char32_t shortcut)>;

  List& AddItem(std::string main, std::string secondary = "", char32_t shortcut = 0,
                std::function<void()> selected = nullptr);
  List& Clear();
  [[nodiscard]] int GetItemCount() const { return static_cast<int>(items_.size()); }
  [[nodiscard]] std::string GetItemText(int index) const;
  List& SetCurrentItem(int index);
  [[nodiscard]] int GetCurrentItem() const { return current_; }
  List& ShowSecondaryText(bool on) { showSecondary_ = on; return *this; }
  /// Highlight the whole row of the current item, not just its text.
  List& SetHighlightFullLine(bool on) { fullLine_ = on; return *this; }
  List& SetMainTextColor(Color c) { mainText_ = c; return *this; }
  List& SetSecondaryTextColor(Color c) { secondaryText_ = c; return *this; }
  List& SetSelectedStyle(Style s) { selected_ = s; return *this; }
  /// Called for any item selected (after the item's own callback).
  void SetSelectedFunc(SelectedFunc f) { onSelected_ = std::move(f); }
  void SetChangedFunc(SelectedFunc f) { onChanged_ = std::move(f); }
  /// Escape.
  void SetDoneFunc(std::function<void()> f) { onDone_ = std::move(f); }

  void Draw(Canvas& canvas) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;

 private:
  struct Item {
    std::string main;
    std::string secondary;
    char32_t shortcut;
    std::function<void()> selected;
  };
  void Activate(int index);
  void SetCurrent(int index);
  [[nodiscard]] int RowsPerItem() const { return showSecondary_ ? 2 : 1; }

  std::vector<Item> items_;
  int current_ = 0;
  int offset_ = 0;
  bool showSecondary_ = true;
  bool fullLine_ = false;
  Color mainText_;
  Color secondaryText_;
  Style selected_;
  SelectedFunc onSelected_;
  SelectedFunc onChanged_;
  std::function<void()> onDone_;
};

}  // namespace tolvane::ui
