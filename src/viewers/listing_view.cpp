// ListingView: line index, lazy wrapping of shown lines, cursor movement, selection and drawing.
#include "viewers/listing_view.hpp"

#include <algorithm>
#include <cstring>

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane {

namespace {

constexpr int kTab = 8;
// Wrapped lines kept; cleared at the start of an event beyond this, so that a
// long session of paging does not grow the cache without bound.
constexpr std::size_t kWrapCacheLimit = 4096;

int advance(char32_t ch, int column) { return ch == U'\t' ? kTab - column % kTab : ui::CharWidth(ch); }

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

const std::vector<std::uint32_t>& singleRow() {
  static const std::vector<std::uint32_t> one{0};
  return one;
}

}  // namespace

ListingView::ListingView() {
  const ui::Theme& t = ui::CurrentTheme();
  textStyle_ = ui::Style(t.primaryText, t.primitiveBackground);
  selectedStyle_ = ui::Style(t.primitiveBackground, t.primaryText);
}

void ListingView::SetText(std::string text) {
  std::vector<std::size_t> starts{0};
  const char* base = text.data();
  const char* end = base + text.size();
  for (const char* p = base; p < end;) {
    const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (nl == nullptr) break;
    p = static_cast<const char*>(nl) + 1;
    starts.push_back(static_cast<std::size_t>(p - base));
  }
  SetText(std::move(text), std::move(starts));
}

void ListingView::SetText(std::string text, std::vector<std::size_t> lineStarts) {
  text_ = std::move(text);
  lineStarts_ = std::move(lineStarts);
  if (lineStarts_.empty()) lineStarts_.push_back(0);
  // A text ending in "\n" has an empty last line, where the cursor can go.
  if (!text_.empty() && text_.back() == '\n' && lineStarts_.back() != text_.size()) {
    lineStarts_.push_back(text_.size());
  }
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

void ListingView::setWidth(int width) {
  width = std::max(1, width);
  if (width == width_) return;
  width_ = width;
  wrapCache_.clear();
  // The rows of a line change with the width; keep the top line, restart it.
  top_.sub = 0;
  followCursor_ = true;
}

std::pair<std::size_t, std::size_t> ListingView::GetSelection() const {
  return {std::min(cursor_, anchor_), std::max(cursor_, anchor_)};
}

std::string ListingView::GetSelectedText() const {
  const auto [a, b] = GetSelection();
  return text_.substr(a, b - a);
}

void ListingView::Select(std::size_t start, std::size_t end) {
  auto snap = [&](std::size_t p) {
    p = std::min(p, text_.size());
    while (p > 0 && p < text_.size() && isContinuation(text_[p])) --p;
    return p;
  };
  anchor_ = snap(start);
  cursor_ = snap(end);
  followCursor_ = true;
}

std::size_t ListingView::lineEnd(std::size_t line) const {
  if (line + 1 < lineStarts_.size()) return lineStarts_[line + 1] - 1;
  return text_.size();
}

const std::vector<std::uint32_t>& ListingView::wraps(std::size_t line) {
  const std::size_t s = lineStart(line);
  const std::size_t e = lineEnd(line);
  const std::size_t len = e - s;
  if (width_ <= 0) return singleRow();
  // Most lines of a listing fit: no decoding needed to know it.
  if (len <= static_cast<std::size_t>(width_) && std::memchr(text_.data() + s, '\t', len) == nullptr) {
    return singleRow();
  }
  if (auto it = wrapCache_.find(line); it != wrapCache_.end()) return it->second;

  std::vector<std::uint32_t> rows{0};
  const int w = width_;
  std::size_t rowStart = 0;  // relative to s
  int column = 0;
  std::size_t afterSpace = 0;  // just after the last space of this row; 0: none
  int columnAfterSpace = 0;
  for (std::size_t pos = s; pos < e;) {
    const std::size_t at = pos - s;
    const char32_t ch = ui::DecodeUtf8(text_, pos);
    const int adv = advance(ch, column);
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
    column += advance(ch, column);
    if (ch == U' ') {
      afterSpace = pos - s;
      columnAfterSpace = column;
    }
  }
  return wrapCache_.emplace(line, std::move(rows)).first->second;
}

ListingView::RowPos ListingView::lastRow() {
  const std::size_t line = lineStarts_.size() - 1;
  return RowPos{line, static_cast<int>(wraps(line).size()) - 1};
}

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
    if (pos.line + 1 >= lineStarts_.size()) {
      pos.sub = rows - 1;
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
    pos.sub = static_cast<int>(wraps(pos.line).size()) - 1;
  }
  return moved;
}

std::size_t ListingView::rowStart(RowPos pos) { return lineStart(pos.line) + wraps(pos.line)[pos.sub]; }

std::size_t ListingView::rowLimit(RowPos pos) {
  const auto& w = wraps(pos.line);
  if (pos.sub + 1 < static_cast<int>(w.size())) return lineStart(pos.line) + w[pos.sub + 1];
  return lineEnd(pos.line);
}

std::size_t ListingView::rowEnd(RowPos pos) {
  const std::size_t start = rowStart(pos);
  const bool wrapped = pos.sub + 1 < static_cast<int>(wraps(pos.line).size());
  std::size_t end = rowLimit(pos);
  if (wrapped && end > start) {
    // Stay on this row: on its last character rather than at the next row's start.
    --end;
    while (end > start && isContinuation(text_[end])) --end;
  }
  return end;
}

ListingView::RowPos ListingView::rowOf(std::size_t offset) {
  const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
  const std::size_t line = static_cast<std::size_t>(it - lineStarts_.begin()) - 1;
  const auto& w = wraps(line);
  const auto rel = static_cast<std::uint32_t>(offset - lineStart(line));
  const int sub = static_cast<int>(std::upper_bound(w.begin(), w.end(), rel) - w.begin()) - 1;
  return RowPos{line, sub};
}

int ListingView::columnOf(std::size_t offset) {
  int column = 0;
  for (std::size_t pos = rowStart(rowOf(offset)); pos < offset && pos < text_.size();) {
    const char32_t ch = ui::DecodeUtf8(text_, pos);
    column += advance(ch, column);
  }
  return column;
}

std::size_t ListingView::offsetAt(RowPos pos, int column) {
  const std::size_t end = rowEnd(pos);
  std::size_t p = rowStart(pos);
  int col = 0;
  while (p < end) {
    std::size_t next = p;
    const char32_t ch = ui::DecodeUtf8(text_, next);
    const int adv = advance(ch, col);
    if (col + adv > column) break;
    col += adv;
    p = next;
  }
  return p;
}

void ListingView::moveTo(std::size_t offset, bool extend) {
  cursor_ = std::min(offset, text_.size());
  if (!extend) anchor_ = cursor_;
  followCursor_ = true;
}

void ListingView::scrollToCursor(int height) {
  if (height <= 0) return;
  const RowPos c = rowOf(cursor_);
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
  if (top_.line >= lineStarts_.size()) top_ = RowPos{};
  top_.sub = std::clamp(top_.sub, 0, static_cast<int>(wraps(top_.line).size()) - 1);
  RowPos maxTop = lastRow();
  step(maxTop, -(std::max(1, height) - 1));
  if (maxTop < top_) top_ = maxTop;
}

void ListingView::Draw(ui::Canvas& canvas) {
  DrawFrame(canvas);
  const ui::Rect in = InnerRect();
  if (in.Empty()) return;
  setWidth(in.width);
  if (wrapCache_.size() > kWrapCacheLimit) wrapCache_.clear();
  auto clip = canvas.PushClip(in);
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
    const std::size_t end = rowLimit(pos);
    int column = 0;
    for (std::size_t p = rowStart(pos); p < end && column < in.width;) {
      const std::size_t at = p;
      const char32_t ch = ui::DecodeUtf8(text_, p);
      const ui::Style st = at >= selA && at < selB ? selectedStyle_ : textStyle_;
      const int adv = advance(ch, column);
      if (ch == U'\t') {
        for (int k = 0; k < adv; ++k) canvas.Set(in.x + column + k, in.y + i, U' ', st);
      } else {
        canvas.PutChar(in.x + column, in.y + i, ch, st);
      }
      column += adv;
    }
    if (HasFocus() && pos == cursorRow) {
      const int col = columnOf(cursor_);
      if (col < in.width) canvas.ShowCursor(in.x + col, in.y + i);
    }
    if (step(pos, 1) == 0) break;
  }
}

bool ListingView::OnKey(const ui::KeyEvent& ev, ui::EventContext&) {
  setWidth(InnerRect().width);
  if (wrapCache_.size() > kWrapCacheLimit) wrapCache_.clear();
  const bool extend = ev.HasMod(ui::Mod::Shift);
  const bool ctrl = ev.HasMod(ui::Mod::Ctrl);
  const int page = std::max(1, InnerRect().height);
  const RowPos row = rowOf(cursor_);
  auto vertical = [&](long delta) {
    if (desiredColumn_ < 0) desiredColumn_ = columnOf(cursor_);
    RowPos target = row;
    if (step(target, delta) == 0) {
      moveTo(delta < 0 ? 0 : text_.size(), extend);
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
    case ui::Key::Left: {
      std::size_t p = cursor_;
      if (p > 0) {
        --p;
        while (p > 0 && isContinuation(text_[p])) --p;
      }
      moveTo(p, extend);
      return true;
    }
    case ui::Key::Right: {
      std::size_t p = cursor_;
      if (p < text_.size()) ui::DecodeUtf8(text_, p);
      moveTo(p, extend);
      return true;
    }
    case ui::Key::Home:
      moveTo(ctrl ? 0 : rowStart(row), extend);
      return true;
    case ui::Key::End:
      moveTo(ctrl ? text_.size() : rowEnd(row), extend);
      return true;
    default:
      return false;
  }
}

bool ListingView::OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) {
  const ui::Rect in = InnerRect();
  if (in.Empty()) return false;
  setWidth(in.width);
  if (wrapCache_.size() > kWrapCacheLimit) wrapCache_.clear();
  auto offsetAtPointer = [&] {
    int y = ev.y - in.y;
    if (y < 0) {
      step(top_, -1);  // dragging above the view scrolls up
      y = 0;
    } else if (y >= in.height) {
      step(top_, 1);
      clampTop(in.height);
      y = in.height - 1;
    }
    RowPos p = top_;
    step(p, y);
    return offsetAt(p, std::max(0, ev.x - in.x));
  };
  if (dragging_) {
    if (ev.action == ui::MouseAction::Move && ev.button == ui::MouseButton::Left) {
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
      if (!ev.HasMod(ui::Mod::Shift)) anchor_ = cursor_;
      dragging_ = true;
      ctx.CaptureMouse(Self());
      return true;
    case ui::MouseAction::LeftClick:
    case ui::MouseAction::LeftDoubleClick:
      return true;
    case ui::MouseAction::WheelUp:
      step(top_, -3);
      return true;
    case ui::MouseAction::WheelDown:
      step(top_, 3);
      clampTop(in.height);
      return true;
    default:
      return false;
  }
}

}  // namespace tolvane
