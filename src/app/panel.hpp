// Panel: one file list on screen: a framed table over a DataSource, with cursor, marks, sorting and
// navigation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sources/datasource.hpp"
#include "ui/flex.hpp"
#include "ui/table.hpp"
#include "ui/text_view.hpp"

namespace tolvane {

class App;
class PanelTableModel;

/// The reference carried by the name cell of the ".." row.
struct parentRowMarker {};

/// Everything a panel shows of its source, read in one go so that the reading may
/// happen on another thread than the showing.
struct Listing {
  std::vector<DisplayRow> rows;
  std::vector<Column> columns;
  std::map<int, bool> sortable;
  std::string status;  // the source's status line, without marks
  bool hasParent = false;
};

/// Reads the source's listing, in the order the source is sorted. Touches nothing but the source.
Result<Listing> ReadListing(DataSource& source);
/// Sorts the source as `stored` says for its kind (see StoredSort), then reads its listing.
Result<Listing> SortAndList(DataSource& source, const std::map<PanelType, SortSettings>& stored);

class Panel : public ui::Flex {
 public:
  Panel(App* app, SourcePtr source);

  /// Rebuilds the rows from the source; on error the table is left empty, except on a
  /// panel that was listed before: one whose image or folder vanished is never left
  /// blank, it shows the error and moves to the nearest host folder that still lists
  /// (see FallBackToHost) and the refresh counts as done.
  Status Refresh();
  /// Shows `why` (unless told not to) and moves this panel to the nearest host folder,
  /// up from where it is, that lists (the root at worst), with its ".." row.
  void FallBackToHost(const Error& why, bool show = true);
  /// Reads the source again (a container from its file) and keeps what the user
  /// had: the cursor on its entry (or, when it is gone, on the row where it was),
  /// the scroll position, and the marks of entries that still exist.
  Status Reload();
  /// Reload with a listing of this panel's source read elsewhere (on a worker thread,
  /// after a change it made); a failed read moves the panel as Refresh does.
  Status ReloadWith(Result<Listing> listing);
  /// ReloadWith `listing` when it was read from the source this panel still shows
  /// (`listed`), else a plain Reload.
  Status ReloadAfterChange(const SourcePtr& listed, std::optional<Result<Listing>> listing);
  /// Shows a listing read from this panel's source (on whatever thread).
  void ShowListing(Listing listing);
  /// Moves the cursor to the row with this ID; false when there is none.
  bool SelectByID(const std::string& id);
  void ToggleSelection(int row);
  void ClearSelection();
  /// Marks (or unmarks) the files whose names match the shell pattern, case ignored;
  /// directories are left alone. Returns how many rows matched.
  int MarkMatching(const std::string& pattern, bool mark);
  /// Inverts the marks of all files; directories are left alone.
  void InvertMarks();
  /// Bytes in the marked entries (directories count as nothing).
  std::int64_t SelectedSize() const;
  /// The marked entries, or the one under the cursor when nothing is marked.
  /// (In the order the panel lists them.)
  std::vector<ItemPtr> GetSelectedItems();
  /// The entries as the panel listed them.
  const std::vector<DisplayRow>& Rows() const { return rows; }
  /// The ID under the cursor; "" on the header, on ".." or with no rows.
  std::string GetCurrentRowID() const;
  /// Deletes the selected entries after a confirmation.
  void Delete(App& app);

  PanelType GetType() const { return source->GetType(); }
  std::string GetPath() const { return source->GetPath(); }
  const SourcePtr& GetSource() const { return source; }
  const std::shared_ptr<ui::Table>& GetTable() const { return table; }
  const std::shared_ptr<ui::TextView>& GetFooter() const { return footer; }

  void SetOnNavigate(std::function<void(std::shared_ptr<Panel>)> f) { onNavigate = std::move(f); }
  void SetOnFocus(std::function<void()> f) { onFocus = std::move(f); }

  /// Opens the quick-search field at the bottom of the panel.
  void StartQuickSearch();
  /// Closes the quick-search field; the cursor stays where the search put it.
  void EndQuickSearch();
  bool QuickSearchActive() const { return search_.has_value(); }
  std::string QuickSearchText() const { return search_.value_or(""); }

  /// Number of marked entries (IDs that vanished from the listing included).
  int SelectedCount() const { return static_cast<int>(selectedItems.size()); }
  bool IsSelected(const std::string& id) const { return selectedItems.contains(id); }
  /// Where the panel is: the path, and the folder inside a container after "::".
  std::string LocationText() const;
  /// The title as last drawn (the path; when too long, its end after "…").
  std::string TitleText() const { return titleText_; }

  void Draw(ui::Canvas& canvas) override;
  bool OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) override;

  /// Refreshes every other panel showing the same place (after a change here).
  void syncOtherPanels();

 private:
  friend class PanelTableModel;

  /// Lists the source; on error the table is left empty.
  Status load();
  void navigate(std::shared_ptr<Panel> next);
  void toggleSort(int column);
  void updateTitle(int width);
  std::optional<ui::KeyEvent> handleSelectionInput(const ui::KeyEvent& ev);
  std::optional<ui::KeyEvent> handleQuickSearch(const ui::KeyEvent& ev);
  /// Moves the cursor to the first entry at or after entry index `from` (wrapping)
  /// whose name starts with `prefix`, case ignored; false when none does.
  bool seekPrefix(const std::string& prefix, std::size_t from);
  /// The size a mark of this entry adds to the total.
  std::int64_t markSize(const DisplayRow& row) const;
  void setupInputCapture();
  void applyFocusColors(bool focused);
  void applyInactiveSelectionStyle();
  void clearInactiveSelectionStyle();
  void updateFooter();
  void fitFooter();
  void activateRow(int row);
  void leaveSource();
  void enterRow(const std::string& id);
  /// True when a table row is the ".." row.
  bool isParentRow(int row) const;
  /// The ID of an entry row; "" for the header, "..", or outside the rows.
  std::string rowID(int row) const;
  /// The listed row with this ID; null when there is none.
  const DisplayRow* rowByID(const std::string& id) const;
  int firstEntryRow() const { return hasParent_ ? 2 : 1; }
  std::vector<std::string> selectedIDs() const;

  std::shared_ptr<ui::Flex> innerFlex;
  std::shared_ptr<ui::Table> table;
  std::shared_ptr<ui::TextView> footer;
  SourcePtr source;
  std::vector<DisplayRow> rows;
  std::unordered_map<std::string, std::int64_t> selectedItems;  // ID -> bytes it adds to the total
  std::function<void(std::shared_ptr<Panel>)> onNavigate;
  std::function<void()> onFocus;
  App* app;

  std::shared_ptr<PanelTableModel> model_;
  std::vector<Column> columns_;
  std::map<int, bool> sortable_;
  SortSettings headerSort_;  // the order the header arrow shows, as of the last refresh
  bool listed_ = false;      // false after a failed refresh: not even a header
  bool hasParent_ = false;
  bool inactiveStyle_ = true;
  std::string titleText_;
  std::string sourceStatus_;  // the source's status line as of the last listing
  std::string statusLine_;    // the footer's text, before fitting
  std::optional<std::string> search_;  // the quick-search text while the field is open
  int width_ = 0;  // the panel's width as of the last draw (decides which columns show)
};

/// "+" and "-": asks for a shell pattern and marks (or unmarks) the panel's matching files.
void ShowMarkPatternDialog(App& app, Panel& panel, bool mark);

/// A panel over the source, sorted by the settings stored for its kind; not yet listed.
std::shared_ptr<Panel> NewPanel(App* app, SourcePtr source);

}  // namespace tolvane
