// TableContents: a stored-cell table model.
#include "ui/table_model.hpp"

#include <algorithm>

namespace tolvane::ui {

// Returns a copy. Any position not stored, including the tail of a row shorter than columns_,
// gives a default cell.
TableCell TableContents::Cell(int row, int column) const {
  if (const TableCell* c = GetCell(row, column)) return *c;
  return {};
}

void TableContents::SetCell(int row, int column, TableCell cell) {
  if (row < 0 || column < 0) return;
  // Grows the row list and the row only as far as needed. columns_ only ever grows: removing rows
  // leaves it unchanged.
  if (row >= RowCount()) rows_.resize(row + 1);
  auto& r = rows_[row];
  if (column >= static_cast<int>(r.size())) r.resize(column + 1);
  r[column] = std::move(cell);
  columns_ = std::max(columns_, column + 1);
}

TableCell* TableContents::GetCell(int row, int column) {
  if (row < 0 || column < 0 || row >= RowCount() || column >= static_cast<int>(rows_[row].size())) return nullptr;
  return &rows_[row][column];
}

const TableCell* TableContents::GetCell(int row, int column) const {
  // Delegates to the non-const overload, which only looks cells up and never modifies anything.
  return const_cast<TableContents*>(this)->GetCell(row, column);
}

void TableContents::InsertRow(int row) {
  if (row < 0) return;
  // An index past the end appends. The new row holds no cells, so Cell returns defaults for it.
  if (row > RowCount()) row = RowCount();
  rows_.insert(rows_.begin() + row, std::vector<TableCell>{});
}

void TableContents::RemoveRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  rows_.erase(rows_.begin() + row);
}

void TableContents::Clear() {
  rows_.clear();
  columns_ = 0;
}

}  // namespace tolvane::ui
