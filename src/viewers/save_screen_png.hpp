// The File menu's "Save screen as PNG...": the current item's screen as a picture in the other panel.
#pragma once

#include <optional>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

class App;

/// Asks for the scale (1-4, default 2) and the file name, then writes the
/// 256x192 picture of the current item's screen into the other panel.
void ActionSaveScreenPng(App& app);

/// The proposed file name: the item's name without its extension (host) or
/// its ZX name without spaces, plus ".png".
std::string ProposedPngName(const ItemMetadata& md);

/// The scale typed by the user: 1 to 4, white space around allowed.
std::optional<int> ParsePngScale(const std::string& text);

}  // namespace tolvane
