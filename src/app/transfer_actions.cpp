// Copy, move and rename actions: dispatch through the copy and rename registries.
#include "app/transfer_actions.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/copy_registry.hpp"
#include "app/panel.hpp"
#include "app/rename_dialogs.hpp"
#include "ops/copy_plan.hpp"

namespace tolvane {

namespace {

CopyHandler handlerFor(const App& app, const Panel& src, const Panel& dst) {
  if (!app.CopyHandlers) return defaultCopyHandler;
  return app.CopyHandlers->Get(src.GetType(), dst.GetType());
}

}  // namespace

void ActionCopy(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move) {
  if (items.empty()) return;
  handlerFor(app, src, dst)(app, src, dst, items, move);
}

void ActionMove(App& app, Panel& src, Panel& dst) {
  if (SamePlace(*src.GetSource(), *dst.GetSource())) {
    app.ShowErrorModal("Cannot move items to the same directory");
    return;
  }
  std::vector<ItemPtr> items = src.GetSelectedItems();
  if (items.empty()) return;
  std::stable_sort(items.begin(), items.end(),
                   [](const ItemPtr& a, const ItemPtr& b) { return getItemIndex(*a) > getItemIndex(*b); });
  handlerFor(app, src, dst)(app, src, dst, items, true);
}

void ActionRename(App& app, Panel& panel) {
  const std::string id = panel.GetCurrentRowID();
  if (id.empty()) return;
  RenameHandler handler = app.RenameHandlers ? app.RenameHandlers->Get(panel.GetType()) : RenameHandler{};
  if (!handler) {
    app.ShowErrorModal("Renaming not supported");
    return;
  }
  handler(app, panel, id);
}

}  // namespace tolvane
