// Copy, move and rename actions: dispatch through the copy and rename registries.
#include "transfer/transfer_actions.hpp"

#include <algorithm>
#include <charconv>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "transfer/copy_registry.hpp"
#include "transfer/rename_registry.hpp"
#include "transfer/transfer_common.hpp"

namespace tolvane {

namespace {

CopyHandler handlerFor(const App& app, const Panel& src, const Panel& dst) {
  if (!app.CopyHandlers) return defaultCopyHandler;
  return app.CopyHandlers->Get(src.GetType(), dst.GetType());
}

}  // namespace

int getItemIndex(const PanelItem& item) {
  const std::string id = item.ID();
  const auto underscore = id.find('_');
  if (underscore == std::string::npos || underscore == 0) return -1;
  const char* first = id.data();
  const char* last = id.data() + underscore;
  if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) return -1;
  int value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return -1;
  return value;
}

void ActionCopy(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move) {
  if (items.empty()) return;
  handlerFor(app, src, dst)(app, src, dst, items, move);
}

void ActionMove(App& app, Panel& src, Panel& dst) {
  if (SamePlace(src, dst)) {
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
