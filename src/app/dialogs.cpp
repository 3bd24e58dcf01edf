// Showing and closing dialog pages; error and confirmation dialogs.
#include <fmt/format.h>

#include <atomic>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "ui/form.hpp"
#include "ui/tags.hpp"

namespace tolvane {

namespace {

// One counter for the whole run, so page names never repeat even when
// dialogs are opened from queued closures.
std::atomic<int> modalCounter{0};

}  // namespace

CloseFunc App::ShowModal(std::shared_ptr<ui::Widget> widget, std::shared_ptr<ui::Widget> focus) {
  const std::string name = fmt::format("modal_{}", modalCounter.fetch_add(1) + 1);
  Pages->AddPage(name, std::move(widget), true, true);
  if (focus) Application->SetFocus(std::move(focus));
  App* app = this;
  return [app, name] {
    // A local copy: removing the page may destroy the widget that holds this closure.
    std::string page = name;
    app->RemovePage(page);
  };
}

void App::RemovePage(const std::string& name) {
  std::shared_ptr<ui::Widget> page = Pages->GetPage(name);
  Pages->RemovePage(name);
  // The queued closure holds the last reference and runs after this event.
  if (page) Application->QueueUpdate([page] {});
}

CloseFunc App::ShowFormModal(FormModalConfig config) {
  if (config.ScreenRows == 0) config.ScreenRows = Pages->GetRect().height;
  FormModal m = NewFormModal(std::move(config));
  CloseFunc close = ShowModal(m.GetPrimitive(), m.GetFocusTarget());
  m.SetEscapeFunc(close);
  return close;
}

void App::ShowErrorModal(const std::string& message) {
  auto form = std::make_shared<ui::Form>();
  auto close = std::make_shared<CloseFunc>();
  form->AddButton("OK", [close] { callDetached(*close); });
  *close = ShowFormModal(FormModalConfig{"", message, form, 0, 0, nullptr});
}

void App::ShowConfirmModal(const std::string& message, std::function<void()> onYes, bool focusNo) {
  auto form = std::make_shared<ui::Form>();
  auto close = std::make_shared<CloseFunc>();
  form->AddButton("Yes", [close, onYes] {
    auto yes = onYes;  // the button and this closure go away with the dialog
    callDetached(*close);
    if (yes) yes();
  });
  form->AddButton("No", [close] { callDetached(*close); });
  form->SetFocusIndex(focusNo ? 1 : 0);
  *close = ShowFormModal(FormModalConfig{"", message, form, 0, 0, nullptr});
}

void App::ConfirmWriteInto(const SourcePtr& target, std::function<void()> write) {
  auto* cut = dynamic_cast<CutShortImage*>(target.get());
  const std::string name = cut != nullptr ? cut->UnacceptedCut() : "";
  if (name.empty()) {
    callDetached(write);
    return;
  }
  ShowConfirmModal(fmt::format("{} is cut short; writing it will lose the missing part. Write anyway?",
                               ui::EscapeTags(name)),
                   [target, cut, write] {
                     cut->AcceptLoss();
                     callDetached(write);
                   },
                   true);
}

}  // namespace tolvane
