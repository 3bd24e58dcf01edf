// Picture layouts, quadrant and braille cells, and the sixel encoder.
#include "helpers/picture_cells.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvane {

namespace {

// Quadrant blocks by their set quarters: bit 0 top left, 1 top right, 2 bottom left, 3 bottom right.
constexpr std::array<char32_t, 16> kQuadrants = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};

// Braille dot bits by column (0, 1) and row (0-3) in the cell.
constexpr std::uint8_t kBrailleBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

// Rounds a quotient up, for example ceilDiv(5, 2) = (5 + 1) / 2 = 3.
int ceilDiv(long a, long b) { return static_cast<int>((a + b - 1) / b); }

}  // namespace

std::string PictureLayout::RatioText() const {
  // Every exact layout carries ratio 1.0, so anything at or below it reads as exact.
  if (ratio <= 1.0) return "exact";
  const double rounded = std::round(ratio * 10.0) / 10.0;
  // A ratio just above 1 that rounds to 1.0, such as 1.04, keeps two decimals ("1:1.04") so it
  // does not look exact.
  if (rounded <= 1.0) return fmt::format("1:{:.2f}", ratio);
  // A whole rounded ratio drops its decimals: 2.0 gives "1:2", while 2.35 rounds to 2.4 and gives
  // "1:2.4".
  if (std::fabs(rounded - std::round(rounded)) < 1e-9) return fmt::format("1:{}", static_cast<int>(rounded));
  return fmt::format("1:{:.1f}", rounded);
}

std::string PictureLayout::ModeText() const {
  switch (mode) {
    case PictureMode::Sixel:
      return "Sixel";
    case PictureMode::Quadrants:
      return "Quadrants";
    case PictureMode::Braille:
      return "Braille";
  }
  return "";
}

PictureLayout ChoosePictureLayout(int width, int height, int cols, int rows, std::optional<CellPixels> sixel) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  if (sixel && sixel->width > 0 && sixel->height > 0) {
    // The largest integer scale that fits both ways. For a 256x192 picture in 80x24 cells of 10x20
    // pixels, min(800 / 256, 480 / 192) = min(3, 2) = 2, giving 52 x 20 cells (384 / 20 = 19.2 is
    // rounded up).
    const int scale = std::min(cols * sixel->width / width, rows * sixel->height / height);
    if (scale >= 1) {
      return {PictureMode::Sixel, ceilDiv(static_cast<long>(width) * scale, sixel->width),
              ceilDiv(static_cast<long>(height) * scale, sixel->height), scale, 1.0};
    }
  }
  // Quadrants need two picture pixels per cell each way, so 256x192 needs at least 128x96 cells.
  if (cols * 2 >= width && rows * 2 >= height) {
    return {PictureMode::Quadrants, ceilDiv(width, 2), ceilDiv(height, 2), 1, 1.0};
  }
  if (cols * 2 >= width && rows * 4 >= height) {
    return {PictureMode::Braille, ceilDiv(width, 2), ceilDiv(height, 4), 1, 1.0};
  }
  // Pixels per dot on the tighter axis. For 256x192 in 80x24 cells, max(256 / 160, 192 / 96) = 2,
  // giving min(80, 64) = 64 columns and min(24, 24) = 24 rows. The 1e-9 keeps an exact quotient
  // from rounding up.
  const double ratio = std::max(static_cast<double>(width) / (cols * 2), static_cast<double>(height) / (rows * 4));
  const int c = std::min(cols, static_cast<int>(std::ceil(width / (ratio * 2) - 1e-9)));
  const int r = std::min(rows, static_cast<int>(std::ceil(height / (ratio * 4) - 1e-9)));
  return {PictureMode::Braille, std::max(c, 1), std::max(r, 1), 1, ratio};
}

std::vector<PictureCell> RenderPictureCells(std::span<const std::uint8_t> pixels, int width, int height,
                                            const PictureLayout& layout) {
  const int dx = 2;
  const int dy = layout.mode == PictureMode::Quadrants ? 2 : 4;
  const long gridW = static_cast<long>(layout.cols) * dx;
  const long gridH = static_cast<long>(layout.rows) * dy;
  // Picture columns [xs[i], xs[i+1]) lie under dot column i; likewise rows.
  std::vector<int> xs(static_cast<std::size_t>(gridW) + 1), ys(static_cast<std::size_t>(gridH) + 1);
  // Dot boundaries are spread over the picture by integer division. Width 5 over 4 dots gives 0,
  // 1, 2, 3, 5. Width 3 over 4 dots gives 0, 0, 1, 2, 3, and the first dot covers no pixel.
  for (long i = 0; i <= gridW; ++i) xs[static_cast<std::size_t>(i)] = static_cast<int>(i * width / gridW);
  for (long i = 0; i <= gridH; ++i) ys[static_cast<std::size_t>(i)] = static_cast<int>(i * height / gridH);
  // Only the low four bits are used, so every colour index falls in the 16 counters.
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x] & 0x0F; };

  // The picture's most frequent colour is the background of every cell that
  // holds it, so that a shape reads the same in every cell it crosses.
  std::array<std::size_t, 16> overall{};
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) ++overall[pixels[i] & 0x0F];
  // On a tie, max_element keeps the lowest colour index.
  const auto dominant =
      static_cast<std::uint8_t>(std::max_element(overall.begin(), overall.end()) - overall.begin());

  std::vector<PictureCell> cells(static_cast<std::size_t>(layout.cols) * layout.rows);
  for (int row = 0; row < layout.rows; ++row) {
    for (int col = 0; col < layout.cols; ++col) {
      const int x0 = xs[static_cast<std::size_t>(col * dx)], x1 = xs[static_cast<std::size_t>(col * dx + dx)];
      const int y0 = ys[static_cast<std::size_t>(row * dy)], y1 = ys[static_cast<std::size_t>(row * dy + dy)];
      std::array<int, 16> count{};
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) ++count[static_cast<std::size_t>(at(x, y))];
      }
      const std::uint8_t bg =
          count[dominant] > 0
              ? dominant
              : static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
      std::uint8_t fg = bg;
      // The foreground is the most frequent colour other than bg, the lowest index on a tie. It
      // stays equal to bg when the cell holds one colour only.
      for (std::uint8_t c = 0; c < 16; ++c) {
        if (c != bg && count[c] > 0 && (fg == bg || count[c] > count[fg])) fg = c;
      }
      unsigned bits = 0;
      // A cell holding only the picture's dominant colour keeps bits 0 and is drawn blank.
      if (fg == bg && bg != dominant) {
        bits = dy == 2 ? 0x0F : 0xFF;  // one colour that is not the background: solid
      } else if (fg != bg) {
        for (int j = 0; j < dy; ++j) {
          for (int i = 0; i < dx; ++i) {
            const int px0 = xs[static_cast<std::size_t>(col * dx + i)], px1 = xs[static_cast<std::size_t>(col * dx + i + 1)];
            const int py0 = ys[static_cast<std::size_t>(row * dy + j)], py1 = ys[static_cast<std::size_t>(row * dy + j + 1)];
            int other = 0;
            for (int y = py0; y < py1; ++y) {
              // This counts every pixel that is not the background, third colours included, toward
              // the dot.
              for (int x = px0; x < px1; ++x) other += at(x, y) != bg;
            }
            const int area = (px1 - px0) * (py1 - py0);
            // A dot over no pixel (area 0) is never set. With 2x2 pixels under a dot, two that are
            // not the background are enough.
            if (other > 0 && other * 2 >= area) {
              // For quadrants, bit j * 2 + i is row j, column i, the order of kQuadrants.
              bits |= dy == 2 ? (1u << (j * 2 + i)) : kBrailleBit[i][j];
            }
          }
        }
      }
      PictureCell& cell = cells[static_cast<std::size_t>(row) * layout.cols + col];
      cell.fg = fg;
      cell.bg = bg;
      if (dy == 2) {
        cell.ch = kQuadrants[bits];
      } else {
        // Braille patterns start at U+2800, and the dot bits are added to it.
        cell.ch = bits == 0 ? U' ' : static_cast<char32_t>(0x2800 + bits);
      }
    }
  }
  return cells;
}

std::string EncodeSixel(std::span<const std::uint8_t> pixels, int width, int height,
                        std::span<const std::uint32_t> palette, int scale) {
  scale = std::max(scale, 1);
  const int w = width * scale;
  const int h = height * scale;
  // Aspect 1:1 through the raster attributes; pixels never drawn stay as they are.
  std::string out = fmt::format("\x1bP0;1;0q\"1;1;{};{}", w, h);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const std::uint32_t rgb = palette[i];
    // Sixel colours are percentages, rounded: 255 gives 100, and 128 gives 12927 / 255 = 50.
    auto pct = [](std::uint32_t v) { return (v * 100 + 127) / 255; };
    out += fmt::format("#{};2;{};{};{}", i, pct((rgb >> 16) & 0xFF), pct((rgb >> 8) & 0xFF), pct(rgb & 0xFF));
  }
  // Nearest-neighbour enlargement: device pixel (x, y) shows picture pixel (x / scale, y / scale).
  auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y / scale) * width + x / scale]; };
  std::vector<std::uint8_t> sixels(static_cast<std::size_t>(w));
  for (int band = 0; band < h; band += 6) {
    std::array<bool, 256> used{};
    for (int y = band; y < std::min(band + 6, h); ++y) {
      // One device column per picture pixel is enough, since the `scale` columns that repeat it
      // share its colour.
      for (int x = 0; x < w; x += scale) used[at(x, y)] = true;
    }
    bool first = true;
    // Each colour used in the band gets its own pass. '$' returns to the band's start so the next
    // colour overlays it, and '-' moves down six rows.
    for (int c = 0; c < 256; ++c) {
      if (!used[static_cast<std::size_t>(c)]) continue;
      if (!first) out += '$';
      first = false;
      out += fmt::format("#{}", c);
      for (int x = 0; x < w; ++x) {
        std::uint8_t bits = 0;
        // Bit k is row band + k. A last band shorter than six rows leaves its missing bits 0.
        for (int k = 0; k < 6 && band + k < h; ++k) {
          if (at(x, band + k) == c) bits |= static_cast<std::uint8_t>(1 << k);
        }
        sixels[static_cast<std::size_t>(x)] = bits;
      }
      for (int x = 0; x < w;) {
        int run = 1;
        while (x + run < w && sixels[static_cast<std::size_t>(x + run)] == sixels[static_cast<std::size_t>(x)]) ++run;
        // A sixel character is 63 plus the six-bit column: '?' is empty and '~' is full.
        const char ch = static_cast<char>(63 + sixels[static_cast<std::size_t>(x)]);
        // A repeat such as "!4~" is shorter than four plain characters. Runs of up to three are
        // written out.
        if (run > 3) {
          out += fmt::format("!{}{}", run, ch);
        } else {
          out.append(static_cast<std::size_t>(run), ch);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace tolvane
