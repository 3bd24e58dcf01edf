// The process-wide default theme.
#include "ui/theme.hpp"

namespace tolvane::ui {

Theme& CurrentTheme() {
  static Theme theme;
  return theme;
}

}  // namespace tolvane::ui
