// Colour values shared by sources (row colours) and the widget toolkit.
#pragma once

#include <cstdint>

namespace tolvane {

/// A terminal colour: the default colour, one of the 16 standard palette
/// colours, or an RGB value. The zero value is the default colour.
struct Color {
  enum class Kind : std::uint8_t { Default, Standard, Rgb };
  Kind kind = Kind::Default;
  std::uint32_t value = 0;  // palette index for Standard, 0xRRGGBB for Rgb

  static constexpr Color Default() { return {}; }
  static constexpr Color Rgb(std::uint32_t rgb) { return {Kind::Rgb, rgb & 0xFFFFFF}; }
  static constexpr Color Standard(std::uint32_t index) { return {Kind::Standard, index}; }

  [[nodiscard]] constexpr bool IsDefault() const { return kind == Kind::Default; }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

/// The terminal's standard palette entries the program names.
namespace colors {
inline constexpr Color Black = Color::Standard(0);
inline constexpr Color Red = Color::Standard(1);
inline constexpr Color Green = Color::Standard(2);
inline constexpr Color Yellow = Color::Standard(3);
inline constexpr Color Blue = Color::Standard(4);
inline constexpr Color Magenta = Color::Standard(5);
inline constexpr Color Cyan = Color::Standard(6);
inline constexpr Color White = Color::Standard(7);
inline constexpr Color Grey = Color::Standard(8);
inline constexpr Color LightGreen = Color::Rgb(0x90EE90);
inline constexpr Color LightBlue = Color::Rgb(0xADD8E6);
}  // namespace colors

}  // namespace tolvane
