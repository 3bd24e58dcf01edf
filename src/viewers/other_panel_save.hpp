// Storing a file made from the current item (a listing, a picture) in the other panel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "ui/form.hpp"
#include "viewers/disasm_panel_item.hpp"

namespace tolvane {

/// Stores `file` in the inactive panel's source. When a file of its name is
/// there already, asks "File %s already exists in destination. Overwrite?"
/// first. A failure shows `failurePrefix` followed by the reason. On success
/// runs `saved` (closing the form that asked) and refreshes both panels.
void SaveIntoOtherPanel(App& app, std::shared_ptr<disasmPanelItem> file, std::string failurePrefix,
                        std::function<void()> saved);

/// Shows `form` as a modal titled `title` with an `action` button and "Cancel".
/// The page owns the form, the buttons own the state and the state the fields:
/// everything goes when the page is closed. Each handler works on a local copy
/// of the state, as closing destroys the handler while it runs. `State` keeps the
/// page's close function in its `close` member.
template <class State>
void ShowFormWithState(App& app, const std::shared_ptr<ui::Form>& form, const std::shared_ptr<State>& state,
                       const std::string& title, const std::string& action,
                       void (*run)(const std::shared_ptr<State>&)) {
  form->AddButton(action, [state, run] {
    auto s = state;
    run(s);
  });
  auto closeForm = [state] {
    auto s = state;
    callDetached(s->close);
  };
  form->AddButton("Cancel", closeForm);
  state->close = app.ShowFormModal(FormModalConfig{title, "", form, 50, 0, closeForm});
}

}  // namespace tolvane
