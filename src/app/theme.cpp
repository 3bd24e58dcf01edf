// The colour theme every widget starts from.
#include "ui/theme.hpp"

#include "app/app.hpp"
#include "app/colors.hpp"
#include "ui/palette.hpp"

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

  // Small palettes get chosen stand-ins, not the nearest colour: on eight
  // colours every dark grey would be black and mid grey yellow. The panels
  // are black, bars and dialogs blue, the cursor bar cyan (blue without the
  // focus); directories cyan, containers green, files white, marks and
  // the focused frame yellow. Without colour: reverse video for the cursor
  // bar, the focused footer and the active button, underline for the
  // unfocused cursor bar and input fields, bold for marks, headings and
  // everything focused.
  using ui::Attr;
  const int black = 0, red = 1, green = 2, yellow = 3, blue = 4, cyan = 6, white = 7;
  ui::SetLowColors({
      // designed              fg8     bg8     fg16    bg16    mono fg       mono bg
      {palette::Background, black, black, black, black, Attr::None, Attr::None},
      {palette::Bar, blue, blue, blue, blue, Attr::None, Attr::None},
      {palette::InactiveCursor, blue, blue, blue, blue, Attr::None, Attr::Underline},
      {palette::Muted, white, white, white, white, Attr::None, Attr::None},
      {palette::Accent, yellow, yellow, 11, yellow, Attr::Bold, Attr::Reverse},
      {palette::BrightWhite, white, cyan, 15, cyan, Attr::None, Attr::Reverse},
      {palette::PureBlack, black, black, black, black, Attr::None, Attr::Underline},
      {palette::FooterText, black, black, black, black, Attr::None, Attr::None},
      {palette::Text, white, white, white, white, Attr::None, Attr::Reverse},
      {colors::LightBlue, cyan, cyan, 14, cyan, Attr::None, Attr::None},
      {colors::LightGreen, green, green, 10, green, Attr::None, Attr::None},
      {colors::Grey, white, white, 8, 8, Attr::None, Attr::None},
      {colors::Yellow, yellow, yellow, 11, yellow, Attr::Bold, Attr::Reverse},
      {colors::Red, red, red, 9, red, Attr::Bold, Attr::Reverse},
  });
}

}  // namespace tolvane
