// Panel: one file list on screen: a framed table over a DataSource, with cursor, marks, sorting and
// navigation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "sources/datasource.hpp"
#include "sources/extension_registry.hpp"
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

/// A source with its listing, read together on whatever thread.
struct ListedSource {
  SourcePtr source;
  Result<Listing> listing;
};

/// Lists the host folder `dir`, or the nearest one above it that lists (the root at
/// worst; then the listing holds the root's error). Touches nothing but new sources.
ListedSource ListNearestHost(std::string dir, const std::shared_ptr<ExtensionRegistry>& extensions,
                             const std::map<PanelType, SortSettings>& stored);

/// What lists `shown`'s place again on another thread without touching `shown` itself
/// (which the UI thread keeps using): a host folder gives a new source on the same
/// folder, an image is opened again through its parent. A source that guards its own
/// state (a ZIP level) or cannot be made again is listed in place, after dropping
/// what it keeps. Call on the UI thread; run what it returns on any thread.
/// With `readAgain` the source listed in place first drops what it keeps (Ctrl+R);
/// without, a source that knows its file is unchanged lists what it has.
std::function<Result<SourcePtr>()> SourceToList(const SourcePtr& shown,
                                                const std::shared_ptr<ExtensionRegistry>& extensions,
                                                bool readAgain);

/// How Panel::Relist shows itself.
enum class RelistMode {
  /// As a stoppable task (Ctrl+R): a box after kStoppableBoxDelay, keys typed before
  /// it wait for the listing, Escape leaves the panel as it was.
  WithBox,
  /// In the background (after an outside change): no box and no page; the listing is
  /// shown only if the panel still shows that place and nothing newer was shown since.
  Quiet,
};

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
  /// Reads the panel's place again (a container from its file) off the UI thread
  /// (see SourceToList) and shows it with ReloadWith once it is in. A place that no
  /// longer lists moves the panel as Refresh does, the folder to move to listed off
  /// the UI thread too. A quiet relist asked for while one is still on its way starts
  /// again once that one is in.
  void Relist(RelistMode mode);
  /// Shows a listing of this panel's place read elsewhere (on a worker thread) and
  /// keeps what the user had: the cursor on its entry (or, when it is gone, on the
  /// row where it was), the scroll position, and the marks of entries that still
  /// exist. After a failed read a panel that was listed relists quietly, which moves
  /// it as Refresh does when the place still does not list.
  Status ReloadWith(Result<Listing> listing);
  /// ReloadWith `listing` when it was read from the source this panel still shows
  /// (`listed`), else a quiet Relist.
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
  /// Shows a relist's result if it is still wanted (see Relist).
  void applyRelist(RelistMode mode, std::uint64_t seq, ListedSource got,
                   std::optional<ListedSource> fallback);
  /// FallBackToHost with the nearest host folder already listed.
  void showFallback(const Error& why, bool show, ListedSource host);
  void navigate(std::shared_ptr<Panel> next);
  /// True when this panel's source shows the same place as `other`.
  bool showsPlaceOf(const DataSource& other) const;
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

  // Relists are numbered as they start; a listing shown by other means gets the next
  // number. A relist's result is shown only when its number is above that of the
  // listing on screen; an older one is stale and dropped.
  std::uint64_t relistSeq_ = 0;
  std::uint64_t shownSeq_ = 0;
  bool quietRelisting_ = false;  // a quiet relist is on its way
  bool quietAgain_ = false;      // and another was asked for meanwhile
};

/// "+" and "-": asks for a shell pattern and marks (or unmarks) the panel's matching files.
void ShowMarkPatternDialog(App& app, Panel& panel, bool mark);

/// A panel over the source, sorted by the settings stored for its kind; not yet listed.
std::shared_ptr<Panel> NewPanel(App* app, SourcePtr source);

}  // namespace tolvane
