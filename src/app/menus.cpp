// The File menu and the drive menu: pop-up lists at a screen cell.
#include "app/app.hpp"
#include "app/dynamic_border_wrapper.hpp"
#include "app/menu_list.hpp"
#include "app/mouse_blocker.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "app/positioned.hpp"
#include "fs/datasource_fs.hpp"
#include "ui/tags.hpp"
#include "viewers/disassemble_file.hpp"
#include "viewers/save_screen_png.hpp"

namespace tolvane {

std::vector<std::string> GetDrives() { return {"/"}; }

namespace {

/// Shows a bordered list at (column, row); a click outside it or Escape calls `close`.
CloseFunc showPopup(App& app, const std::shared_ptr<ui::List>& list, ui::Rect place,
                    const std::shared_ptr<CloseFunc>& close) {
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

void App::ShowDriveMenu(PanelSlot* slot, int column, int row) {
  driveMenuSlot = slot;
  auto drives = GetDrives();
  auto list = newMenuList();
  list->SetTitle(" Drives ");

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
  for (const auto& drive : drives) {
    list->AddItem(ui::EscapeTags(drive), "", 0, [app, slot, drive, close] {
      auto panel = NewPanel(app, NewFsDataSource(AbsolutePath(drive), nullptr, app->Extensions));
      if (auto st = panel->Refresh(); !st) {
        app->ShowErrorModal(ui::EscapeTags(st.error().message));
        return;
      }
      slot->SetPanel(panel);
      callDetached(*close);
    });
  }
  const int height = static_cast<int>(drives.size()) + 2;
  *removePage = showPopup(*this, list, ui::Rect{column, row, 30, height}, close);
}

}  // namespace tolvane
