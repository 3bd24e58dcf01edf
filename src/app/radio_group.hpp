// RadioGroup: an exclusive choice shown as check boxes "(*)" / "( )" in a form.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/checkbox.hpp"
#include "ui/form.hpp"

namespace tolvane {

class RadioGroup {
 public:
  explicit RadioGroup(std::vector<std::string> opts);
  RadioGroup(const RadioGroup&) = delete;
  RadioGroup& operator=(const RadioGroup&) = delete;

  int GetSelectedIndex() const { return selectedIndex; }
  /// Appends the check boxes to the form, in option order.
  void AddToForm(ui::Form& form);
  /// Ticks option `index` and unticks every other.
  void selectExclusive(int index);

  const std::vector<std::shared_ptr<ui::Checkbox>>& Checkboxes() const { return checkboxes; }

 private:
  std::vector<std::string> options;
  std::vector<std::shared_ptr<ui::Checkbox>> checkboxes;
  int selectedIndex = 0;
};

/// A group whose first option is ticked. Shared, since the boxes' callbacks refer back to it.
std::shared_ptr<RadioGroup> NewRadioGroup(std::vector<std::string> options);

}  // namespace tolvane
