// Colour mapping for terminals: RGB to the nearest xterm 256-palette index.
#pragma once

#include <cstdint>
#include <vector>

#include "core/color.hpp"
#include "ui/style.hpp"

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

/// How many colours a terminal shows.
enum class ColorDepth : std::uint8_t {
  Mono,        // no colour at all: attributes only
  Ansi8,       // the eight ANSI colours (xterm, screen, linux)
  Ansi16,      // the ANSI colours and their bright forms
  Palette256,  // the xterm 256-colour palette
  Direct,      // 24-bit colour (terminfo RGB flag)
};

/// The depth for a terminal: `hasColors` and `colors` as curses reports them,
/// `rgb` the terminfo RGB flag.
ColorDepth DepthFor(bool hasColors, int colors, bool rgb);

/// How one designed colour is drawn where the palette is too small for it.
/// Nearest-colour mapping is no good there (dark greys all become black), so
/// every colour the program uses gets a chosen stand-in per depth, separately
/// as text colour and as background. On a terminal without colour it becomes
/// attributes instead.
struct LowColor {
  Color designed;
  int fg8 = -1, bg8 = -1;    // ANSI 0..7, -1 for the terminal's default
  int fg16 = -1, bg16 = -1;  // ANSI 0..15, -1 for the terminal's default
  Attr monoFg = Attr::None;  // attributes standing for it as text colour
  Attr monoBg = Attr::None;  // ... and as background
};

/// Replaces the table of stand-ins (the program sets it with its theme).
void SetLowColors(std::vector<LowColor> table);

/// A style as the terminal gets it: colour numbers (-1 is the default
/// colour; palette indices, or 0xRRGGBB on direct-colour terminals) and
/// attributes.
struct TerminalStyle {
  int fg = -1;
  int bg = -1;
  Attr attrs = Attr::None;
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

/// What the terminal is sent for `style` at `depth`. On 8 and 16 colours a
/// colour without a stand-in takes the nearest palette colour, and text
/// whose designed colour differs from its background never comes out in the
/// background's colour.
TerminalStyle ResolveStyle(const Style& style, ColorDepth depth);

}  // namespace tolvane::ui
