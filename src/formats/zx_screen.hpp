// Spectrum screens: the 6912-byte display file (bitmap in thirds, attributes) to a picture of colour indices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane::zxscreen {

inline constexpr int kWidth = 256;
inline constexpr int kHeight = 192;
inline constexpr std::size_t kBitmapSize = 6144;
inline constexpr std::size_t kScreenSize = 6912;
/// The address the display file is loaded at.
inline constexpr std::uint16_t kScreenAddress = 16384;
/// Attribute assumed for a bitmap without attributes: black ink on white paper.
inline constexpr std::uint8_t kPlainAttribute = 0x38;
/// FLASH swaps ink and paper every 16 frames of 50 Hz.
inline constexpr int kFlashPeriodMs = 320;

/// Offset in the display file of the byte holding pixels x..x+7 (x a multiple
/// of 8) of row y: the screen is three thirds of 64 rows; inside a third, the
/// eight pixel rows of a character row are 256 bytes apart.
constexpr std::size_t BitmapOffset(int x, int y) {
  return static_cast<std::size_t>(((y & 0xC0) << 5) | ((y & 0x07) << 8) | ((y & 0x38) << 2) | (x >> 3));
}
/// Offset of the attribute of the 8x8 cell holding pixel x, y.
constexpr std::size_t AttributeOffset(int x, int y) {
  return kBitmapSize + static_cast<std::size_t>((y >> 3) * 32 + (x >> 3));
}

/// A decoded screen: one colour index per pixel, row by row. Indices 0-7 are
/// the Spectrum colours (black, blue, red, magenta, green, cyan, yellow,
/// white), 8-15 the same with BRIGHT (8 is black again).
struct Picture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);
  /// True when some attribute has FLASH set, so the picture changes with the phase.
  bool hasFlash = false;

  [[nodiscard]] std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * kWidth + x)]; }
};

/// Decodes the display file at the start of `data`: 6912 bytes or more give
/// bitmap and attributes, 6144 to 6911 the bitmap in kPlainAttribute. With
/// `flashSwapped`, cells whose attribute has FLASH show ink and paper swapped.
/// Fails on fewer than 6144 bytes.
Result<Picture> Decode(ByteSpan data, bool flashSwapped = false);

/// 0xRRGGBB of a colour index (0-15): 0xD7 for a lit channel, 0xFF with BRIGHT.
std::uint32_t ColorRgb(std::uint8_t index);

/// The 16 colours in index order, as ColorRgb gives them.
std::array<std::uint32_t, 16> Palette();

}  // namespace tolvane::zxscreen
