// Table: rows of cells with fixed header rows, a row cursor and scrolling, backed by a TableModel.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/table_model.hpp"
#include "ui/widget.hpp"

namespace tolvane::ui {

/// A table without cell borders. The first `fixedRows` rows of the model are
/// always shown at the top and never scrolled; the cursor selects whole rows
/// (rows below the fixed ones). Column widths come from the cells of the
/// fixed rows and of the rows on screen; columns whose cells have expansion
/// share the spare width (giving some back, down to kMinExpandingWidth, when
/// space is short). One space separates columns. The first `fixedColumns`
/// columns never scroll.
///
/// Keys: Up/k, Down/j, Home/g, End/G, PgUp/Ctrl+B, PgDn/Ctrl+F, h/l and
/// Left/Right scroll the other columns left/right, but only while they do not
/// all fit; Enter calls the selected callback. Mouse: a left click
/// on a row moves the cursor there and focuses the table; the wheel scrolls.
///
/// By default the table owns a TableContents (SetCell, GetCell, Clear...);
/// SetModel replaces it with any other model.
class Table : public Widget {
 public:
  /// The narrowest an expanding column gets before columns start to scroll.
  static constexpr int kMinExpandingWidth = 10;

  Table();

  // --- contents ---
  void SetModel(std::shared_ptr<TableModel> model);
  [[nodiscard]] const std::shared_ptr<TableModel>& GetModel() const { return model_; }
  /// The built-in contents; null after SetModel with another model.
  [[nodiscard]] TableContents* Contents() const { return contents_.get(); }
  /// Shortcuts to Contents(); they do nothing with a foreign model.
  Table& SetCell(int row, int column, TableCell cell);
  [[nodiscard]] TableCell* GetCell(int row, int column);
  /// Removes all rows of the built-in contents; cursor and offset go to the top.
  Table& Clear();
  [[nodiscard]] int GetRowCount() const;
  [[nodiscard]] int GetColumnCount() const;

  // --- cursor and scrolling ---
  Table& SetFixedRows(int rows) {
    fixedRows_ = rows;
    return *this;
  }
  [[nodiscard]] int GetFixedRows() const { return fixedRows_; }
  /// Columns kept at the left while the others scroll.
  Table& SetFixedColumns(int columns) {
    fixedColumns_ = columns;
    return *this;
  }
  /// Moves the cursor to `row` (clamped to the selectable rows) and scrolls so
  /// that it shows on the next draw. Calls the selection-changed callback.
  Table& Select(int row);
  [[nodiscard]] int GetSelectedRow() const { return cursor_; }
  /// First scrolled row shown below the fixed rows.
  Table& SetOffset(int row);
  [[nodiscard]] int GetOffset() const { return offset_; }
  Table& ScrollToBeginning();
  Table& ScrollToEnd();
  /// Number of scrolled rows that fit below the fixed rows.
  [[nodiscard]] int VisibleRows() const;
  /// How far the columns after the fixed ones are scrolled (h/l move it).
  [[nodiscard]] int GetColumnOffset() const { return columnOffset_; }

  // --- looks ---
  /// Style of the cursor row while the table has the focus, and by default also without it.
  Table& SetSelectedStyle(Style s) {
    selectedStyle_ = s;
    return *this;
  }
  [[nodiscard]] Style GetSelectedStyle() const { return selectedStyle_; }
  /// Colour of cell text whose own colour is Default.
  Table& SetTextColor(Color c) {
    textColor_ = c;
    return *this;
  }

  // --- callbacks ---
  /// Enter on a row.
  void SetSelectedFunc(std::function<void(int row)> f) { onSelected_ = std::move(f); }
  /// The cursor moved to another row.
  void SetSelectionChangedFunc(std::function<void(int row)> f) { onChanged_ = std::move(f); }

  // --- geometry for mouse handlers ---
  /// Model row shown at screen row y, or -1.
  [[nodiscard]] int RowAt(int y) const;
  /// Column shown at screen column x (as of the last draw), or -1.
  [[nodiscard]] int ColumnAt(int x) const;

  void Draw(Canvas& canvas) override;
  bool OnKey(const KeyEvent& ev, EventContext& ctx) override;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override;

 private:
  void MoveCursor(int row);
  void ClampOffset();
  [[nodiscard]] int FirstSelectable() const;
  [[nodiscard]] int LastSelectable() const;

  std::shared_ptr<TableModel> model_;
  std::shared_ptr<TableContents> contents_;
  int fixedRows_ = 0;
  int cursor_ = 0;
  int offset_ = 0;  // first scrolled row (a model row index >= fixedRows_)
  int columnOffset_ = 0;
  int fixedColumns_ = 0;
  int maxColumnOffset_ = 0;  // as of the last draw: 0 when all columns fit
  bool followCursor_ = true;  // scroll to the cursor on the next draw
  Style selectedStyle_;
  Color textColor_;
  std::function<void(int)> onSelected_;
  std::function<void(int)> onChanged_;
  std::vector<int> columnX_;  // screen x of each drawn column, -1 when not drawn
  std::vector<int> columnW_;
};

}  // namespace tolvane::ui
