// A one-field dialog of the viewers: search texts and offsets.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/widget.hpp"

namespace tolvane {

class App;

/// Shows a dialog titled `title` with one input field and the buttons
/// `action` and "Cancel". The action closes it, hands the focus back to
/// `refocus` and then calls `done` with the text; Cancel or Escape only close.
void AskLine(App& app, const std::string& title, const std::string& label, const std::string& initial,
             const std::string& action, std::weak_ptr<ui::Widget> refocus,
             std::function<void(const std::string&)> done);

}  // namespace tolvane
