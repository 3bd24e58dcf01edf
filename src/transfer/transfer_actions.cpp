// Copy, move and rename actions.
#include "transfer/transfer_actions.hpp"

namespace tolvane {

// Not available yet: the copy and rename registries and their handlers are
// written separately; the key table and the F-key bar already call these so
// that only the bodies need filling in.
void ActionCopy(App&, Panel&, Panel&, const std::vector<ItemPtr>&, bool) {}

void ActionMove(App&, Panel&, Panel&) {}

void ActionRename(App&, Panel&) {}

}  // namespace tolvane
