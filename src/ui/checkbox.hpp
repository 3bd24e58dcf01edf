// Checkbox: a labelled on/off item toggled by Space, Enter or a click.
#pragma once

#include <functional>
#include <string>

#include "ui/form_item.hpp"

namespace tolvane::ui {

/// Shows the label, then the checked or unchecked text ("X" / " " by
/// default; a radio group uses "(*)" / "( )").
class Checkbox : public FormItem {
 public:
  Checkbox();

  /// Sets the state without calling the changed callback.
  Checkbox& SetChecked(bool on) { checked_ = on; return *this; }
  [[nodiscard]] bool IsChecked() const { return checked_; }
  Checkbox& SetCheckedString(std::string s) { checkedText_ = std::move(s); return *this; }
  Checkbox& SetUncheckedString(std::string s) { uncheckedText_ = std::move(s); return *this; }
  Checkbox& SetFieldTextColor(Color c) { fieldText_ = c; return *this; }
  Checkbox& SetFieldBackgroundColor(Color c) { fieldBackground_ = c; return *this; }
  /// Called when the user toggles the box, with the new state.
  void SetChangedFunc(std::function<void(bool)> f) { onChanged_ = std::move(f); }
  [[nodiscard]] const std::function<void(bool)>& GetChangedFunc() const { return onChanged_; }
  /// Toggles as the user would (calls the changed callback).
  void Toggle();
  [[nodiscard]] int GetFieldWidth() const override;

  void Draw(Canvas& canvas) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;

 private:
  bool checked_ = false;
  std::string checkedText_ = "X";
  std::string uncheckedText_ = " ";
  std::function<void(bool)> onChanged_;
};

}  // namespace tolvane::ui
