// F7: create a directory in a host-directory panel.
#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "ui/tags.hpp"

namespace tolvane {

namespace {

// Strips the six C white-space characters from both ends. A name of only white space becomes ""
// and counts as empty.
std::string trimSpace(const std::string& s) {
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

/// The host's error in the usual "op path: reason" form, reason in lower case.
std::string hostError(const char* op, const std::string& path, int err) {
  // Only an ASCII capital at the start is lowered. For example, "No such file or directory"
  // becomes "mkdir /x/y: no such file or directory".
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return fmt::format("{} {}: {}", op, path, reason);
}

}  // namespace

void App::ActionMkDir(Panel& panel) {
  // Only host-folder panels create directories; any other panel returns without a word.
  if (panel.GetType() != "filesystem") return;
  auto target = std::static_pointer_cast<Panel>(panel.Self());

  auto form = std::make_shared<ui::Form>();
  auto field = form->AddInputField("Directory name: ", "", 0);
  auto close = std::make_shared<CloseFunc>();
  // An empty name or a failed mkdir shows an error modal over the dialog, which stays open. Only a
  // trailing '/' is allowed for in the join: dir "/" with "a" gives "/a". The 0755 mode is further
  // reduced by the umask.
  form->AddButton("Create", [this, field, target, close] {
    std::string name = trimSpace(field->GetText());
    if (name.empty()) {
      ShowErrorModal("Directory name cannot be empty");
      return;
    }
    std::string dir = target->GetPath();
    std::string path = dir.ends_with('/') ? dir + name : dir + "/" + name;
    if (::mkdir(path.c_str(), 0755) != 0) {
      ShowErrorModal(
          fmt::format("Failed to create directory: {}", ui::EscapeTags(hostError("mkdir", path, errno))));
      return;
    }
    auto keep = target;  // the form and this closure go away with the dialog
    callDetached(*close);
    // The panel relists with a progress box, then every other panel showing the same place relists
    // quietly.
    keep->Relist(RelistMode::WithBox);
    keep->syncOtherPanels();
  });
  form->AddButton("Cancel", [close] { callDetached(*close); });
  form->SetFocusIndex(0);
  *close = ShowFormModal(FormModalConfig{"Create Directory", "", form, 50, 0, nullptr});
}

}  // namespace tolvane
