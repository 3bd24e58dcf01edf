// Readable names of key events, for test messages and debugging.
#include "ui/key_event.hpp"

#include <fmt/format.h>

#include "ui/utf8.hpp"

namespace tolvane::ui {

// The prefix always comes in the order Ctrl, Alt, Shift. Function keys are matched by number
// before the switch, because F1..F24 have no cases of their own. Example: Shift with FKey(6) gives
// "Shift+F6".
std::string KeyEvent::Name() const {
  std::string s;
  if (HasMod(Mod::Ctrl)) s += "Ctrl+";
  if (HasMod(Mod::Alt)) s += "Alt+";
  if (HasMod(Mod::Shift)) s += "Shift+";
  if (const int n = FKeyNumber(key)) return s + fmt::format("F{}", n);
  switch (key) {
    case Key::None: return s + "None";
    case Key::Rune:
      if (rune == U' ') return s + "Space";
      // Ctrl+letter is shown in upper case, so Ctrl('c') gives "Ctrl+C". Other runes are printed
      // as UTF-8, and a space is printed as "Space".
      if (HasMod(Mod::Ctrl) && rune >= U'a' && rune <= U'z') return s + static_cast<char>(rune - 'a' + 'A');
      return s + EncodeUtf8(rune);
    case Key::Enter: return s + "Enter";
    case Key::Escape: return s + "Escape";
    case Key::Tab: return s + "Tab";
    case Key::Backtab: return s + "Backtab";
    case Key::Backspace: return s + "Backspace";
    case Key::Up: return s + "Up";
    case Key::Down: return s + "Down";
    case Key::Left: return s + "Left";
    case Key::Right: return s + "Right";
    case Key::Home: return s + "Home";
    case Key::End: return s + "End";
    case Key::PgUp: return s + "PgUp";
    case Key::PgDn: return s + "PgDn";
    case Key::Insert: return s + "Insert";
    case Key::Delete: return s + "Delete";
    default: return s + "?";
  }
}

}  // namespace tolvane::ui
