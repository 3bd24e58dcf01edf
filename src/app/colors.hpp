// The program's own colour constants, by the role they play on screen.
#pragma once

#include "core/color.hpp"

namespace tolvane::palette {

inline constexpr Color Background = Color::Rgb(0x1C1C1C);   // help and viewer background
inline constexpr Color Bar = Color::Rgb(0x303030);          // menu bar, F-key bar, dialogs
inline constexpr Color Muted = Color::Rgb(0x585858);        // anything unfocused
inline constexpr Color Accent = Color::Rgb(0xFFAF00);       // anything focused, titles, labels
inline constexpr Color BrightWhite = Color::Rgb(0xFFFFFF);  // focused cursor bar, field text
inline constexpr Color PureBlack = Color::Rgb(0x000000);    // cursor text, field background
inline constexpr Color FooterText = Color::Rgb(0x080808);   // focused footer text
inline constexpr Color Text = Color::Rgb(0xD0D0D0);         // plain text on dark backgrounds
inline constexpr Color InactiveCursor = Color::Rgb(0x3A3A3A);  // cursor bar of the panel without focus

}  // namespace tolvane::palette
