// Form: labelled items stacked one per row, then a row of buttons; Tab/Shift+Tab move the focus.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/button.hpp"
#include "ui/checkbox.hpp"
#include "ui/form_item.hpp"
#include "ui/input_field.hpp"
#include "ui/widget.hpp"

namespace tolvane::ui {

/// Items (input fields, check boxes) one per row with their labels padded to
/// the longest, `itemPadding` empty rows between them, then the buttons in
/// one row (aligned by SetButtonsAlign). The focus moves through items then
/// buttons with Tab / Down / Enter (on fields) and backwards with
/// Backtab / Up, wrapping around; Left/Right move between buttons. Enter in
/// the last input field presses the first button instead. Escape
/// calls the cancel callback. The form's colours are handed to every item
/// and button when it is added.
class Form : public Widget {
 public:
  Form();

  /// Adds a ready-made item.
  Form& AddFormItem(std::shared_ptr<FormItem> item);
  /// Adds an input field; returns it for further setup.
  std::shared_ptr<InputField> AddInputField(const std::string& label, const std::string& value,
                                            int fieldWidth, int maxLength = 0,
                                            std::function<void(const std::string&)> changed = nullptr);
  std::shared_ptr<Checkbox> AddCheckbox(const std::string& label, bool checked,
                                        std::function<void(bool)> changed = nullptr);
  std::shared_ptr<Button> AddButton(const std::string& label, std::function<void()> selected);
  Form& Clear(bool includeButtons);

  [[nodiscard]] int GetFormItemCount() const { return static_cast<int>(items_.size()); }
  [[nodiscard]] std::shared_ptr<FormItem> GetFormItem(int i) const;
  [[nodiscard]] int GetButtonCount() const { return static_cast<int>(buttons_.size()); }
  [[nodiscard]] std::shared_ptr<Button> GetButton(int i) const;
  /// Index of the focused element: items 0..n-1, then buttons n..; -1 when none.
  [[nodiscard]] int GetFocusedIndex() const;
  /// Which element takes the focus when the form is focused (same numbering).
  Form& SetFocusIndex(int index);

  Form& SetItemPadding(int rows) {
    itemPadding_ = rows;
    return *this;
  }
  Form& SetButtonsAlign(Align a) {
    buttonsAlign_ = a;
    return *this;
  }
  Form& SetLabelColor(Color c) {
    labelColor_ = c;
    return *this;
  }
  Form& SetFieldTextColor(Color c) {
    fieldText_ = c;
    return *this;
  }
  Form& SetFieldBackgroundColor(Color c) {
    fieldBackground_ = c;
    return *this;
  }
  Form& SetButtonStyle(Style s) {
    buttonStyle_ = s;
    return *this;
  }
  Form& SetButtonActivatedStyle(Style s) {
    buttonActivated_ = s;
    return *this;
  }
  /// Escape anywhere in the form.
  void SetCancelFunc(std::function<void()> f) { onCancel_ = std::move(f); }

  void Draw(Canvas& canvas) override;
  void SetRect(Rect r) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;
  void Focus(EventContext& ctx) override;
  [[nodiscard]] bool HasFocus() const override;

 private:
  [[nodiscard]] std::shared_ptr<Widget> Element(int index) const;
  [[nodiscard]] const FormItem* LastInputField() const;
  [[nodiscard]] int ElementCount() const { return static_cast<int>(items_.size() + buttons_.size()); }
  void MoveFocus(int delta, EventContext& ctx);
  void Layout();
  void ApplyColors(FormItem& item);

  std::vector<std::shared_ptr<FormItem>> items_;
  std::vector<std::shared_ptr<Button>> buttons_;
  int focusIndex_ = 0;
  int itemPadding_ = 1;
  Align buttonsAlign_ = Align::Left;
  Color labelColor_;
  Color fieldText_;
  Color fieldBackground_;
  ::tolvane::ui::Style buttonStyle_;
  ::tolvane::ui::Style buttonActivated_;
  std::function<void()> onCancel_;
  EventContext* ctx_ = nullptr;  // for moving on when an item finishes itself
};

}  // namespace tolvane::ui
