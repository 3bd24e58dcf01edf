// Exclusive choice over check boxes.
#include "app/radio_group.hpp"

namespace tolvane {

RadioGroup::RadioGroup(std::vector<std::string> opts) : options(std::move(opts)) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    auto cb = std::make_shared<ui::Checkbox>();
    // The trailing space separates the label from the "(*)" mark.
    cb->SetLabel(options[i] + " ");
    cb->SetCheckedString("(*)");
    cb->SetUncheckedString("( )");
    // The first box starts ticked, matching selectedIndex's initial 0.
    cb->SetChecked(i == 0);
    checkboxes.push_back(cb);
  }
}

std::shared_ptr<RadioGroup> NewRadioGroup(std::vector<std::string> options) {
  auto g = std::make_shared<RadioGroup>(std::move(options));
  // The boxes are owned by the group and hold these callbacks, so a strong capture would keep the
  // group alive through its own boxes.
  std::weak_ptr<RadioGroup> weak = g;
  for (std::size_t i = 0; i < g->Checkboxes().size(); ++i) {
    const int index = static_cast<int>(i);
    g->Checkboxes()[i]->SetChangedFunc([weak, index](bool checked) {
      auto self = weak.lock();
      if (!self) return;
      if (checked) {
        self->selectExclusive(index);
      } else if (index == self->GetSelectedIndex()) {
        // The ticked option cannot be unticked by the user: exactly one stays ticked.
        self->Checkboxes()[static_cast<std::size_t>(index)]->SetChecked(true);
      }
    });
  }
  return g;
}

void RadioGroup::AddToForm(ui::Form& form) {
  for (auto& cb : checkboxes) form.AddFormItem(cb);
}

void RadioGroup::selectExclusive(int index) {
  // An index out of range leaves the choice unchanged.
  if (index < 0 || index >= static_cast<int>(checkboxes.size())) return;
  // selectedIndex is set before the others are unticked. When their callbacks then run with false,
  // they see they are not the selected one and do not tick themselves again.
  selectedIndex = index;
  checkboxes[static_cast<std::size_t>(index)]->SetChecked(true);
  for (std::size_t i = 0; i < checkboxes.size(); ++i) {
    if (static_cast<int>(i) == index || !checkboxes[i]->IsChecked()) continue;
    checkboxes[i]->SetChecked(false);
    // The changed callback is called by hand with false, so each box unticked here is announced.
    if (const auto& changed = checkboxes[i]->GetChangedFunc()) changed(false);
  }
}

}  // namespace tolvane
