// Spectrum screen decoding: thirds and interleaved rows, attribute cells, BRIGHT and FLASH.
#include "formats/zx_screen.hpp"

namespace tolvane::zxscreen {

Result<Picture> Decode(ByteSpan data, bool flashSwapped) {
  if (data.size() < kBitmapSize) {
    return Errorf("screen too short: {} bytes (expected 6144 or 6912)", data.size());
  }
  // With 6144 to 6911 bytes only the bitmap is read, and every cell takes kPlainAttribute instead
  // of reading past the data.
  const bool hasAttributes = data.size() >= kScreenSize;
  Picture pic;
  for (int y = 0; y < kHeight; ++y) {
    for (int cx = 0; cx < kWidth / 8; ++cx) {
      const int x = cx * 8;
      const std::uint8_t attr = hasAttributes ? data[AttributeOffset(x, y)] : kPlainAttribute;
      const bool flash = (attr & 0x80) != 0;
      pic.hasFlash = pic.hasFlash || flash;
      // BRIGHT (bit 6) adds 8 to both indices. For example, attribute 0x7A gives no FLASH, bright
      // 8, ink 2|8 = 10 and paper 7|8 = 15.
      const std::uint8_t bright = (attr & 0x40) ? 8 : 0;
      std::uint8_t ink = static_cast<std::uint8_t>((attr & 0x07) | bright);
      std::uint8_t paper = static_cast<std::uint8_t>(((attr >> 3) & 0x07) | bright);
      if (flash && flashSwapped) std::swap(ink, paper);
      const std::uint8_t bits = data[BitmapOffset(x, y)];
      std::uint8_t* row = pic.pixels.data() + static_cast<std::size_t>(y * kWidth + x);
      // Bit 7 of the bitmap byte is the leftmost of the eight pixels.
      for (int b = 0; b < 8; ++b) row[b] = (bits & (0x80 >> b)) ? ink : paper;
    }
  }
  return pic;
}

std::uint32_t ColorRgb(std::uint8_t index) {
  // Index 10 (8|2) has BRIGHT and red, so it gives 0xFF0000; index 2 gives 0xD70000.
  const std::uint32_t level = (index & 8) ? 0xFF : 0xD7;
  std::uint32_t rgb = 0;
  if (index & 1) rgb |= level;        // blue
  if (index & 2) rgb |= level << 16;  // red
  if (index & 4) rgb |= level << 8;   // green
  return rgb;
}

std::array<std::uint32_t, 16> Palette() {
  std::array<std::uint32_t, 16> p{};
  for (std::uint8_t i = 0; i < 16; ++i) p[i] = ColorRgb(i);
  return p;
}

}  // namespace tolvane::zxscreen
