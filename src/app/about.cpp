// The About box.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/version.hpp"

namespace tolvane {

namespace {
constexpr const char* kMaker = "Made by the Tolvane developers";
constexpr const char* kWebPage = "https://tolvane.example.org";
}  // namespace

void App::ShowAbout() {
  auto form = std::make_shared<ui::Form>();
  // The close function starts empty and is filled only once ShowFormModal returns, so the OK
  // handler holds it by shared pointer to see that later value.
  auto close = std::make_shared<CloseFunc>();
  // Runs through callDetached because closing removes the page whose button owns this handler.
  form->AddButton("OK", [close] { callDetached(*close); });
  std::string message =
      fmt::format("{} v{}\n\n{}\n\n[blue::u]{}[-:-:-]", kProgramName, kVersion, kMaker, kWebPage);
  *close = ShowFormModal(FormModalConfig{"", message, form, 0, 0, nullptr});
}

}  // namespace tolvane
