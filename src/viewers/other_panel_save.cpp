// Storing a made file in the other panel: the overwrite question, the import, the refresh.
#include "viewers/other_panel_save.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "app/copy_dialogs.hpp"
#include "core/read_watch.hpp"
#include "ui/tags.hpp"

namespace tolvane {

namespace {

std::shared_ptr<Panel> otherPanel(App& app) {
  const std::size_t destIdx = static_cast<std::size_t>(app.currentSlotIdx + 1) % app.slots.size();
  return app.slots[destIdx]->GetPanel();
}

// The import writes a host file or rewrites a whole container: off the UI thread,
// and Escape stops it before the destination is replaced.
void storeNow(App& app, const std::shared_ptr<disasmPanelItem>& file, const std::string& failurePrefix,
           const std::function<void()>& saved) {
  auto panel = otherPanel(app);
  SourcePtr source = panel->GetSource();
  std::weak_ptr<Panel> weakDest = panel;  // the work's thread holds no widget
  App* a = &app;
  app.RunStoppable(
      "Saving", file->name,
      [a, source, weakDest, file, failurePrefix, saved]() -> std::function<void()> {
        Status st = source->ImportItem(*file);
        const bool stopped = !st && !KeepReading(0);
        return [a, weakDest, failurePrefix, saved, st = std::move(st), stopped] {
          if (stopped) {
            a->ShowErrorModal("Save stopped; nothing was written");
            return;
          }
          if (!st) {
            a->ShowErrorModal(failurePrefix + ui::EscapeTags(st.error().message));
            return;
          }
          callDetached(saved);
          if (auto dest = weakDest.lock()) {
            dest->Relist(RelistMode::Quiet);
            dest->syncOtherPanels();
          }
          auto active = a->ActivePanel();
          active->Relist(RelistMode::Quiet);
          active->syncOtherPanels();
        };
      },
      StopMode::FinishWrites);
}

// A write into an image cut short is asked about first.
void store(App& app, const std::shared_ptr<disasmPanelItem>& file, const std::string& failurePrefix,
           const std::function<void()>& saved) {
  App* a = &app;
  app.ConfirmWriteInto(otherPanel(app)->GetSource(),
                       [a, file, failurePrefix, saved] { storeNow(*a, file, failurePrefix, saved); });
}

}  // namespace

void SaveIntoOtherPanel(App& app, std::shared_ptr<disasmPanelItem> file, std::string failurePrefix,
                        std::function<void()> saved) {
  auto existing = CheckExistingFiles(*otherPanel(app), {file});
  if (!existing) {
    app.ShowErrorModal(ui::EscapeTags(existing.error().message));
    return;
  }
  if (!existing->empty()) {
    App* a = &app;
    app.ShowConfirmModal(
        fmt::format("File {} already exists in destination. Overwrite?", ui::EscapeTags(file->name)),
        [a, file, failurePrefix, saved] { store(*a, file, failurePrefix, saved); });
    return;
  }
  store(app, file, failurePrefix, saved);
}

}  // namespace tolvane
