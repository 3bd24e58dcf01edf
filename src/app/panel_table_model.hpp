// PanelTableModel: the panel's rows as table cells, made only for the rows being drawn.
#pragma once

#include "ui/table_model.hpp"

namespace tolvane {

class Panel;
struct DisplayRow;

/// Table row 0 is the header, row 1 the ".." row when the source has a parent,
/// then one row per DisplayRow. Cells are built on demand from the panel's rows
/// and marks, so a cursor move or a mark never rebuilds anything.
class PanelTableModel : public ui::TableModel {
 public:
  explicit PanelTableModel(const Panel* panel) : panel_(panel) {}

  int RowCount() const override;
  int ColumnCount() const override;
  ui::TableCell Cell(int row, int column) const override;

  /// Text colour of a cell of an entry row (the rules of marks, custom and kind colours).
  static Color getCellColor(const DisplayRow& row, int column, bool selected);

 private:
  ui::TableCell headerCell(int column) const;
  const Panel* panel_;
};

}  // namespace tolvane
