// "+" and "-": the pattern dialog that marks or unmarks a panel's files.
#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"

namespace tolvane {

namespace {

// The last pattern typed, offered again the next time (for the whole run).
std::string& lastPattern() {
  static std::string pattern = "*";
  return pattern;
}

}  // namespace

void ShowMarkPatternDialog(App& app, Panel& panel, bool mark) {
  auto target = std::static_pointer_cast<Panel>(panel.Self());
  auto form = std::make_shared<ui::Form>();
  auto field = form->AddInputField("Pattern: ", lastPattern(), 0);
  auto close = std::make_shared<CloseFunc>();
  App* a = &app;
  form->AddButton("OK", [a, field, target, close, mark] {
    const std::string pattern = field->GetText();
    auto keep = target;  // the form and this closure go away with the dialog
    App* ap = a;
    callDetached(*close);
    if (pattern.empty()) return;
    lastPattern() = pattern;
    keep->MarkMatching(pattern, mark);
    ap->FocusActivePanel();
  });
  form->AddButton("Cancel", [close] { callDetached(*close); });
  form->SetFocusIndex(0);
  *close = app.ShowFormModal(FormModalConfig{mark ? "Select" : "Unselect", "", form, 44, 0, nullptr});
}

}  // namespace tolvane
