// RGB to xterm 256-palette mapping and terminal colour numbers.
#include "ui/palette.hpp"

#include <array>
#include <cstdlib>

namespace tolvane::ui {
namespace {

constexpr std::array<int, 6> kCube = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};

constexpr std::array<std::uint32_t, 16> kAnsi = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

int NearestCubeLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCube[i] - v) < std::abs(kCube[best] - v)) best = i;
  }
  return best;
}

int Dist2(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

std::uint32_t PaletteRgb(int index) {
  if (index < 0) return 0;
  if (index < 16) return kAnsi[index];
  if (index < 232) {
    const int i = index - 16;
    return static_cast<std::uint32_t>(kCube[i / 36] << 16 | kCube[(i / 6) % 6] << 8 | kCube[i % 6]);
  }
  if (index < 256) {
    const auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return v << 16 | v << 8 | v;
  }
  return 0;
}

int Nearest256(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF);
  const int g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  // Per channel the nearest cube level is the nearest cube colour in the
  // Euclidean sense; the grey ramp is a second candidate.
  const int cube = 16 + 36 * NearestCubeLevel(r) + 6 * NearestCubeLevel(g) + NearestCubeLevel(b);
  int best = cube;
  int bestDist = Dist2(rgb, PaletteRgb(cube));
  for (int i = 232; i < 256; ++i) {
    const int d = Dist2(rgb, PaletteRgb(i));
    if (d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

int TerminalColorNumber(Color c, bool directColor) {
  switch (c.kind) {
    case Color::Kind::Default: return -1;
    case Color::Kind::Standard:
      // Direct-colour entries read numbers from 8 up as RGB values, so
      // palette colours past the first eight travel as their RGB value.
      if (directColor && c.value >= 8) {
        const std::uint32_t v = PaletteRgb(static_cast<int>(c.value));
        return v < 8 ? 0x010101 : static_cast<int>(v);
      }
      return static_cast<int>(c.value);
    case Color::Kind::Rgb:
      if (!directColor) return Nearest256(c.value);
      // Colour numbers below 8 are the ANSI palette even on direct-colour
      // terminals (#000005 would come out magenta).
      return c.value < 8 ? 0x010101 : static_cast<int>(c.value);
  }
  return -1;
}

}  // namespace tolvane::ui
