// The File menu and the drive menu: pop-up lists at a screen cell.
#include <algorithm>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/dynamic_border_wrapper.hpp"
#include "app/menu_list.hpp"
#include "app/mouse_blocker.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "app/positioned.hpp"
#include "fs/datasource_fs.hpp"
#include "ui/tags.hpp"
#include "ui/utf8.hpp"
#include "viewers/disassemble_file.hpp"
#include "viewers/save_screen_png.hpp"

namespace tolvane {

// Only the root; HomeFolder is added by the drive menu itself.
std::vector<std::string> GetDrives() { return {"/"}; }

namespace {

/// Shows a bordered list at (column, row); a click outside it or Escape calls `close`.
CloseFunc showPopup(App& app, const std::shared_ptr<ui::List>& list, ui::Rect place,
                    const std::shared_ptr<CloseFunc>& close) {
  // Escape, through the list's done func, and a left click outside the list, through the blocker,
  // both end up in the same `close`. The return value is ShowModal's own close function.
  list->SetBorder(true);
  auto bordered = std::make_shared<dynamicBorderWrapper>(list, list);
  auto layer = std::make_shared<Positioned>(bordered, place);
  auto blocker = std::make_shared<mouseBlocker>(layer, [close] { callDetached(*close); });
  list->SetDoneFunc([close] { callDetached(*close); });
  return app.ShowModal(blocker, list);
}

}  // namespace

void App::ShowFileMenu(int column, int row) {
  auto list = newMenuList();
  list->SetTitle(" File ");
  // `close` starts empty and is filled with showPopup's result. The items dereference it only when
  // chosen, and by then it is set.
  auto close = std::make_shared<CloseFunc>();
  App* app = this;
  list->AddItem("Disassemble...", "", 0, [app, close] {
    App* a = app;  // this closure goes away with the menu
    callDetached(*close);
    ActionDisassembleFile(*a);
  });
  list->AddItem("Save screen as PNG...", "", 0, [app, close] {
    App* a = app;
    callDetached(*close);
    ActionSaveScreenPng(*a);
  });
  *close = showPopup(*this, list, ui::Rect{column, row, 25, 4}, close);
}

// driveMenuSlot stays set while the menu is open (Panel::Draw asks IsDriveMenuOpenForPrimitive to
// draw the raised marker). It is cleared by the `close` defined below.
void App::ShowDriveMenu(PanelSlot* slot, int column, int row) {
  driveMenuSlot = slot;
  auto list = newMenuList();
  list->SetTitle(" Drives ");

  // There are two levels. removePage receives the popup's own close, and `close` wraps it with the
  // focus hand-back. showPopup is given `close`, so Escape and an outside click also restore the
  // focus.
  auto removePage = std::make_shared<CloseFunc>();
  // Closing hands the focus to the slot's panel, which makes that slot the active one.
  App* app = this;
  auto close = std::make_shared<CloseFunc>([app, slot, removePage] {
    App* a = app;  // locals: removing the page destroys this closure
    PanelSlot* s = slot;
    a->driveMenuSlot = nullptr;
    callDetached(*removePage);
    a->Application->SetFocus(s->GetPanel()->GetTable());
  });

  // Each label widens the menu to its code points plus 4, and the result is capped at 70. For
  // example, a 40-code-point path gives 44.
  int width = 30;
  auto add = [&](const std::string& label, std::function<void()> chosen) {
    width = std::max(width, static_cast<int>(ui::CodePointCount(label)) + 4);
    // The width is counted on the raw label. The label is escaped so that a "[" in a path is not
    // read as a colour tag.
    list->AddItem(ui::EscapeTags(label), "", 0, std::move(chosen));
  };
  std::vector<std::string> folders = GetDrives();
  if (const std::string home = HomeFolder(); !home.empty()) folders.push_back(home);
  for (const auto& folder : folders) {
    // The menu closes only once the new panel is placed. If the folder fails to list, an error
    // dialog appears and the menu stays open.
    add(folder, [app, slot, folder, close] {
      app->ShowLocation(slot, NewFsDataSource(AbsolutePath(folder), nullptr, app->Extensions),
                        [close] { callDetached(*close); });
    });
  }
  // The other slot is whichever of slots 0 and 1 is not `slot`.
  PanelSlot* other = slots[0].get() == slot ? slots[1].get() : slots[0].get();
  if (other != nullptr && other->GetPanel()) {
    auto otherPanel = other->GetPanel();
    add(otherPanel->LocationText(), [app, slot, otherPanel, close] {
      app->ShowLocation(slot, app->SameLocation(otherPanel->GetSource()), [close] { callDetached(*close); });
    });
  }
  // The menu closes before the dialog opens, so the dialog gets the focus.
  add("Go to...", [app, slot, close] {
    App* a = app;
    PanelSlot* s = slot;
    callDetached(*close);
    a->ShowGoToDialog(s);
  });

  // The height is the item count plus the two border rows. For example, "/", home, the other panel
  // and "Go to..." make 4 items, giving a height of 6.
  const int height = static_cast<int>(list->GetItemCount()) + 2;
  *removePage = showPopup(*this, list, ui::Rect{column, row, std::min(width, 70), height}, close);
}

void App::ShowGoToDialog(PanelSlot* slot) {
  auto form = std::make_shared<ui::Form>();
  auto field = form->AddInputField("Path: ", "", 0);
  auto close = std::make_shared<CloseFunc>();
  App* app = this;
  form->AddButton("OK", [app, slot, field, close] {
    App* a = app;
    PanelSlot* s = slot;
    const std::string typed = field->GetText();
    // An empty field does nothing, and the dialog stays open.
    if (typed.empty()) return;
    auto base = s->GetPanel()->GetSource();
    // A relative path starts at the folder the panel shows (or the one holding its container).
    std::string folder = base->GetPath();
    // For a container, GetPath is the container file, so relative paths start from the folder that
    // holds it.
    if (dynamic_cast<const FsDataSource*>(base.get()) == nullptr) folder = ParentFolder(folder);
    // A container file is read and parsed whole: that runs on a task of its own.
    a->RunStoppable("Opening", typed,
                    [a, s, close, path = ResolveUserPath(typed, folder),
                     sorts = a->GlobalSortSettings]() -> std::function<void()> {
                      // OpenLocation runs on the task's thread and stats and parses there.
                      auto source = a->OpenLocation(path);
                      if (!source) return a->ErrorDialogLater(ui::EscapeTags(source.error().message));
                      auto listing = SortAndList(**source, sorts);
                      if (!listing) return a->ErrorDialogLater(ui::EscapeTags(listing.error().message));
                      // The dialog closes only on success. On an error, the error dialog shows and
                      // the Go to dialog stays for another try.
                      return [a, s, close, source = *source, listing = std::move(*listing)]() mutable {
                        callDetached(*close);
                        auto panel = NewPanel(a, source);
                        panel->ShowListing(std::move(listing));
                        a->PlacePanel(s, panel);
                        a->Application->SetFocus(s->GetPanel()->GetTable());
                      };
                    });
  });
  form->AddButton("Cancel", [close] { callDetached(*close); });
  form->SetFocusIndex(0);
  *close = ShowFormModal(FormModalConfig{"Go to", "", form, 60, 0, nullptr});
}

}  // namespace tolvane
