// Canvas: cell storage, clipping and text printing with control-character substitution.
#include "ui/canvas.hpp"

#include <algorithm>

#include "ui/utf8.hpp"

namespace tolvane::ui {

Rect Rect::Intersect(const Rect& o) const {
  const int x0 = std::max(x, o.x);
  const int y0 = std::max(y, o.y);
  const int x1 = std::min(x + width, o.x + o.width);
  const int y1 = std::min(y + height, o.y + o.height);
  // Without overlap the result has zero size at x0, y0. {0,0,10,5} with {8,3,5,5} gives {8,3,2,2};
  // with {20,0,5,5} it gives {20,0,0,0}.
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

Canvas::Canvas(int width, int height) { Resize(width, height); }

void Canvas::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // Cells are stored row by row, and cell x, y sits at y * width_ + x.
  cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{});
  clip_ = {0, 0, width_, height_};
  cursor_.reset();
  image_.reset();
}

void Canvas::Clear(Style style) {
  std::fill(cells_.begin(), cells_.end(), Cell{U' ', {}, style});
  clip_ = {0, 0, width_, height_};
  cursor_.reset();
  image_.reset();
}

Canvas::ClipScope Canvas::PushClip(Rect r) {
  const Rect previous = clip_;
  // Each push intersects with the current clip, so nested widgets can never draw outside their
  // parent's area.
  clip_ = clip_.Intersect(r);
  return ClipScope(*this, previous);
}

namespace {

char32_t Printable(char32_t ch) {
  // File names and file contents may hold ESC and friends: never store them.
  if (IsControl(ch) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return kReplacement;
  return ch;
}

}  // namespace

void Canvas::Put(int x, int y, const Cell& c) {
  // Text drawn over an image replaces it.
  if (image_ && image_->area.Contains(x, y)) image_.reset();
  Cell& cell = CellRef(x, y);
  // Half a wide character is no character: blank its other half.
  if (cell.ch == kWideTail && x > 0 && c.ch != kWideTail) {
    Cell& head = CellRef(x - 1, y);
    head.ch = U' ';
    head.marks = {};
  }
  // Writing over a head turns its tail into a plain space; the tail's style is kept.
  if (cell.ch != kWideTail && x + 1 < width_ && CellRef(x + 1, y).ch == kWideTail) {
    CellRef(x + 1, y).ch = U' ';
  }
  cell = c;
}

void Canvas::Set(int x, int y, char32_t ch, Style style) {
  if (!clip_.Contains(x, y)) return;
  ch = Printable(ch);
  // One cell only: a wide or zero-width character cannot go here as itself.
  if (CharWidth(ch) != 1) ch = CharWidth(ch) == 2 ? kReplacement : U' ';
  // Text without a background of its own lies on what is below it.
  if (style.bg.IsDefault()) style.bg = At(x, y).style.bg;
  Put(x, y, Cell{ch, {}, style});
}

void Canvas::SetWide(int x, int y, char32_t ch, Style style) {
  const bool head = clip_.Contains(x, y);
  const bool tail = clip_.Contains(x + 1, y);
  // If the clip ends after column 9, SetWide at 9 has its head inside and its tail outside, so
  // only a space is drawn at 9.
  if (!head || !tail) {
    if (head) Set(x, y, U' ', style);
    if (tail) Set(x + 1, y, U' ', style);
    return;
  }
  Style headStyle = style;
  if (headStyle.bg.IsDefault()) headStyle.bg = At(x, y).style.bg;
  Style tailStyle = style;
  if (tailStyle.bg.IsDefault()) tailStyle.bg = At(x + 1, y).style.bg;
  Put(x, y, Cell{ch, {}, headStyle});
  Put(x + 1, y, Cell{kWideTail, {}, tailStyle});
}

void Canvas::AddMark(int x, int y, char32_t mark) {
  if (!clip_.Contains(x, y)) return;
  Cell& cell = CellRef(x, y);
  if (cell.ch == kWideTail) {
    // A tail in column 0 has no head to its left, so the mark is dropped.
    if (x == 0) return;
    AddMark(x - 1, y, mark);
    return;
  }
  // Marks fill the first empty slot; a third mark on the same cell is dropped.
  for (auto& m : cell.marks) {
    if (m == 0) {
      m = mark;
      return;
    }
  }
}

void Canvas::SetStyle(int x, int y, Style style) {
  if (!clip_.Contains(x, y)) return;
  if (image_ && image_->area.Contains(x, y)) image_.reset();
  // Writes the style directly, without Put, so wide-character pairs stay intact.
  cells_[static_cast<std::size_t>(y) * width_ + x].style = style;
}

void Canvas::SetImage(Rect area, std::shared_ptr<const std::string> sixel) {
  // The image area is cut to the current clip, so an image never reaches past the widget that set
  // it.
  image_ = CanvasImage{area.Intersect(clip_), std::move(sixel)};
}

void Canvas::Fill(Rect r, char32_t ch, Style style) {
  const Rect c = clip_.Intersect(r);
  for (int y = c.y; y < c.y + c.height; ++y) {
    for (int x = c.x; x < c.x + c.width; ++x) Set(x, y, ch, style);
  }
}

int Canvas::PutChar(int x, int y, char32_t ch, Style style) {
  ch = Printable(ch);
  switch (CharWidth(ch)) {
    case 0:
      // The mark joins the cell left of x, and returning 0 keeps the print position where it is.
      AddMark(x - 1, y, ch);
      return 0;
    case 2:
      SetWide(x, y, ch, style);
      return 2;
    default:
      Set(x, y, ch, style);
      return 1;
  }
}

int Canvas::Print(int x, int y, std::string_view text, Style style, int maxWidth) {
  int used = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t ch = Printable(DecodeUtf8(text, pos));
    const int w = CharWidth(ch);
    if (w == 0 && used == 0) {
      // A combining mark with nothing before it sits on a space.
      if (maxWidth <= 0) break;
      Set(x, y, U' ', style);
      used = 1;
    }
    // With maxWidth 5, used 4 and a wide character next, a space goes at 4, used becomes 5 and
    // printing stops.
    if (used + w > maxWidth) {
      // No room for the whole wide character: pad instead of splitting it.
      if (used < maxWidth) Set(x + used, y, U' ', style);
      used = std::min(maxWidth, used + w);
      break;
    }
    used += PutChar(x + used, y, ch, style);
  }
  return used;
}

int Canvas::PrintRuns(int x, int y, std::span<const StyledRun> runs, int maxWidth) {
  int used = 0;
  for (const auto& r : runs) {
    // Later runs are skipped once the width is used up; each run receives only what is left.
    if (used >= maxWidth) break;
    used += Print(x + used, y, r.text, r.style, maxWidth - used);
  }
  return used;
}

int Canvas::PrintAligned(int x, int y, int width, std::span<const StyledRun> runs, Align align) {
  int len = 0;
  for (const auto& r : runs) len += DisplayWidth(r.text);
  int start = x;
  // Text as wide as the space, or wider, starts at x and is cut on the right. Width 10, text 4,
  // centred gives start x + 3; right-aligned gives x + 6.
  if (len < width) {
    if (align == Align::Center) start = x + (width - len) / 2;
    if (align == Align::Right) start = x + width - len;
  }
  // The limit counts from start to the right edge, so shifted text still stops at x + width.
  PrintRuns(start, y, runs, x + width - start);
  return start;
}

const Cell& Canvas::At(int x, int y) const {
  // A static blank is returned by reference, so out-of-range reads need no allocation and stay
  // valid.
  static const Cell blank;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return blank;
  return cells_[static_cast<std::size_t>(y) * width_ + x];
}

std::string Canvas::RowText(int y) const {
  std::string s;
  if (y < 0 || y >= height_) return s;
  for (int x = 0; x < width_; ++x) {
    const Cell& c = At(x, y);
    // Tails are skipped so a wide character appears once in the text.
    if (c.ch == kWideTail) continue;
    AppendUtf8(s, c.ch);
    for (char32_t m : c.marks) {
      if (m != 0) AppendUtf8(s, m);
    }
  }
  return s;
}

std::string Canvas::ToString() const {
  std::string s;
  for (int y = 0; y < height_; ++y) {
    if (y > 0) s += '\n';
    s += RowText(y);
  }
  return s;
}

void Canvas::ShowCursor(int x, int y) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) cursor_ = Point{x, y};
}

std::span<const Cell> Canvas::Row(int y) const {
  if (y < 0 || y >= height_) return {};
  return std::span<const Cell>(cells_).subspan(static_cast<std::size_t>(y) * width_, width_);
}

}  // namespace tolvane::ui
