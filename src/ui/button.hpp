// Button: a label that runs a callback on Enter or a left click.
#pragma once

#include <functional>
#include <string>

#include "ui/widget.hpp"

namespace tolvane::ui {

/// A centred label on a background; the focused button uses its activated style.
class Button : public Widget {
 public:
  explicit Button(std::string label = "");

  Button& SetLabel(std::string label) { label_ = std::move(label); return *this; }
  [[nodiscard]] const std::string& GetLabel() const { return label_; }
  /// Label colours when not focused.
  Button& SetStyle(Style s) { style_ = s; return *this; }
  /// Label colours when focused.
  Button& SetActivatedStyle(Style s) { activated_ = s; return *this; }
  void SetSelectedFunc(std::function<void()> f) { onSelected_ = std::move(f); }
  /// Called with Tab, Backtab, Escape or arrow keys so a Form can move on.
  void SetExitFunc(std::function<void(Key)> f) { onExit_ = std::move(f); }
  /// Runs the selected callback as Enter would.
  void Press();

  void Draw(Canvas& canvas) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;

 private:
  std::string label_;
  Style style_;
  Style activated_;
  std::function<void()> onSelected_;
  std::function<void(Key)> onExit_;
};

}  // namespace tolvane::ui
