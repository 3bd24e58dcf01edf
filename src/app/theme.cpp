// The colour theme every widget starts from.
#include "app/app.hpp"
#include "ui/theme.hpp"

namespace tolvane {

void ApplyStyles() {
  ui::Theme& t = ui::CurrentTheme();
  t.primitiveBackground = Color::Rgb(0x1C1C1C);
  t.contrastBackground = Color::Rgb(0x303030);
  t.moreContrastBackground = Color::Rgb(0x585858);
  t.border = Color::Rgb(0x585858);
  t.title = Color::Rgb(0xFFAF00);
  t.graphics = Color::Rgb(0xD0D0D0);
  t.primaryText = Color::Rgb(0xD0D0D0);
  t.secondaryText = Color::Rgb(0x585858);
  t.tertiaryText = Color::Rgb(0xD0D0D0);
  t.inverseText = Color::Rgb(0x1C1C1C);
}

}  // namespace tolvane
