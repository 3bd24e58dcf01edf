// Canvas: the grid of styled cells that widgets draw into and terminals flush.
#pragma once

#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/style.hpp"
#include "ui/tags.hpp"

namespace tolvane::ui {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// A rectangle in screen cells; x, y is the top left corner.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  [[nodiscard]] bool Empty() const { return width <= 0 || height <= 0; }
  [[nodiscard]] bool Contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  [[nodiscard]] Rect Intersect(const Rect& o) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// The `ch` of the cell right of a wide character: it belongs to the character
/// on its left and is not drawn itself.
inline constexpr char32_t kWideTail = 0x110000;

/// One screen cell: one character with up to two combining marks, and its style.
/// A wide character takes two cells: its own and a kWideTail cell after it.
struct Cell {
  char32_t ch = U' ';
  std::array<char32_t, 2> marks{};  // combining marks drawn with ch, 0 when unused
  Style style;
  friend bool operator==(const Cell&, const Cell&) = default;
};

/// A picture the terminal draws over a rectangle of cells (sixel data), where
/// it can. The cells below hold a stand-in drawn with characters.
struct CanvasImage {
  Rect area;
  std::shared_ptr<const std::string> sixel;
};

/// A width x height grid of cells. All drawing is clipped to the current clip
/// rectangle (initially the whole canvas). Control characters (C0, DEL, C1)
/// are stored as U+FFFD, so nothing drawn here can reach a terminal as a
/// control sequence. Text takes the cells its characters need (CharWidth):
/// wide characters two, combining marks none (they join the character before
/// them). A wide character is never split: where only one of its cells is
/// available, a space is drawn instead, and overwriting half of one blanks
/// the other half.
class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height);

  /// Resizes and clears every cell.
  void Resize(int width, int height);
  [[nodiscard]] int Width() const { return width_; }
  [[nodiscard]] int Height() const { return height_; }

  /// Sets every cell to a space in `style`, resets the clip and hides the cursor.
  void Clear(Style style = {});

  /// Restores the previous clip rectangle when it goes out of scope.
  class ClipScope {
   public:
    ClipScope(Canvas& c, Rect previous) : canvas_(&c), previous_(previous) {}
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;
    ~ClipScope() { canvas_->clip_ = previous_; }

   private:
    Canvas* canvas_;
    Rect previous_;
  };
  /// Narrows the clip to its intersection with `r` until the scope ends.
  [[nodiscard]] ClipScope PushClip(Rect r);
  [[nodiscard]] Rect Clip() const { return clip_; }

  /// Writes one cell (clipped). Control characters become U+FFFD. A style
  /// whose background is Color::Default keeps the cell's background, so text
  /// sits on the background of the widget it is drawn in.
  void Set(int x, int y, char32_t ch, Style style);
  /// Changes only the style of a cell, keeping its character.
  void SetStyle(int x, int y, Style style);
  /// Fills a rectangle (clipped) with one character in one style.
  void Fill(Rect r, char32_t ch, Style style);

  /// Draws one character at x, y and returns the cells it takes: a wide one
  /// two (a space where only one is free), a combining mark none (it joins
  /// the character left of x), any other one.
  int PutChar(int x, int y, char32_t ch, Style style);
  /// Prints plain UTF-8 text (no tags) from x, y, at most `maxWidth` cells.
  /// A wide character that would not fit whole ends the text with a space.
  /// Returns the number of cells used.
  int Print(int x, int y, std::string_view text, Style style, int maxWidth = INT_MAX);
  /// Prints styled runs from x, y, at most `maxWidth` cells. Returns cells used.
  int PrintRuns(int x, int y, std::span<const StyledRun> runs, int maxWidth = INT_MAX);
  /// Prints runs aligned inside [x, x + width); text longer than width is cut
  /// at the right end. Returns the column where printing started.
  int PrintAligned(int x, int y, int width, std::span<const StyledRun> runs, Align align);

  /// The cell at x, y. Out-of-range coordinates give a blank default cell.
  [[nodiscard]] const Cell& At(int x, int y) const;
  [[nodiscard]] Style StyleAt(int x, int y) const { return At(x, y).style; }

  /// Text of one row, every cell as UTF-8 (a wide character once, with its
  /// marks), trailing spaces kept.
  [[nodiscard]] std::string RowText(int y) const;
  /// All rows joined with "\n", for tests.
  [[nodiscard]] std::string ToString() const;

  /// Places the terminal cursor at x, y (for input fields); hidden by default.
  void ShowCursor(int x, int y);
  void HideCursor() { cursor_.reset(); }
  [[nodiscard]] std::optional<Point> Cursor() const { return cursor_; }

  /// Puts an image over `area`, drawn after the cells have been set. Writing
  /// any cell of the area afterwards (a menu over it) drops the image, so the
  /// stand-in shows. Clear drops it too.
  void SetImage(Rect area, std::shared_ptr<const std::string> sixel);
  [[nodiscard]] const std::optional<CanvasImage>& Image() const { return image_; }

  /// Direct row access for backends.
  [[nodiscard]] std::span<const Cell> Row(int y) const;

 private:
  Cell& CellRef(int x, int y) { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
  /// Stores a cell, first blanking the other half of a wide character it overwrites.
  void Put(int x, int y, const Cell& c);
  /// Writes a wide character at x and its tail at x + 1 (a space where a half is clipped).
  void SetWide(int x, int y, char32_t ch, Style style);
  /// Adds a combining mark to the cell at x, y (dropped when it has no room).
  void AddMark(int x, int y, char32_t mark);

  int width_ = 0;
  int height_ = 0;
  std::vector<Cell> cells_;
  Rect clip_;
  std::optional<Point> cursor_;
  std::optional<CanvasImage> image_;
};

}  // namespace tolvane::ui
