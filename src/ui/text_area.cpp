// TextArea: row index over the text, cursor movement, selection and drawing of visible rows only.
#include "ui/text_area.hpp"

#include <algorithm>

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane::ui {
namespace {

constexpr int kTab = 8;

// A tab advances to the next multiple of kTab, for example from column 3 by 5 cells to 8.
int Advance(char32_t ch, int column) {
  if (ch == U'\t') return kTab - column % kTab;
  return CharWidth(ch);  // wide characters two cells, combining marks none
}

// UTF-8 continuation bytes have the form 10xxxxxx; stepping back over them reaches a code point
// start.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The selection shows the normal colours swapped.
TextArea::TextArea() {
  const Theme& t = CurrentTheme();
  textStyle_ = Style(t.primaryText, t.primitiveBackground);
  selectedStyle_ = Style(t.primitiveBackground, t.primaryText);
}

// Clearing rowStarts_ and indexedWidth_ forces the next Reindex to rebuild the index for the new
// text.
TextArea& TextArea::SetText(std::string text) {
  text_ = std::move(text);
  cursor_ = anchor_ = 0;
  top_ = 0;
  desiredColumn_ = -1;
  indexedWidth_ = -1;
  rowStarts_.clear();
  return *this;
}

TextArea& TextArea::SetWrap(bool on) {
  wrap_ = on;
  indexedWidth_ = -1;
  return *this;
}

// Ordered whatever the drag direction; the range is empty when cursor and anchor coincide.
std::pair<std::size_t, std::size_t> TextArea::GetSelection() const {
  return {std::min(cursor_, anchor_), std::max(cursor_, anchor_)};
}

std::string TextArea::GetSelectedText() const {
  const auto [a, b] = GetSelection();
  return text_.substr(a, b - a);
}

// snap clamps past-the-end offsets to the text size and moves an offset inside a code point back
// to its start.
TextArea& TextArea::Select(std::size_t start, std::size_t end) {
  auto snap = [&](std::size_t p) {
    p = std::min(p, text_.size());
    while (p > 0 && p < text_.size() && IsContinuation(text_[p])) --p;
    return p;
  };
  anchor_ = snap(start);
  cursor_ = snap(end);
  // Makes the next Draw scroll the cursor into view.
  followCursor_ = true;
  return *this;
}

int TextArea::GetRowCount() {
  Reindex(InnerRect().width);
  return static_cast<int>(rowStarts_.size());
}

// With wrap off, w is 0 and only newlines start rows. The index is rebuilt only when the effective
// width changes or it is empty. rowStarts_ always begins with 0 and rises strictly, which RowOf's
// binary search needs.
void TextArea::Reindex(int width) {
  const int w = wrap_ ? std::max(1, width) : 0;
  if (w == indexedWidth_ && !rowStarts_.empty()) return;
  indexedWidth_ = w;
  rowStarts_.clear();
  rowStarts_.push_back(0);
  std::size_t rowStart = 0;
  int column = 0;
  std::size_t afterSpace = 0;  // byte offset just after the last space of this row, 0: none
  int columnAfterSpace = 0;
  for (std::size_t pos = 0; pos < text_.size();) {
    const std::size_t at = pos;
    const char32_t ch = DecodeUtf8(text_, pos);
    if (ch == U'\n') {
      rowStart = pos;
      rowStarts_.push_back(static_cast<std::uint32_t>(rowStart));
      column = 0;
      afterSpace = 0;
      continue;
    }
    const int adv = Advance(ch, column);
    // `at > rowStart` keeps at least one character per row, even one wider than the view.
    if (w > 0 && column + adv > w && at > rowStart) {
      // Wrap at the last space of the row when there is one, else before this character.
      if (afterSpace > rowStart && afterSpace <= at) {
        // With w=10 and "hello world", 'd' at byte 10 overflows at column 10. The row restarts at
        // byte 6, after the space, and column becomes 10-6=4, so "world" ends at column 5.
        rowStart = afterSpace;
        column -= columnAfterSpace;
      } else {
        rowStart = at;
        column = 0;
      }
      rowStarts_.push_back(static_cast<std::uint32_t>(rowStart));
      afterSpace = 0;
      // Tabs re-measure from the new row start; close enough for a read-only view.
    }
    // Measured again because `column` may have changed with the wrap.
    column += Advance(ch, column);
    if (ch == U' ') {
      afterSpace = pos;
      columnAfterSpace = column;
    }
  }
}

// upper_bound finds the first row start past offset, and the row before it holds offset. With
// starts {0,6}, offset 6 lands in row 1.
int TextArea::RowOf(std::size_t offset) const {
  const auto it = std::upper_bound(rowStarts_.begin(), rowStarts_.end(), static_cast<std::uint32_t>(offset));
  return static_cast<int>(it - rowStarts_.begin()) - 1;
}

std::size_t TextArea::RowEnd(int row) const {
  // The last row runs to the end of the text.
  if (row + 1 >= static_cast<int>(rowStarts_.size())) return text_.size();
  std::size_t end = rowStarts_[row + 1];
  if (end > rowStarts_[row]) {
    // Stay on this row: before its newline, or on its last character when wrapped.
    --end;
    while (end > rowStarts_[row] && IsContinuation(text_[end])) --end;
  }
  return end;
}

// Adds up the advances from the row start, so tabs and wide characters count their cells.
int TextArea::ColumnOf(std::size_t offset) const {
  const int row = RowOf(offset);
  int column = 0;
  for (std::size_t pos = rowStarts_[row]; pos < offset && pos < text_.size();) {
    const char32_t ch = DecodeUtf8(text_, pos);
    column += Advance(ch, column);
  }
  return column;
}

// Walks the row until the next character would pass `column`, so a column inside a tab or wide
// character gives that character's start. A column past the row end gives RowEnd.
std::size_t TextArea::OffsetAt(int row, int column) const {
  row = std::clamp(row, 0, static_cast<int>(rowStarts_.size()) - 1);
  const std::size_t end = RowEnd(row);
  std::size_t pos = rowStarts_[row];
  int col = 0;
  while (pos < end) {
    std::size_t next = pos;
    const char32_t ch = DecodeUtf8(text_, next);
    const int adv = Advance(ch, col);
    if (col + adv > column) break;
    col += adv;
    pos = next;
  }
  return pos;
}

void TextArea::MoveTo(std::size_t offset, bool extend) {
  cursor_ = std::min(offset, text_.size());
  if (!extend) anchor_ = cursor_;
  followCursor_ = true;
}

// Scrolls the least needed, making the cursor row the first or the last one shown.
void TextArea::ScrollToCursor() {
  const int h = InnerRect().height;
  if (h <= 0 || rowStarts_.empty()) return;
  const int row = RowOf(cursor_);
  if (row < top_) top_ = row;
  if (row >= top_ + h) top_ = row - h + 1;
}

void TextArea::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  const Rect in = InnerRect();
  if (in.Empty()) return;
  Reindex(in.width);
  auto clip = canvas.PushClip(in);
  canvas.Fill(in, U' ', textStyle_);
  const int rows = static_cast<int>(rowStarts_.size());
  if (followCursor_) {
    ScrollToCursor();
    followCursor_ = false;
  }
  // Clamped after scrolling, so the last page stays full and moves past the end (PgDn, wheel) are
  // undone.
  top_ = std::clamp(top_, 0, std::max(0, rows - in.height));
  const auto [selA, selB] = GetSelection();
  for (int i = 0; i < in.height && top_ + i < rows; ++i) {
    const int row = top_ + i;
    const std::size_t end = row + 1 < rows ? rowStarts_[row + 1] : text_.size();
    int column = 0;
    // `column < in.width` cuts rows that are longer than the view when wrap is off.
    for (std::size_t pos = rowStarts_[row]; pos < end && column < in.width;) {
      const std::size_t at = pos;
      const char32_t ch = DecodeUtf8(text_, pos);
      if (ch == U'\n') break;
      // Half-open range: the byte at selB is not highlighted.
      const Style st = at >= selA && at < selB ? selectedStyle_ : textStyle_;
      const int adv = Advance(ch, column);
      if (ch == U'\t') {
        for (int k = 0; k < adv; ++k) canvas.Set(in.x + column + k, in.y + i, U' ', st);
      } else {
        canvas.PutChar(in.x + column, in.y + i, ch, st);
      }
      column += adv;
    }
  }
  if (HasFocus()) {
    const int row = RowOf(cursor_);
    if (row >= top_ && row < top_ + in.height) {
      const int col = ColumnOf(cursor_);
      // The cursor is hidden when its column lies beyond the view.
      if (col < in.width) canvas.ShowCursor(in.x + col, in.y + row - top_);
    }
  }
}

bool TextArea::OnKey(const KeyEvent& ev, EventContext&) {
  // The row lookups below need an index for the current width.
  Reindex(InnerRect().width);
  const bool extend = ev.HasMod(Mod::Shift);
  const bool ctrl = ev.HasMod(Mod::Ctrl);
  const int page = std::max(1, InnerRect().height);
  const int row = RowOf(cursor_);
  // desiredColumn_ survives consecutive vertical moves, so passing a short row does not lose the
  // column. Every other key clears it.
  auto vertical = [&](int delta) {
    if (desiredColumn_ < 0) desiredColumn_ = ColumnOf(cursor_);
    const int target = std::clamp(row + delta, 0, static_cast<int>(rowStarts_.size()) - 1);
    // Moving up from the first row goes to the start of the text, and down from the last row to
    // its end.
    if (target == row && delta != 0) {
      MoveTo(delta < 0 ? 0 : text_.size(), extend);
      return;
    }
    MoveTo(OffsetAt(target, desiredColumn_), extend);
  };
  switch (ev.key) {
    case Key::Up:
      vertical(-1);
      return true;
    case Key::Down:
      vertical(1);
      return true;
    case Key::PgUp:
      vertical(-page);
      // The view moves by a page as well; Draw clamps top_ if it overshoots.
      top_ = std::max(0, top_ - page);
      return true;
    case Key::PgDn:
      vertical(page);
      top_ += page;
      return true;
    default:
      break;
  }
  desiredColumn_ = -1;
  switch (ev.key) {
    case Key::Left: {
      std::size_t p = cursor_;
      if (p > 0) {
        --p;
        while (p > 0 && IsContinuation(text_[p])) --p;
      }
      MoveTo(p, extend);
      return true;
    }
    case Key::Right: {
      std::size_t p = cursor_;
      // DecodeUtf8 advances p past one code point.
      if (p < text_.size()) DecodeUtf8(text_, p);
      MoveTo(p, extend);
      return true;
    }
    case Key::Home:
      MoveTo(ctrl ? 0 : rowStarts_[row], extend);
      return true;
    case Key::End:
      MoveTo(ctrl ? text_.size() : RowEnd(row), extend);
      return true;
    default:
      return false;
  }
}

bool TextArea::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  const Rect in = InnerRect();
  Reindex(in.width);
  const int rows = static_cast<int>(rowStarts_.size());
  // A pointer above or below the view scrolls one row per event and clamps to the edge row, so
  // holding a drag there keeps scrolling.
  auto offsetAtPointer = [&] {
    int y = ev.y - in.y;
    if (y < 0) {
      top_ = std::max(0, top_ - 1);  // dragging above the view scrolls up
      y = 0;
    } else if (y >= in.height) {
      top_ = std::min(std::max(0, rows - in.height), top_ + 1);
      y = in.height - 1;
    }
    return OffsetAt(top_ + y, std::max(0, ev.x - in.x));
  };
  // Checked before InRect, so a drag continues outside the widget. The anchor stays fixed, so the
  // selection grows.
  if (dragging_) {
    if (ev.action == MouseAction::Move && ev.button == MouseButton::Left) {
      cursor_ = offsetAtPointer();
      return true;
    }
    if (ev.action == MouseAction::LeftUp) {
      cursor_ = offsetAtPointer();
      dragging_ = false;
      return true;
    }
  }
  if (!InRect(ev.x, ev.y)) return false;
  switch (ev.action) {
    case MouseAction::LeftDown:
      ctx.SetFocus(Self());
      desiredColumn_ = -1;
      cursor_ = offsetAtPointer();
      // Shift+press keeps the anchor and extends the selection.
      if (!ev.HasMod(Mod::Shift)) anchor_ = cursor_;
      dragging_ = true;
      ctx.CaptureMouse(Self());
      return true;
    case MouseAction::LeftClick:
    // Consumed without effect; the press has already placed the cursor.
    case MouseAction::LeftDoubleClick:
      return true;
    case MouseAction::WheelUp:
      top_ = std::max(0, top_ - 3);
      return true;
    case MouseAction::WheelDown:
      top_ = std::min(std::max(0, rows - in.height), top_ + 3);
      return true;
    default:
      return false;
  }
}

}  // namespace tolvane::ui
