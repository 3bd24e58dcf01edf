// Drawing a small indexed picture with terminal cells: quadrant blocks, braille dots or sixel pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvane {

/// How a picture is put on the screen.
enum class PictureMode { Sixel, Quadrants, Braille };

/// The pixel size of one terminal cell, when the terminal draws sixel images.
struct CellPixels {
  int width = 0;
  int height = 0;
};

/// Where and how big a picture is drawn.
struct PictureLayout {
  PictureMode mode = PictureMode::Braille;
  int cols = 0;  ///< cells taken across
  int rows = 0;  ///< cells taken down
  /// Sixel: device pixels per picture pixel. Cells: 1.
  int scale = 1;
  /// Picture pixels per dot (one quadrant or braille dot); 1 is exact.
  double ratio = 1.0;

  /// "exact" when every pixel is drawn, else "1:%g" of the ratio (one decimal).
  [[nodiscard]] std::string RatioText() const;
  /// "Sixel", "Quadrants" or "Braille".
  [[nodiscard]] std::string ModeText() const;
};

/// Chooses the drawing for a width x height picture in a space of cols x rows
/// cells: sixel at the largest integer scale that fits when the terminal has
/// it; else 2x2 quadrant blocks when one cell per 2x2 pixels fits; else 2x4
/// braille dots, one dot per pixel when that fits, else scaled down to fit
/// with the aspect kept.
PictureLayout ChoosePictureLayout(int width, int height, int cols, int rows, std::optional<CellPixels> sixel);

/// One cell of a picture drawn with characters: `fg` and `bg` are colour
/// indices of the picture.
struct PictureCell {
  char32_t ch = U' ';
  std::uint8_t fg = 0;
  std::uint8_t bg = 0;
  friend bool operator==(const PictureCell&, const PictureCell&) = default;
};

/// The cells (layout.cols x layout.rows, row by row) drawing the picture
/// (`pixels`: width x height colour indices) with quadrant blocks or braille
/// dots; a sixel layout gets braille cells of the same size as its stand-in.
/// A cell's background is the picture's most frequent colour when the cell
/// holds it, else the cell's own most frequent one; its foreground is the
/// most frequent other colour, and a dot is set when at least half of the
/// pixels under it are not the background (a cell of one colour that is not
/// the picture's background is drawn solid). When every 2x2 (2x4) block of
/// the picture holds at most two colours, an exact layout reproduces every
/// pixel.
std::vector<PictureCell> RenderPictureCells(std::span<const std::uint8_t> pixels, int width, int height,
                                            const PictureLayout& layout);

/// A sixel image (DCS ... ST) of the picture at `scale` device pixels per
/// pixel, with `palette` (0xRRGGBB per index) as its colour registers.
std::string EncodeSixel(std::span<const std::uint8_t> pixels, int width, int height,
                        std::span<const std::uint32_t> palette, int scale);

}  // namespace tolvane
