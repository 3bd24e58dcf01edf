// RGB to xterm 256-palette mapping and terminal colour numbers.
#include "ui/palette.hpp"

#include <array>
#include <cstdlib>
#include <utility>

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
    case Color::Kind::Default:
      return -1;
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

ColorDepth DepthFor(bool hasColors, int colors, bool rgb) {
  if (!hasColors || colors < 8) return ColorDepth::Mono;
  if (rgb && colors > 256) return ColorDepth::Direct;
  if (colors >= 256) return ColorDepth::Palette256;
  if (colors >= 16) return ColorDepth::Ansi16;
  return ColorDepth::Ansi8;
}

namespace {

std::vector<LowColor>& LowColorTable() {
  static std::vector<LowColor> table;
  return table;
}

const LowColor* FindLowColor(Color c) {
  for (const auto& e : LowColorTable()) {
    if (e.designed == c) return &e;
  }
  return nullptr;
}

// The nearest of the first `count` ANSI colours.
int NearestAnsi(std::uint32_t rgb, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i) {
    if (Dist2(rgb, kAnsi[i]) < Dist2(rgb, kAnsi[best])) best = i;
  }
  return best;
}

// A colour number on an 8- or 16-colour terminal.
int LowColorNumber(Color c, bool background, int count) {
  if (c.IsDefault()) return -1;
  if (const LowColor* e = FindLowColor(c)) {
    if (count == 8) return background ? e->bg8 : e->fg8;
    return background ? e->bg16 : e->fg16;
  }
  if (c.kind == Color::Kind::Standard) {
    const int i = static_cast<int>(c.value);
    if (i < count) return i;
    // Bright colours on an 8-colour terminal: their normal form.
    if (i < 16) return i - 8;
    return NearestAnsi(PaletteRgb(i), count);
  }
  return NearestAnsi(c.value, count);
}

// Dark ANSI colours, on which text is drawn white rather than black.
bool IsDarkAnsi(int n) { return n == 0 || n == 1 || n == 4 || n == 5 || n == 8; }

}  // namespace

void SetLowColors(std::vector<LowColor> table) { LowColorTable() = std::move(table); }

TerminalStyle ResolveStyle(const Style& style, ColorDepth depth) {
  TerminalStyle out;
  out.attrs = style.attrs;
  switch (depth) {
    case ColorDepth::Mono: {
      if (const LowColor* e = FindLowColor(style.fg)) out.attrs = out.attrs | e->monoFg;
      if (const LowColor* e = FindLowColor(style.bg)) out.attrs = out.attrs | e->monoBg;
      return out;
    }
    case ColorDepth::Ansi8:
    case ColorDepth::Ansi16: {
      const int count = depth == ColorDepth::Ansi8 ? 8 : 16;
      out.fg = LowColorNumber(style.fg, false, count);
      out.bg = LowColorNumber(style.bg, true, count);
      // Two designed colours that share a stand-in must not hide the text.
      if (out.bg >= 0 && out.fg == out.bg && !(style.fg == style.bg)) out.fg = IsDarkAnsi(out.bg) ? 7 : 0;
      return out;
    }
    case ColorDepth::Palette256:
    case ColorDepth::Direct: {
      const bool direct = depth == ColorDepth::Direct;
      out.fg = TerminalColorNumber(style.fg, direct);
      out.bg = TerminalColorNumber(style.bg, direct);
      return out;
    }
  }
  return out;
}

}  // namespace tolvane::ui
