// Table: row cursor, scrolling and drawing of the visible rows of a TableModel.
#include "ui/table.hpp"

#include <algorithm>

#include "ui/theme.hpp"
#include "ui/utf8.hpp"

namespace tolvane::ui {

// By default the stored contents is also the model. The cursor style swaps the theme's colours,
// drawing the background colour over the primary text colour.
Table::Table() : contents_(std::make_shared<TableContents>()) {
  model_ = contents_;
  const Theme& t = CurrentTheme();
  selectedStyle_ = Style(t.primitiveBackground, t.primaryText);
  textColor_ = t.primaryText;
}

void Table::SetModel(std::shared_ptr<TableModel> model) {
  model_ = std::move(model);
  // The cast yields null for any other model type, so SetCell, GetCell and the contents part of
  // Clear then do nothing.
  contents_ = std::dynamic_pointer_cast<TableContents>(model_);
  followCursor_ = true;
}

Table& Table::SetCell(int row, int column, TableCell cell) {
  if (contents_) contents_->SetCell(row, column, std::move(cell));
  return *this;
}

TableCell* Table::GetCell(int row, int column) {
  return contents_ ? contents_->GetCell(row, column) : nullptr;
}

Table& Table::Clear() {
  if (contents_) contents_->Clear();
  cursor_ = 0;
  offset_ = 0;
  columnOffset_ = 0;
  followCursor_ = true;
  return *this;
}

int Table::GetRowCount() const { return model_ ? model_->RowCount() : 0; }
int Table::GetColumnCount() const { return model_ ? model_->ColumnCount() : 0; }

int Table::FirstSelectable() const { return fixedRows_; }
// The result never falls below fixedRows_, so a table with no scrolled rows clamps every cursor
// move to fixedRows_.
int Table::LastSelectable() const { return std::max(fixedRows_, GetRowCount() - 1); }

int Table::VisibleRows() const {
  const int h = InnerRect().height;
  // Only as many fixed rows as the model has are counted: with height 10, 2 fixed rows and 50 rows
  // this gives 8, but with a single model row it gives 9.
  const int fixedShown = std::min({fixedRows_, GetRowCount(), h});
  return std::max(0, h - fixedShown);
}

// followCursor_ is set even when the row is unchanged, and the callback fires only on a real
// change.
void Table::MoveCursor(int row) {
  row = std::clamp(row, FirstSelectable(), LastSelectable());
  followCursor_ = true;
  if (row == cursor_) return;
  cursor_ = row;
  if (onChanged_) onChanged_(row);
}

Table& Table::Select(int row) {
  MoveCursor(row);
  return *this;
}

Table& Table::SetOffset(int row) {
  offset_ = row;
  followCursor_ = false;
  ClampOffset();
  return *this;
}

Table& Table::ScrollToBeginning() {
  // No clamp is needed here, because fixedRows_ is already the lowest offset ClampOffset allows.
  offset_ = fixedRows_;
  followCursor_ = false;
  return *this;
}

Table& Table::ScrollToEnd() {
  // Starting past the end and clamping lands on the last full page.
  offset_ = GetRowCount();
  followCursor_ = false;
  ClampOffset();
  return *this;
}

void Table::ClampOffset() {
  const int v = VisibleRows();
  // With 50 rows and 8 visible, the highest offset is 42, so the last page stays full. The max
  // keeps the range valid when every row fits.
  const int maxOffset = std::max(fixedRows_, GetRowCount() - v);
  offset_ = std::clamp(offset_, fixedRows_, maxOffset);
}

int Table::RowAt(int y) const {
  const Rect in = InnerRect();
  const int rel = y - in.y;
  if (rel < 0 || rel >= in.height) return -1;
  const int rows = GetRowCount();
  const int fixedShown = std::min({fixedRows_, rows, in.height});
  if (rel < fixedShown) return rel;
  // With offset 20 and 2 fixed rows shown, screen row 5 of the inside shows model row 23.
  const int row = offset_ + rel - fixedShown;
  return row < rows ? row : -1;
}

int Table::ColumnAt(int x) const {
  for (std::size_t c = 0; c < columnX_.size(); ++c) {
    // Uses the positions saved by the last Draw. Columns that were not drawn keep x = -1 and never
    // match.
    if (columnX_[c] >= 0 && x >= columnX_[c] && x < columnX_[c] + columnW_[c]) return static_cast<int>(c);
  }
  return -1;
}

void Table::Draw(Canvas& canvas) {
  DrawFrame(canvas);
  const Rect in = InnerRect();
  // Cleared up front so that an empty or model-less draw leaves ColumnAt returning -1.
  columnX_.clear();
  columnW_.clear();
  if (in.Empty() || !model_) return;
  auto clip = canvas.PushClip(in);
  const int rows = model_->RowCount();
  const int cols = model_->ColumnCount();
  // Rows may have been removed since the last move, so the cursor is pulled back into range before
  // it is used.
  if (cursor_ < FirstSelectable() || cursor_ > LastSelectable())
    cursor_ = std::clamp(cursor_, FirstSelectable(), LastSelectable());
  const int fixedShown = std::min({fixedRows_, rows, in.height});
  const int v = in.height - fixedShown;
  // When following the cursor, the view moves only as far as needed: with 8 visible rows, offset
  // 10 and cursor 20, the offset becomes 13.
  if (followCursor_ && v > 0) {
    if (cursor_ < offset_) offset_ = cursor_;
    if (cursor_ >= offset_ + v) offset_ = cursor_ - v + 1;
  }
  ClampOffset();

  // Only the rows on screen are asked for their cells.
  std::vector<int> drawn;
  for (int r = 0; r < fixedShown; ++r) drawn.push_back(r);
  for (int r = offset_; r < rows && static_cast<int>(drawn.size()) < in.height; ++r) drawn.push_back(r);
  std::vector<std::vector<TableCell>> cells(drawn.size());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    cells[i].reserve(cols);
    for (int c = 0; c < cols; ++c) cells[i].push_back(model_->Cell(drawn[i], c));
  }

  // Widths come only from the rows being drawn, so a column can change width as the view scrolls.
  // maxWidth caps what a cell asks for.
  std::vector<int> width(cols, 0);
  std::vector<int> expansion(cols, 0);
  for (const auto& row : cells) {
    for (int c = 0; c < cols; ++c) {
      int w = DisplayWidth(row[c].text);
      if (row[c].maxWidth > 0) w = std::min(w, row[c].maxWidth);
      width[c] = std::max(width[c], w);
      expansion[c] = std::max(expansion[c], row[c].expansion);
    }
  }
  // Columns scroll only when they do not fit; the fixed columns stay put.
  const int pinned = std::min(fixedColumns_, cols);
  auto shownFrom = [&](int offset) {
    std::vector<int> shown;
    for (int c = 0; c < pinned; ++c) shown.push_back(c);
    for (int c = pinned + offset; c < cols; ++c) shown.push_back(c);
    return shown;
  };
  auto fits = [&](const std::vector<int>& shown) {
    // An expanding column can give up width, down to a few readable cells.
    int need = 0;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const int c = shown[k];
      // An expanding column counts as the lesser of its width and kMinExpandingWidth, and every
      // column after the first adds one separator cell.
      need += (expansion[c] > 0 ? std::min(width[c], kMinExpandingWidth) : width[c]) + (k > 0 ? 1 : 0);
    }
    return need <= in.width;
  };
  maxColumnOffset_ = 0;
  while (pinned + maxColumnOffset_ < cols - 1 && !fits(shownFrom(maxColumnOffset_))) ++maxColumnOffset_;
  columnOffset_ = std::clamp(columnOffset_, 0, maxColumnOffset_);
  const std::vector<int> shown = shownFrom(columnOffset_);

  // Width of the shown columns with one space between them.
  int total = 0;
  int expansionSum = 0;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    total += width[shown[k]] + (k > 0 ? 1 : 0);
    expansionSum += expansion[shown[k]];
  }
  if (expansionSum > 0 && total != in.width) {
    // Expanding columns take the spare width, or give back what is missing
    // so that the columns after them stay on screen.
    const int delta = in.width - total;
    int given = 0;
    int lastExpanding = -1;
    for (int c : shown) {
      if (expansion[c] > 0) lastExpanding = c;
    }
    for (int c : shown) {
      if (expansion[c] == 0) continue;
      // Each expanding column gets its proportional share, and the last one takes the remainder so
      // the shares add up to delta. With delta 10 and expansions 1 and 2, they get 3 and 7. A
      // width never drops below 1.
      int d = c == lastExpanding ? delta - given : delta * expansion[c] / expansionSum;
      given += d;
      width[c] = std::max(1, width[c] + d);
    }
  }

  columnX_.assign(cols, -1);
  columnW_.assign(cols, 0);
  const Style base(textColor_, GetBackgroundColor());
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const int row = drawn[i];
    const int y = in.y + static_cast<int>(i);
    // Fixed rows are never drawn as the cursor row.
    const bool isCursor = row == cursor_ && row >= fixedRows_;
    if (isCursor) {
      // The whole-row fill takes the first shown cell's selectedStyle, so the gaps between columns
      // match that cell.
      const Style fill = !shown.empty() && cells[i][shown[0]].selectedStyle ? *cells[i][shown[0]].selectedStyle
                                                                            : selectedStyle_;
      canvas.Fill({in.x, y, in.width, 1}, U' ', fill);
    }
    int x = in.x;
    for (std::size_t k = 0; k < shown.size() && x < in.x + in.width; ++k) {
      const int c = shown[k];
      const TableCell& cell = cells[i][c];
      Style st(cell.color.IsDefault() ? base.fg : cell.color,
               cell.background.IsDefault() ? base.bg : cell.background, cell.attrs);
      // Under the cursor, the cell's own colours and attributes give way entirely to the cursor
      // style.
      if (isCursor) st = cell.selectedStyle ? *cell.selectedStyle : selectedStyle_;
      const int w = width[c];
      // Cells without their own background are not filled, so the canvas underneath shows through.
      if (isCursor || !cell.background.IsDefault()) canvas.Fill({x, y, w, 1}, U' ', st);
      const StyledRun run{cell.text, st};
      canvas.PrintAligned(x, y, w, std::span(&run, 1), cell.align);
      columnX_[c] = x;
      columnW_[c] = w;
      // The separator after each cursor cell is painted in the cursor style, so the highlight bar
      // has no gaps.
      if (isCursor && k + 1 < shown.size()) canvas.Set(x + w, y, U' ', st);
      x += w + 1;
    }
  }
}

bool Table::OnKey(const KeyEvent& ev, EventContext&) {
  // A page is at least one row, so PgUp and PgDn still move when no scrolled rows fit.
  const int page = std::max(1, VisibleRows());
  const int cols = GetColumnCount();
  if (ev.Is(Key::Up) || ev.IsChar(U'k')) {
    MoveCursor(cursor_ - 1);
  } else if (ev.Is(Key::Down) || ev.IsChar(U'j')) {
    MoveCursor(cursor_ + 1);
  } else if (ev.Is(Key::Home) || ev.IsChar(U'g')) {
    MoveCursor(FirstSelectable());
  } else if (ev.Is(Key::End) || ev.IsChar(U'G')) {
    MoveCursor(LastSelectable());
  } else if (ev.Is(Key::PgUp) || ev.IsCtrl('b')) {
    MoveCursor(cursor_ - page);
  } else if (ev.Is(Key::PgDn) || ev.IsCtrl('f')) {
    MoveCursor(cursor_ + page);
  } else if (ev.IsChar(U'h') || ev.Is(Key::Left)) {
    columnOffset_ = std::max(0, columnOffset_ - 1);
  } else if (ev.IsChar(U'l') || ev.Is(Key::Right)) {
    // As far as the last draw found the columns not to fit.
    columnOffset_ = std::clamp(columnOffset_ + 1, 0, std::max(0, std::min(maxColumnOffset_, cols - 1)));
  } else if (ev.Is(Key::Enter)) {
    // The range check stops Enter on an empty table, where the cursor can sit at fixedRows_ with
    // no row there.
    if (onSelected_ && cursor_ >= FirstSelectable() && cursor_ < GetRowCount()) onSelected_(cursor_);
  } else {
    return false;
  }
  return true;
}

bool Table::OnMouse(const MouseEvent& ev, EventContext& ctx) {
  if (!InRect(ev.x, ev.y)) return false;
  switch (ev.action) {
    case MouseAction::LeftDown:
    case MouseAction::LeftClick: {
      ctx.SetFocus(Self());
      const int row = RowAt(ev.y);
      // A click on a fixed row, or below the last row (-1), focuses the table without moving the
      // cursor.
      if (row >= fixedRows_) MoveCursor(row);
      return true;
    }
    case MouseAction::WheelUp:
      // SetOffset turns off cursor following, so the wheel can scroll the cursor out of view until
      // the next cursor move.
      SetOffset(offset_ - 1);
      return true;
    case MouseAction::WheelDown:
      SetOffset(offset_ + 1);
      return true;
    default:
      return false;
  }
}

}  // namespace tolvane::ui
