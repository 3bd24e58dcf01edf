// Copy, move and rename between the two panels (F5, F6, Shift+F6).
#pragma once

#include <vector>

#include "sources/datasource.hpp"

namespace tolvane {

class App;
class Panel;

/// Copies (or moves) the items from the source panel into the destination panel.
void ActionCopy(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move);

/// Moves the selected items of `src` into `dst`, in the order the panel lists them:
/// refused at once when both panels show the same place.
void ActionMove(App& app, Panel& src, Panel& dst);

/// Renames the item under the cursor of `panel` with the dialog for its kind.
void ActionRename(App& app, Panel& panel);

}  // namespace tolvane
