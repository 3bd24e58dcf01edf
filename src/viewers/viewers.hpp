// Entry points of the text viewer (F3) and the hex editor (F4).
#pragma once

#include "sources/datasource.hpp"

namespace tolvane {

class App;

/// Opens the text viewer on the item's bytes as a page above the panels.
void ShowTextViewer(App& app, ItemPtr item);

/// Opens the hex editor on the item's bytes; saving goes through the item's Write.
void ShowHexEditor(App& app, ItemPtr item);

}  // namespace tolvane
