// Storing a file made from the current item (a listing, a picture) in the other panel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "viewers/disasm_panel_item.hpp"

namespace tolvane {

class App;

/// Stores `file` in the inactive panel's source. When a file of its name is
/// there already, asks "File %s already exists in destination. Overwrite?"
/// first. A failure shows `failurePrefix` followed by the reason. On success
/// runs `saved` (closing the form that asked) and refreshes both panels.
void SaveIntoOtherPanel(App& app, std::shared_ptr<disasmPanelItem> file, std::string failurePrefix,
                        std::function<void()> saved);

}  // namespace tolvane
