// Cell style: foreground, background and text attributes.
#pragma once

#include <cstdint>

#include "core/color.hpp"

namespace tolvane::ui {

/// Text attributes, combinable with `|`.
enum class Attr : std::uint8_t {
  None = 0,
  Bold = 1,
  Underline = 2,
  Reverse = 4,
  Dim = 8,
  Italic = 16,
  Blink = 32,
};

constexpr Attr operator|(Attr a, Attr b) {
  return static_cast<Attr>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Attr operator&(Attr a, Attr b) {
  return static_cast<Attr>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
/// True when every attribute of `what` is set in `in`.
constexpr bool Has(Attr in, Attr what) { return (in & what) == what && what != Attr::None; }

/// How one cell looks. Color::Default means the terminal's own colour.
struct Style {
  Color fg;
  Color bg;
  Attr attrs = Attr::None;

  constexpr Style() = default;
  constexpr Style(Color f, Color b, Attr a = Attr::None) : fg(f), bg(b), attrs(a) {}

  [[nodiscard]] constexpr Style WithFg(Color c) const { return {c, bg, attrs}; }
  [[nodiscard]] constexpr Style WithBg(Color c) const { return {fg, c, attrs}; }
  [[nodiscard]] constexpr Style WithAttrs(Attr a) const { return {fg, bg, a}; }
  [[nodiscard]] constexpr bool Is(Attr a) const { return Has(attrs, a); }
  friend constexpr bool operator==(const Style&, const Style&) = default;
};

/// Horizontal alignment of text inside a width.
enum class Align : std::uint8_t { Left, Center, Right };

}  // namespace tolvane::ui
