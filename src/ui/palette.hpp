// Colour mapping for terminals: RGB to the nearest xterm 256-palette index.
#pragma once

#include <cstdint>

#include "core/color.hpp"

namespace tolvane::ui {

/// The nearest colour of the 6x6x6 cube (16..231) or the grey ramp (232..255).
int Nearest256(std::uint32_t rgb);

/// The RGB value of a 256-palette index (the xterm defaults).
std::uint32_t PaletteRgb(int index);

/// The terminal colour number for `c`: -1 for the default colour, the palette
/// index for standard colours (on direct-colour terminals, indices from 8 up
/// are sent as their RGB value), and for RGB either the value itself (direct
/// colour; values 0..7 are moved to 0x010101.. since numbers below 8 mean the
/// ANSI palette there) or the nearest 256-palette index.
int TerminalColorNumber(Color c, bool directColor);

}  // namespace tolvane::ui
