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
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

Canvas::Canvas(int width, int height) { Resize(width, height); }

void Canvas::Resize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{});
  clip_ = {0, 0, width_, height_};
  cursor_.reset();
  image_.reset();
}

void Canvas::Clear(Style style) {
  std::fill(cells_.begin(), cells_.end(), Cell{U' ', style});
  clip_ = {0, 0, width_, height_};
  cursor_.reset();
  image_.reset();
}

Canvas::ClipScope Canvas::PushClip(Rect r) {
  const Rect previous = clip_;
  clip_ = clip_.Intersect(r);
  return ClipScope(*this, previous);
}

void Canvas::Set(int x, int y, char32_t ch, Style style) {
  if (!clip_.Contains(x, y)) return;
  // File names and file contents may hold ESC and friends: never store them.
  if (IsControl(ch) || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = kReplacement;
  if (image_ && image_->area.Contains(x, y)) image_.reset();
  cells_[static_cast<std::size_t>(y) * width_ + x] = Cell{ch, style};
}

void Canvas::SetStyle(int x, int y, Style style) {
  if (!clip_.Contains(x, y)) return;
  if (image_ && image_->area.Contains(x, y)) image_.reset();
  cells_[static_cast<std::size_t>(y) * width_ + x].style = style;
}

void Canvas::SetImage(Rect area, std::shared_ptr<const std::string> sixel) {
  image_ = CanvasImage{area.Intersect(clip_), std::move(sixel)};
}

void Canvas::Fill(Rect r, char32_t ch, Style style) {
  const Rect c = clip_.Intersect(r);
  for (int y = c.y; y < c.y + c.height; ++y) {
    for (int x = c.x; x < c.x + c.width; ++x) Set(x, y, ch, style);
  }
}

int Canvas::Print(int x, int y, std::string_view text, Style style, int maxWidth) {
  int used = 0;
  for (std::size_t pos = 0; pos < text.size() && used < maxWidth;) {
    const char32_t ch = DecodeUtf8(text, pos);
    Set(x + used, y, ch, style);
    ++used;
  }
  return used;
}

int Canvas::PrintRuns(int x, int y, std::span<const StyledRun> runs, int maxWidth) {
  int used = 0;
  for (const auto& r : runs) {
    if (used >= maxWidth) break;
    used += Print(x + used, y, r.text, r.style, maxWidth - used);
  }
  return used;
}

int Canvas::PrintAligned(int x, int y, int width, std::span<const StyledRun> runs, Align align) {
  int len = 0;
  for (const auto& r : runs) len += static_cast<int>(CodePointCount(r.text));
  int start = x;
  if (len < width) {
    if (align == Align::Center) start = x + (width - len) / 2;
    if (align == Align::Right) start = x + width - len;
  }
  PrintRuns(start, y, runs, x + width - start);
  return start;
}

const Cell& Canvas::At(int x, int y) const {
  static const Cell blank;
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return blank;
  return cells_[static_cast<std::size_t>(y) * width_ + x];
}

std::string Canvas::RowText(int y) const {
  std::string s;
  if (y < 0 || y >= height_) return s;
  for (int x = 0; x < width_; ++x) AppendUtf8(s, At(x, y).ch);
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
