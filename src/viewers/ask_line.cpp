// The one-field dialog: the form, closing it and handing the focus back.
#include "viewers/ask_line.hpp"

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "ui/form.hpp"
#include "ui/input_field.hpp"

namespace tolvane {

// close is filled only after ShowFormModal returns, so the buttons and leave read it through the
// shared pointer when they run.
void AskLine(App& app, const std::string& title, const std::string& label, const std::string& initial,
             const std::string& action, std::weak_ptr<ui::Widget> refocus,
             std::function<void(const std::string&)> done) {
  auto form = std::make_shared<ui::Form>();
  auto field = form->AddInputField(label, initial, 0);
  auto close = std::make_shared<CloseFunc>();
  App* a = &app;
  // refocus is locked before the modal closes, because closing destroys this closure. The focus is
  // given back only if the widget still exists.
  auto leave = [a, close, refocus] {
    App* application = a;  // locals: closing destroys the closures of the form
    auto back = refocus.lock();
    callDetached(*close);
    if (back) application->Application->SetFocus(back);
  };
  std::weak_ptr<ui::InputField> weakField = field;
  // Reads the field text and copies done and leave before closing, because the close destroys this
  // lambda's captures.
  form->AddButton(action, [leave, weakField, done] {
    auto f = weakField.lock();
    const std::string text = f ? f->GetText() : std::string();
    auto then = done;
    auto go = leave;
    go();
    if (then) then(text);
  });
  form->AddButton("Cancel", [leave] {
    auto go = leave;
    go();
  });
  *close = app.ShowFormModal(FormModalConfig{title, "", form, 50, 0, leave});
}

}  // namespace tolvane
