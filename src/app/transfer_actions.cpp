// Copy, move and rename actions: the copy dialogs, and the rename dialog for the panel's kind.
#include "app/transfer_actions.hpp"

#include "app/app.hpp"
#include "app/copy_dialogs.hpp"
#include "app/panel.hpp"
#include "app/rename_dialogs.hpp"
#include "ops/copy_plan.hpp"

namespace tolvane {

// An empty list returns before StartCopy, so nothing starts and no dialog opens; otherwise the
// caller's `move` flag goes through unchanged.
void ActionCopy(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move) {
  if (items.empty()) return;
  StartCopy(app, src, dst, items, move);
}

void ActionMove(App& app, Panel& src, Panel& dst) {
  // The same-place check runs before the selection is read, so a move into the panel's own
  // directory is refused with an error even when nothing is selected.
  if (SamePlace(*src.GetSource(), *dst.GetSource())) {
    app.ShowErrorModal("Cannot move items to the same directory");
    return;
  }
  std::vector<ItemPtr> items = src.GetSelectedItems();
  if (items.empty()) return;
  StartCopy(app, src, dst, items, true);
}

void ActionRename(App& app, Panel& panel) {
  const std::string id = panel.GetCurrentRowID();
  if (id.empty()) return;
  // A missing registry leaves the handler empty, so it ends in the same error as a panel type with
  // no handler.
  RenameHandler handler = app.RenameHandlers ? app.RenameHandlers->Get(panel.GetType()) : RenameHandler{};
  if (!handler) {
    app.ShowErrorModal("Renaming not supported");
    return;
  }
  handler(app, panel, id);
}

}  // namespace tolvane
