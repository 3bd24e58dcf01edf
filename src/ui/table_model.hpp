// TableCell and TableModel: what a table shows, asked for only the rows it draws.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "ui/style.hpp"

namespace tolvane::ui {

/// One table cell. Text is plain (no colour tags), so names from files show as they are.
struct TableCell {
  std::string text;
  Color color;       // text colour; Default: the table's text colour
  Color background;  // Default: transparent, the table's background shows through
  Attr attrs = Attr::None;
  Align align = Align::Left;
  /// 0: the column gets this cell's natural width. > 0: the column also takes
  /// a share of the spare width in this proportion.
  int expansion = 0;
  /// Upper bound of the cell's natural width, 0 for none.
  int maxWidth = 0;
  /// False for cells the cursor cannot select (a header).
  bool selectable = true;
  /// Any value the owner wants to find again from the cell (an item ID).
  std::any reference;
  /// Style of this cell while it is under the cursor, instead of the table's
  /// cursor style (a panel's inactive cursor keeps each cell's text colour).
  std::optional<Style> selectedStyle;

  TableCell() = default;
  explicit TableCell(std::string t) : text(std::move(t)) {}
  TableCell& SetText(std::string t) { text = std::move(t); return *this; }
  TableCell& SetColor(Color c) { color = c; return *this; }
  TableCell& SetBackground(Color c) { background = c; return *this; }
  TableCell& SetAttrs(Attr a) { attrs = a; return *this; }
  TableCell& SetAlign(Align a) { align = a; return *this; }
  TableCell& SetExpansion(int e) { expansion = e; return *this; }
  TableCell& SetMaxWidth(int w) { maxWidth = w; return *this; }
  TableCell& SetSelectable(bool s) { selectable = s; return *this; }
  TableCell& SetReference(std::any r) { reference = std::move(r); return *this; }
  TableCell& SetSelectedStyle(std::optional<Style> s) { selectedStyle = s; return *this; }
};

/// The rows a Table shows. Cell() is called only for rows being drawn (and
/// for the fixed rows), so a model of 100,000 rows costs what its visible
/// rows cost. Row 0.. are model rows; a Table's fixed rows are its first rows.
class TableModel {
 public:
  virtual ~TableModel() = default;
  [[nodiscard]] virtual int RowCount() const = 0;
  [[nodiscard]] virtual int ColumnCount() const = 0;
  /// The cell at row, column; an empty cell when out of range.
  [[nodiscard]] virtual TableCell Cell(int row, int column) const = 0;
};

/// A model that stores its cells: rows of cells set one by one.
class TableContents : public TableModel {
 public:
  [[nodiscard]] int RowCount() const override { return static_cast<int>(rows_.size()); }
  [[nodiscard]] int ColumnCount() const override { return columns_; }
  [[nodiscard]] TableCell Cell(int row, int column) const override;

  /// Sets a cell, growing the table as needed.
  void SetCell(int row, int column, TableCell cell);
  /// The stored cell, or null when there is none.
  [[nodiscard]] TableCell* GetCell(int row, int column);
  [[nodiscard]] const TableCell* GetCell(int row, int column) const;
  void InsertRow(int row);
  void RemoveRow(int row);
  void Clear();

 private:
  std::vector<std::vector<TableCell>> rows_;
  int columns_ = 0;
};

}  // namespace tolvane::ui
