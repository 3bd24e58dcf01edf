// ListingView: line index, lazy wrapping of shown lines, cursor movement, selection and drawing.
#include "viewers/listing_view.hpp"

#include <algorithm>
#include <cstring>

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane {

namespace {

// Tabs stop every 8 cells. A tab starting at column 3 takes 8 - 3 % 8 = 5 cells and ends at column
// 8.
constexpr int kTab = 8;
// Wrapped lines kept; cleared at the start of an event beyond this, so that a
// long session of paging does not grow the cache without bound.
constexpr std::size_t kWrapCacheLimit = 4096;

// Returns the cells a character takes when it starts at `column`: a tab fills up to the next
// multiple of kTab, and any other character takes what ui::CharWidth gives. Because a tab's width
// depends on its column, every caller walks a row from its start and carries the column along.
int advance(char32_t ch, int column) { return ch == U'\t' ? kTab - column % kTab : ui::CharWidth(ch); }

// True for a UTF-8 continuation byte (10xxxxxx). Stepping back over these lands on the lead byte
// of a character.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// This is the wrap list of a line that fits on one row. It is a single static, so wraps() can
// return a reference without keeping a cache entry for every short line.
const std::vector<std::uint32_t>& singleRow() {
  static const std::vector<std::uint32_t> one{0};
  return one;
}

}  // namespace

// Starts with an empty StringListing so source_ is never null, and every method may use it before
// SetText or SetSource.
ListingView::ListingView() : source_(std::make_shared<StringListing>(std::string())) {
  const ui::Theme& t = ui::CurrentTheme();
  textStyle_ = ui::Style(t.primaryText, t.primitiveBackground);
  selectedStyle_ = ui::Style(t.primitiveBackground, t.primaryText);
}

void ListingView::SetText(std::string text) { SetSource(std::make_shared<StringListing>(std::move(text))); }

void ListingView::SetText(std::string text, std::vector<std::size_t> lineStarts) {
  SetSource(std::make_shared<StringListing>(std::move(text), std::move(lineStarts)));
}

void ListingView::SetSource(std::shared_ptr<ListingSource> source) {
  source_ = std::move(source);
  // Cached wraps are indexed by line number of the old source, so they must go with it.
  wrapCache_.clear();
  resetPosition();
}

void ListingView::resetPosition() {
  cursor_ = anchor_ = 0;
  desiredColumn_ = -1;
  top_ = RowPos{};
  followCursor_ = false;
  dragging_ = false;
}

// The width is kept at least 1 so the wrapping loop always has room for a row. After a change,
// followCursor_ makes the next Draw bring the cursor back into view, since rows have shifted.
void ListingView::setWidth(int width) {
  width = std::max(1, width);
  if (width == width_) return;
  width_ = width;
  wrapCache_.clear();
  // The rows of a line change with the width; keep the top line, restart it.
  top_.sub = 0;
  followCursor_ = true;
}

// Runs at the start of Draw, OnKey and OnMouse, before any Line view of the event is taken. This
// keeps the source's Trim rule: no view is held across it.
void ListingView::trimCaches() {
  if (wrapCache_.size() > kWrapCacheLimit) wrapCache_.clear();
  source_->Trim();
}

std::pair<std::size_t, std::size_t> ListingView::GetSelection() const {
  // anchor_ is where the selection began and cursor_ where it ends; either may be the larger.
  return {std::min(cursor_, anchor_), std::max(cursor_, anchor_)};
}

std::string ListingView::GetSelectedText() const {
  const auto [a, b] = GetSelection();
  return source_->Text(a, b);
}

// An offset in the gap after a line is pulled back to that line's text end, and one inside a
// multi-byte character goes back to its lead byte. For example, on a line starting at 128 with 20
// bytes, offset 200 becomes 148.
std::size_t ListingView::snap(std::size_t p) const {
  const std::size_t line = source_->LineOf(p);
  const std::size_t start = lineStart(line);
  const std::string_view text = source_->Line(line);
  std::size_t rel = std::min(p - start, text.size());
  while (rel > 0 && rel < text.size() && isContinuation(text[rel])) --rel;
  return start + rel;
}

void ListingView::Select(std::size_t start, std::size_t end) {
  anchor_ = snap(start);
  cursor_ = snap(end);
  followCursor_ = true;
}

std::size_t ListingView::lineEnd(std::size_t line) const { return lineStart(line) + source_->Line(line).size(); }

std::size_t ListingView::prevOffset(std::size_t p) const {
  const std::size_t line = source_->LineOf(p);
  const std::size_t start = lineStart(line);
  // At a line start, moving left crosses the line break to the previous line's text end and skips
  // any gap a generated source leaves. Otherwise it backs up one byte, then over continuation
  // bytes to the lead byte.
  if (p <= start) return line == 0 ? 0 : lineEnd(line - 1);
  const std::string_view text = source_->Line(line);
  std::size_t rel = p - start - 1;
  while (rel > 0 && isContinuation(text[rel])) --rel;
  return start + rel;
}

std::size_t ListingView::nextOffset(std::size_t p) const {
  const std::size_t line = source_->LineOf(p);
  const std::size_t start = lineStart(line);
  const std::string_view text = source_->Line(line);
  std::size_t rel = p - start;
  // At or past the line's text end, the next offset is the next line's start. On the last line it
  // stays at the text end, which is the furthest the cursor goes.
  if (rel >= text.size()) return line + 1 < source_->LineCount() ? lineStart(line + 1) : start + text.size();
  // DecodeUtf8 moves rel past one whole character.
  ui::DecodeUtf8(text, rel);
  return start + rel;
}

// Returns a reference into wrapCache_ or the shared single row. It stays usable until setWidth,
// SetSource or trimCaches clears the cache, so callers use it within one event.
const std::vector<std::uint32_t>& ListingView::wraps(std::size_t line) {
  const std::string_view text = source_->Line(line);
  const std::size_t len = text.size();
  if (width_ <= 0) return singleRow();
  // Most lines of a listing fit: no decoding needed to know it.
  if (len <= static_cast<std::size_t>(width_) && std::memchr(text.data(), '\t', len) == nullptr) {
    return singleRow();
  }
  if (auto it = wrapCache_.find(line); it != wrapCache_.end()) return it->second;

  std::vector<std::uint32_t> rows{0};
  const int w = width_;
  std::size_t rowStart = 0;
  int column = 0;
  std::size_t afterSpace = 0;  // just after the last space of this row; 0: none
  int columnAfterSpace = 0;
  for (std::size_t pos = 0; pos < len;) {
    const std::size_t at = pos;
    const char32_t ch = ui::DecodeUtf8(text, pos);
    const int adv = advance(ch, column);
    // A character that would pass the width starts a new row, unless it is the row's first
    // character. So a character wider than the view still gets a row of its own, and the loop
    // keeps moving.
    if (column + adv > w && at > rowStart) {
      // Wrap at the last space of the row when there is one, else before this character.
      if (afterSpace > rowStart && afterSpace <= at) {
        rowStart = afterSpace;
        column -= columnAfterSpace;
      } else {
        rowStart = at;
        column = 0;
      }
      rows.push_back(static_cast<std::uint32_t>(rowStart));
      afterSpace = 0;
    }
    // The advance is taken again because the wrap may have just changed the column a tab starts
    // at.
    column += advance(ch, column);
    if (ch == U' ') {
      afterSpace = pos;
      columnAfterSpace = column;
    }
  }
  return wrapCache_.emplace(line, std::move(rows)).first->second;
}

namespace {

// Only ASCII A–Z are folded. Bytes of multi-byte characters pass unchanged, so they match only
// themselves.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the (lower-case) needle occurs in text[from, to), ASCII letters in
// either case; the last such place when `last`, else the first.
std::size_t findIn(std::string_view text, std::string_view needle, std::size_t from, std::size_t to, bool last) {
  to = std::min(to, text.size());
  // A match must lie wholly inside [from, to). Too short a range finds nothing.
  if (to < from + needle.size()) return std::string_view::npos;
  std::size_t found = std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= to; ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lowerAscii(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) {
      if (!last) return i;
      found = i;
    }
  }
  return found;
}

}  // namespace

bool ListingView::Find(std::string_view needle, bool forward) {
  if (needle.empty()) return false;
  std::string lower(needle);
  for (char& c : lower) c = lowerAscii(c);
  const auto [selA, selB] = GetSelection();
  // With a selection, a forward search starts one byte after its start, so the match just found is
  // passed over; a backward search starts at its start. Without a selection, the search starts at
  // the cursor.
  const std::size_t from = selA < selB ? (forward ? selA + 1 : selA) : cursor_;
  const std::size_t lines = source_->LineCount();
  const std::size_t startLine = source_->LineOf(from);
  const std::size_t startRel = from - lineStart(startLine);
  constexpr std::size_t kAll = std::string_view::npos;
  // The start line is searched twice: from the start position on, and at the
  // end of the round the part before it. The source may pass over lines that
  // cannot hold the needle, so the two visits are told apart by order.
  bool startSeen = false;
  std::size_t found = std::string_view::npos;
  // lines + 1 visits let the start line come round once more, since Visit wraps past the ends.
  source_->Visit(
      startLine, lines + 1, forward,
      [&](std::size_t line, std::string_view text) {
        const bool first = line == startLine && !startSeen;
        const bool last = line == startLine && !first;
        if (first) startSeen = true;
        std::size_t at;
        if (forward) {
          // Going forward, the first visit takes matches starting at or after startRel, and the
          // last visit those starting before it. With startRel 10 and a 3-byte needle, `to` is 12,
          // so matches start at 9 or earlier.
          at = first ? findIn(text, lower, startRel, kAll, false)
                     : findIn(text, lower, 0, last ? startRel + lower.size() - 1 : kAll, false);
        } else {
          // Going backward, the first visit takes the last match starting before startRel. The
          // closing visit, after wrapping, takes matches at or after startRel.
          at = first ? findIn(text, lower, 0, startRel + lower.size() - 1, true)
                     : findIn(text, lower, last ? startRel : 0, kAll, true);
        }
        if (at == std::string_view::npos) return false;
        found = lineStart(line) + at;
        return true;
      },
      lower);
  if (found == std::string_view::npos) return false;
  // Select sets followCursor_, so the next Draw scrolls the match into view. Clearing
  // desiredColumn_ makes Up/Down start from the match's column.
  Select(found, found + lower.size());
  desiredColumn_ = -1;
  return true;
}

ListingView::RowPos ListingView::lastRow() {
  const std::size_t line = source_->LineCount() - 1;
  return RowPos{line, static_cast<int>(wraps(line).size()) - 1};
}

// Every line stepped over is wrapped, which is why paging costs only the rows passed. For example,
// from sub 1 of a 3-row line, n = 4 over one-row lines passes 1, then 1, 1 and 1 more, returning
// 4. Fewer than |n| are returned only at the ends.
long ListingView::step(RowPos& pos, long n) {
  long moved = 0;
  while (n > 0) {
    const int rows = static_cast<int>(wraps(pos.line).size());
    const long rest = rows - 1 - pos.sub;
    if (n <= rest) {
      pos.sub += static_cast<int>(n);
      moved += n;
      break;
    }
    if (pos.line + 1 >= source_->LineCount()) {
      pos.sub = rows - 1;
      // On the last line it stops at the last row; moved counts only the rows actually passed.
      moved += rest;
      break;
    }
    n -= rest + 1;
    moved += rest + 1;
    ++pos.line;
    pos.sub = 0;
  }
  while (n < 0) {
    if (-n <= pos.sub) {
      pos.sub += static_cast<int>(n);
      moved -= n;
      break;
    }
    if (pos.line == 0) {
      moved += pos.sub;
      pos.sub = 0;
      break;
    }
    n += pos.sub + 1;
    moved += pos.sub + 1;
    --pos.line;
    // Moving up enters the previous line on its last row.
    pos.sub = static_cast<int>(wraps(pos.line).size()) - 1;
  }
  return moved;
}

std::size_t ListingView::rowStart(RowPos pos) { return lineStart(pos.line) + wraps(pos.line)[pos.sub]; }

std::size_t ListingView::rowLimit(RowPos pos) {
  const auto& w = wraps(pos.line);
  // The next row's start is this row's exclusive end.
  if (pos.sub + 1 < static_cast<int>(w.size())) return lineStart(pos.line) + w[pos.sub + 1];
  return lineEnd(pos.line);
}

std::size_t ListingView::rowEnd(RowPos pos) {
  const std::size_t start = rowStart(pos);
  const bool wrapped = pos.sub + 1 < static_cast<int>(wraps(pos.line).size());
  std::size_t end = rowLimit(pos);
  // A wrapped row's end offset equals the next row's start, which rowOf would place on the next
  // row. So the cursor stops before the last character here; only a line's last row can end at the
  // line's text end.
  if (wrapped && end > start) {
    // Stay on this row: on its last character rather than at the next row's start.
    const std::string_view text = source_->Line(pos.line);
    const std::size_t ls = lineStart(pos.line);
    --end;
    while (end > start && isContinuation(text[end - ls])) --end;
  }
  return end;
}

ListingView::RowPos ListingView::rowOf(std::size_t offset) {
  const std::size_t line = source_->LineOf(offset);
  const auto& w = wraps(line);
  const auto rel = static_cast<std::uint32_t>(std::min(offset - lineStart(line), source_->Line(line).size()));
  // upper_bound finds the first row start greater than rel, and the row before it holds rel. With
  // wraps {0,5}, rel 5 gives sub 1, so a row-start offset belongs to the later row. Offsets in a
  // gap are clamped to the last row.
  const int sub = static_cast<int>(std::upper_bound(w.begin(), w.end(), rel) - w.begin()) - 1;
  return RowPos{line, sub};
}

int ListingView::columnOf(std::size_t offset) {
  const RowPos row = rowOf(offset);
  const std::string_view text = source_->Line(row.line);
  const std::size_t ls = lineStart(row.line);
  const std::size_t end = std::min(offset - ls, text.size());
  int column = 0;
  for (std::size_t pos = rowStart(row) - ls; pos < end;) {
    const char32_t ch = ui::DecodeUtf8(text, pos);
    column += advance(ch, column);
  }
  return column;
}

// Stops before a character that would reach past `column`, so a click inside a tab or on a wide
// character lands before it. For the row "ab\tc" and column 5, the tab spans 2 to 8, so the result
// is offset 2. rowEnd keeps the result on this row.
std::size_t ListingView::offsetAt(RowPos pos, int column) {
  const std::string_view text = source_->Line(pos.line);
  const std::size_t ls = lineStart(pos.line);
  const std::size_t end = rowEnd(pos) - ls;
  std::size_t p = rowStart(pos) - ls;
  int col = 0;
  while (p < end) {
    std::size_t next = p;
    const char32_t ch = ui::DecodeUtf8(text, next);
    const int adv = advance(ch, col);
    if (col + adv > column) break;
    col += adv;
    p = next;
  }
  return ls + p;
}

void ListingView::moveTo(std::size_t offset, bool extend) {
  // Clamped to the source's End, the furthest offset any key may reach.
  cursor_ = std::min(offset, source_->End());
  if (!extend) anchor_ = cursor_;
  followCursor_ = true;
}

void ListingView::scrollToCursor(int height) {
  if (height <= 0) return;
  const RowPos c = rowOf(cursor_);
  // A cursor above the view becomes the top row. One below the bottom row becomes the bottom, by
  // stepping back height - 1 rows from it.
  if (c < top_) {
    top_ = c;
    return;
  }
  RowPos bottom = top_;
  step(bottom, height - 1);
  if (bottom < c) {
    top_ = c;
    step(top_, -(height - 1));
  }
}

void ListingView::clampTop(int height) {
  if (top_.line >= source_->LineCount()) top_ = RowPos{};
  // The sub-row may be stale after a width change. The top never passes the point where the last
  // row sits at the bottom, so a long text fills the page.
  top_.sub = std::clamp(top_.sub, 0, static_cast<int>(wraps(top_.line).size()) - 1);
  RowPos maxTop = lastRow();
  step(maxTop, -(std::max(1, height) - 1));
  if (maxTop < top_) top_ = maxTop;
}

void ListingView::Draw(ui::Canvas& canvas) {
  DrawFrame(canvas);
  const ui::Rect in = InnerRect();
  if (in.Empty()) return;
  // The width is set before anything calls wraps, and trimCaches runs before any Line view is
  // taken. Scrolling to the cursor comes before clamping.
  setWidth(in.width);
  trimCaches();
  auto clip = canvas.PushClip(in);
  // The fill blanks rows after the last line and cells after each row's text.
  canvas.Fill(in, U' ', textStyle_);
  if (followCursor_) {
    scrollToCursor(in.height);
    followCursor_ = false;
  }
  clampTop(in.height);

  const auto [selA, selB] = GetSelection();
  const RowPos cursorRow = rowOf(cursor_);
  RowPos pos = top_;
  for (int i = 0; i < in.height; ++i) {
    const std::string_view text = source_->Line(pos.line);
    const std::size_t ls = lineStart(pos.line);
    const std::size_t end = rowLimit(pos) - ls;
    int column = 0;
    for (std::size_t p = rowStart(pos) - ls; p < end && column < in.width;) {
      const std::size_t at = ls + p;
      const char32_t ch = ui::DecodeUtf8(text, p);
      // A character is selected when its first byte lies in [selA, selB).
      const ui::Style st = at >= selA && at < selB ? selectedStyle_ : textStyle_;
      const int adv = advance(ch, column);
      if (ch == U'\t') {
        // A tab is drawn as spaces, cell by cell, so the selection colour covers its whole width.
        for (int k = 0; k < adv; ++k) canvas.Set(in.x + column + k, in.y + i, U' ', st);
      } else {
        canvas.PutChar(in.x + column, in.y + i, ch, st);
      }
      column += adv;
    }
    if (HasFocus() && pos == cursorRow) {
      const int col = columnOf(cursor_);
      // A cursor at the end of a full-width row would fall in column in.width and is not shown.
      if (col < in.width) canvas.ShowCursor(in.x + col, in.y + i);
    }
    // step returns 0 past the last row. Drawing stops there, and the rows left keep the fill.
    if (step(pos, 1) == 0) break;
  }
}

bool ListingView::OnKey(const ui::KeyEvent& ev, ui::EventContext&) {
  // The width is set as Draw sets it, so rowOf and step here see the rows on screen.
  setWidth(InnerRect().width);
  trimCaches();
  const bool extend = ev.HasMod(ui::Mod::Shift);
  const bool ctrl = ev.HasMod(ui::Mod::Ctrl);
  const int page = std::max(1, InnerRect().height);
  const RowPos row = rowOf(cursor_);
  auto vertical = [&](long delta) {
    // The column is kept across Up, Down and paging, so passing a short line and coming back
    // returns to it. Every other key clears it.
    if (desiredColumn_ < 0) desiredColumn_ = columnOf(cursor_);
    RowPos target = row;
    // At the first or last row, Up goes to offset 0 and Down to the text end.
    if (step(target, delta) == 0) {
      moveTo(delta < 0 ? 0 : source_->End(), extend);
      return;
    }
    moveTo(offsetAt(target, desiredColumn_), extend);
  };
  switch (ev.key) {
    case ui::Key::Up:
      vertical(-1);
      return true;
    case ui::Key::Down:
      vertical(1);
      return true;
    case ui::Key::PgUp:
      vertical(-page);
      // The view moves by the same page as the cursor, so the cursor keeps its screen row. Draw
      // then fixes the edges.
      step(top_, -page);
      return true;
    case ui::Key::PgDn:
      vertical(page);
      step(top_, page);
      return true;
    default:
      break;
  }
  desiredColumn_ = -1;
  switch (ev.key) {
    case ui::Key::Left:
      moveTo(prevOffset(cursor_), extend);
      return true;
    case ui::Key::Right:
      moveTo(nextOffset(cursor_), extend);
      return true;
    case ui::Key::Home:
      moveTo(ctrl ? 0 : rowStart(row), extend);
      return true;
    case ui::Key::End:
      moveTo(ctrl ? source_->End() : rowEnd(row), extend);
      return true;
    default:
      return false;
  }
}

bool ListingView::OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) {
  const ui::Rect in = InnerRect();
  if (in.Empty()) return false;
  setWidth(in.width);
  trimCaches();
  auto offsetAtPointer = [&] {
    int y = ev.y - in.y;
    if (y < 0) {
      step(top_, -1);  // dragging above the view scrolls up
      y = 0;
    } else if (y >= in.height) {
      step(top_, 1);
      // After scrolling down it is clamped so that dragging below the view cannot scroll past the
      // last page. Scrolling up stops at row 0 by itself.
      clampTop(in.height);
      y = in.height - 1;
    }
    RowPos p = top_;
    step(p, y);
    return offsetAt(p, std::max(0, ev.x - in.x));
  };
  // While dragging, these events are checked before InRect, so moves and the release outside the
  // view still extend the selection.
  if (dragging_) {
    if (ev.action == ui::MouseAction::Move && ev.button == ui::MouseButton::Left) {
      // Only the cursor moves while dragging; the anchor set by the press makes the selection.
      cursor_ = offsetAtPointer();
      return true;
    }
    if (ev.action == ui::MouseAction::LeftUp) {
      cursor_ = offsetAtPointer();
      dragging_ = false;
      return true;
    }
  }
  if (!InRect(ev.x, ev.y)) return false;
  switch (ev.action) {
    case ui::MouseAction::LeftDown:
      ctx.SetFocus(Self());
      desiredColumn_ = -1;
      cursor_ = offsetAtPointer();
      // Shift with a press keeps the old anchor and extends the selection.
      if (!ev.HasMod(ui::Mod::Shift)) anchor_ = cursor_;
      dragging_ = true;
      ctx.CaptureMouse(Self());
      return true;
    // Clicks follow a press that was already handled, so they are only consumed.
    case ui::MouseAction::LeftClick:
    case ui::MouseAction::LeftDoubleClick:
      return true;
    case ui::MouseAction::WheelUp:
      step(top_, -3);
      return true;
    case ui::MouseAction::WheelDown:
      step(top_, 3);
      // Scrolling down by three rows is clamped like a drag below the view.
      clampTop(in.height);
      return true;
    default:
      return false;
  }
}

}  // namespace tolvane
