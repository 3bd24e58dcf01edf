// Keyboard events: a key code or a typed character, plus modifiers.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::ui {

/// Modifier keys, combinable with `|`.
enum class Mod : std::uint8_t { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };

constexpr Mod operator|(Mod a, Mod b) {
  return static_cast<Mod>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Mod operator&(Mod a, Mod b) {
  return static_cast<Mod>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr Mod operator~(Mod a) { return static_cast<Mod>(~static_cast<std::uint8_t>(a) & 7); }

/// Key codes. Rune means "a character was typed" (see KeyEvent::rune).
/// Ctrl+letter arrives as Rune with the lower-case letter and Mod::Ctrl.
enum class Key : std::uint8_t {
  None,
  Rune,
  Enter,
  Escape,
  Tab,
  Backtab,
  Backspace,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Insert,
  Delete,
  F1,  // F1..F24 are contiguous
  F24 = F1 + 23,
};

/// The key code of function key n (1..24).
constexpr Key FKey(int n) { return static_cast<Key>(static_cast<int>(Key::F1) + n - 1); }
/// 1..24 for a function key, 0 otherwise.
constexpr int FKeyNumber(Key k) {
  int d = static_cast<int>(k) - static_cast<int>(Key::F1);
  return d >= 0 && d < 24 ? d + 1 : 0;
}

/// One key press.
struct KeyEvent {
  Key key = Key::None;
  char32_t rune = 0;  // for Key::Rune
  Mod mods = Mod::None;
  /// Set by an input capture that hands a Ctrl+C on to the widgets while
  /// exempting it from the rule that an unhandled Ctrl+C stops the loop.
  bool replaced = false;

  static constexpr KeyEvent Of(Key k, Mod m = Mod::None) { return {k, 0, m, false}; }
  static constexpr KeyEvent Char(char32_t r, Mod m = Mod::None) { return {Key::Rune, r, m, false}; }
  /// Ctrl+letter, for example Ctrl('c').
  static constexpr KeyEvent Ctrl(char letter) {
    return {Key::Rune, static_cast<char32_t>(letter), Mod::Ctrl, false};
  }

  [[nodiscard]] constexpr bool HasMod(Mod m) const { return (mods & m) == m && m != Mod::None; }
  /// True for key k with exactly the modifiers m.
  [[nodiscard]] constexpr bool Is(Key k, Mod m = Mod::None) const { return key == k && mods == m; }
  /// True for the character r typed with exactly the modifiers m.
  [[nodiscard]] constexpr bool IsChar(char32_t r, Mod m = Mod::None) const {
    return key == Key::Rune && rune == r && mods == m;
  }
  /// True for Ctrl+letter (letter in lower case).
  [[nodiscard]] constexpr bool IsCtrl(char letter) const {
    return key == Key::Rune && rune == static_cast<char32_t>(letter) && mods == Mod::Ctrl;
  }
  /// A copy marked `replaced` (see above).
  [[nodiscard]] constexpr KeyEvent Replacement() const {
    KeyEvent e = *this;
    e.replaced = true;
    return e;
  }
  /// A readable name such as "Ctrl+C", "Shift+F6", "Alt+x", "Enter".
  [[nodiscard]] std::string Name() const;

  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace tolvane::ui
