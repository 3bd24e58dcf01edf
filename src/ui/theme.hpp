// Theme: the default colours widgets take when they are created.
#pragma once

#include "core/color.hpp"

namespace tolvane::ui {

/// Default colours by role. Widgets copy what they need at construction, so
/// set the theme (on the UI thread) before building the screen.
struct Theme {
  Color primitiveBackground = colors::Black;     // widget background
  Color contrastBackground = colors::Blue;       // input fields, buttons
  Color moreContrastBackground = colors::Green;  // focused buttons, list highlight
  Color border = colors::White;
  Color title = colors::White;
  Color graphics = colors::White;  // check marks, scroll indicators
  Color primaryText = colors::White;
  Color secondaryText = colors::Yellow;  // labels
  Color tertiaryText = colors::Green;
  Color inverseText = colors::Blue;
};

/// The theme new widgets read. One per process; touch it on the UI thread only.
Theme& CurrentTheme();

}  // namespace tolvane::ui
