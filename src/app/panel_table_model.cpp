// Cells of a panel's table.
#include "app/panel_table_model.hpp"

#include "app/colors.hpp"
#include "app/panel.hpp"

namespace tolvane {

namespace {

ui::Align toUiAlign(Align a) {
  switch (a) {
    case Align::Center:
      return ui::Align::Center;
    case Align::Right:
      return ui::Align::Right;
    default:
      return ui::Align::Left;
  }
}

}  // namespace

int PanelTableModel::RowCount() const {
  // An unlisted panel has no rows at all, not even the header.
  if (!panel_->listed_) return 0;
  // For example, a source with a parent and 3 rows gives 1 + 1 + 3 = 5 rows: header, "..", then
  // three entries.
  return 1 + (panel_->hasParent_ ? 1 : 0) + static_cast<int>(panel_->rows.size());
}

int PanelTableModel::ColumnCount() const {
  if (!panel_->listed_) return 0;
  // Columns for wide panels come last: show the ones before the first that does not fit.
  int n = 0;
  for (const Column& c : panel_->columns_) {
    // The loop stops at the first column that needs a wider panel. With minimum widths 0, 0, 80,
    // 60 and a width of 70, it shows 2 columns, even though the fourth would fit.
    if (c.MinPanelWidth > panel_->width_) break;
    ++n;
  }
  return n;
}

Color PanelTableModel::getCellColor(const DisplayRow& row, int column, bool selected) {
  // The order of precedence is: mark, the row's custom colour, the kind colour of the name column,
  // the cell's own colour, and grey last.
  if (selected) return colors::Yellow;
  if (!row.CustomColor.IsDefault()) return row.CustomColor;
  if (column == 0) return row.IsDir ? colors::LightBlue : colors::White;
  // Table column 1 is Cells[0], because column 0 is the name. A row with fewer cells falls through
  // to grey.
  std::size_t i = static_cast<std::size_t>(column - 1);
  if (i < row.Cells.size() && !row.Cells[i].Color.IsDefault()) return row.Cells[i].Color;
  return colors::Grey;
}

ui::TableCell PanelTableModel::headerCell(int column) const {
  const Column& c = panel_->columns_[static_cast<std::size_t>(column)];
  std::string text = c.Title;
  const SortSettings& s = panel_->headerSort_;
  auto sortable = panel_->sortable_.find(column);
  // The arrow appears only when the panel sorts by this column and the column is listed as
  // sortable with true.
  if (s.Column == column && sortable != panel_->sortable_.end() && sortable->second) {
    text += s.Asc ? " ▲" : " ▼";
  }
  // The leading space lines the first title up with the space put before each name and before
  // "..".
  if (column == 0) text = " " + text;
  ui::TableCell cell(std::move(text));
  // A column of width 0 takes the spare room.
  cell.SetColor(c.Color).SetAlign(ui::Align::Left).SetSelectable(false).SetExpansion(c.Width == 0 ? 1 : 0);
  return cell;
}

ui::TableCell PanelTableModel::Cell(int row, int column) const {
  // Any position outside the current row and column counts gives an empty cell.
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return {};
  if (row == 0) return headerCell(column);

  const bool inactive = panel_->inactiveStyle_;
  const Column& col = panel_->columns_[static_cast<std::size_t>(column)];
  ui::TableCell cell;
  if (panel_->hasParent_ && row == 1) {
    if (column == 0) {
      // The ".." row has text only in the name column. Its reference is parentRowMarker instead of
      // an item ID, but every one of its cells is light blue.
      cell.SetText(" ..").SetReference(parentRowMarker{}).SetExpansion(1);
    }
    cell.SetColor(colors::LightBlue);
    if (inactive) cell.SetSelectedStyle(ui::Style(colors::LightBlue, palette::InactiveCursor));
    return cell;
  }

  // The table row becomes an index into rows by subtracting the panel's first entry row, which
  // skips the header and any ".." row.
  const DisplayRow& r = panel_->rows[static_cast<std::size_t>(row - panel_->firstEntryRow())];
  const bool selected = panel_->selectedItems.contains(r.ID);
  if (column == 0) {
    cell.SetText(" " + r.Name).SetReference(r.ID).SetExpansion(1);
  } else {
    std::size_t i = static_cast<std::size_t>(column - 1);
    // A missing cell keeps empty text but still gets its colour and expansion.
    if (i < r.Cells.size()) cell.SetText(r.Cells[i].Text).SetAlign(toUiAlign(r.Cells[i].Align));
    cell.SetExpansion(col.Width == 0 ? 1 : 0);
  }
  Color fg = getCellColor(r, column, selected);
  cell.SetColor(fg);
  // In an inactive panel, the cursor row keeps its text colour on the inactive cursor background.
  if (inactive) cell.SetSelectedStyle(ui::Style(fg, palette::InactiveCursor));
  return cell;
}

}  // namespace tolvane
