// Panel: listing, marks, navigation, sorting, deletion and drawing of one file list.
#include "app/panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fnmatch.h>

#include <filesystem>
#include <unordered_set>

#include "app/app.hpp"
#include "app/colors.hpp"
#include "app/panel_slot.hpp"
#include "app/panel_table_model.hpp"
#include "core/read_watch.hpp"
#include "fs/datasource_fs.hpp"
#include "helpers/format.hpp"
#include "sources/image_source.hpp"
#include "sources/listed_check.hpp"
#include "ui/tags.hpp"
#include "ui/utf8.hpp"

namespace tolvane {

Panel::Panel(App* a, SourcePtr src) : ui::Flex(ui::Direction::Vertical), source(std::move(src)), app(a) {
  table = std::make_shared<ui::Table>();
  model_ = std::make_shared<PanelTableModel>(this);
  table->SetModel(model_);
  table->SetFixedRows(1);
  table->SetFixedColumns(1);  // the name stays on screen when the other columns scroll
  table->SetSelectedStyle(ui::Style(palette::PureBlack, palette::BrightWhite));

  footer = std::make_shared<ui::TextView>();
  footer->SetTextAlign(ui::Align::Center);
  footer->SetDynamicColors(true);
  footer->SetWrap(false);
  footer->SetFocusable(false);

  // Only the bordered box paints the background; the table and the outer layout
  // draw over it without filling their area again (drawing cost is per cell).
  SetBackgroundColor(Color::Default());
  table->SetBackgroundColor(Color::Default());
  innerFlex = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  innerFlex->SetBorder(true);
  innerFlex->AddItem(table, 0, 1, true);
  innerFlex->AddItem(footer, 1, 0, false);
  AddItem(innerFlex, 0, 1, true);

  table->SetFocusFunc([this] {
    applyFocusColors(true);
    clearInactiveSelectionStyle();
    if (onFocus) onFocus();
  });
  table->SetBlurFunc([this] {
    EndQuickSearch();
    applyFocusColors(false);
    applyInactiveSelectionStyle();
  });
  setupInputCapture();
  applyFocusColors(false);

  SortSettings s = app->GetSortSettings(source->GetType());
  source->Sort(s.Column, s.Asc);
}

std::shared_ptr<Panel> NewPanel(App* app, SourcePtr source) {
  return std::make_shared<Panel>(app, std::move(source));
}

// --- listing ---

Status Panel::Refresh() {
  const bool wasListed = listed_;
  auto st = load();
  if (st || !wasListed) return st;
  FallBackToHost(st.error());
  return Ok();
}

Result<Listing> ReadListing(DataSource& source) {
  auto got = source.GetDisplayRows();
  if (!got) return std::unexpected(got.error());
  Listing listing;
  listing.rows = std::move(*got);
  listing.columns = source.GetColumns();
  listing.sortable = source.GetSortableColumns();
  // Some sources read their image again for the status line: once per listing is enough.
  listing.status = source.GetStatusLine(0);
  listing.hasParent = source.GetParentSource() != nullptr;
  return listing;
}

Result<Listing> SortAndList(DataSource& source, const std::map<PanelType, SortSettings>& stored) {
  const SortSettings sort = StoredSort(stored, source.GetType());
  source.Sort(sort.Column, sort.Asc);
  return ReadListing(source);
}

Status Panel::load() {
  listed_ = false;
  rows.clear();
  hasParent_ = false;
  table->ScrollToBeginning();

  auto got = ReadListing(*source);
  if (!got) return std::unexpected(got.error());
  ShowListing(std::move(*got));
  return Ok();
}

void Panel::ShowListing(Listing listing) {
  shownSeq_ = ++relistSeq_;
  rows = std::move(listing.rows);
  columns_ = std::move(listing.columns);
  sortable_ = std::move(listing.sortable);
  sourceStatus_ = std::move(listing.status);
  headerSort_ = app->GetSortSettings(source->GetType());
  hasParent_ = listing.hasParent;
  listed_ = true;

  updateFooter();
  table->ScrollToBeginning();
  table->Select(1);
  if (!table->HasFocus()) applyInactiveSelectionStyle();
}

ListedSource ListNearestHost(std::string dir, const std::shared_ptr<ExtensionRegistry>& extensions,
                             const std::map<PanelType, SortSettings>& stored) {
  for (;;) {
    SourcePtr folder = NewFsDataSource(dir, nullptr, extensions);
    auto listing = SortAndList(*folder, stored);
    const std::string up = std::filesystem::path(dir).parent_path().string();
    // Not even the root lists: nothing better to show.
    if (listing || up.empty() || up == dir) return ListedSource{std::move(folder), std::move(listing)};
    dir = up;
  }
}

namespace {

// The folder a panel falls back to: the host folder its chain of sources starts from.
std::string hostFolderOf(SourcePtr source) {
  while (source && source->GetType() != "filesystem") source = source->GetParentSource();
  return source ? source->GetPath() : "/";
}

}  // namespace

void Panel::FallBackToHost(const Error& why, bool show) {
  showFallback(why, show, ListNearestHost(hostFolderOf(source), app->Extensions, app->GlobalSortSettings));
}

void Panel::showFallback(const Error& why, bool show, ListedSource host) {
  if (show) app->ShowErrorModal(ui::EscapeTags(why.message));
  selectedItems.clear();
  source = std::move(host.source);
  shownSeq_ = ++relistSeq_;  // another place: every listing on its way is stale
  listed_ = false;
  rows.clear();
  hasParent_ = false;
  table->ScrollToBeginning();
  if (host.listing) ShowListing(std::move(*host.listing));
  app->PanelsChanged();
}

std::function<Result<SourcePtr>()> SourceToList(const SourcePtr& shown,
                                                const std::shared_ptr<ExtensionRegistry>& extensions,
                                                bool readAgain) {
  if (auto* fs = dynamic_cast<FsDataSource*>(shown.get())) {
    SourcePtr copy = fs->Fresh();
    return [copy]() -> Result<SourcePtr> { return copy; };
  }
  // An image keeps its parsed items unguarded: a listing on another thread, perhaps
  // dropped half way, must not fill them under the UI thread. It opens again instead.
  if (auto* image = dynamic_cast<ImageSourceBase*>(shown.get()); image != nullptr && extensions) {
    SourcePtr parent = image->GetParentSource();
    const std::string id = image->GetVirtualDir();
    const DataSourceFactory* open = extensions->Get(ToLowerASCII(ExtensionOf(id)));
    if (parent && open != nullptr) {
      return [open = *open, id, parent]() -> Result<SourcePtr> { return open(id, parent); };
    }
  }
  return [shown, readAgain]() -> Result<SourcePtr> {
    if (auto* inv = dynamic_cast<Invalidatable*>(shown.get()); inv != nullptr && readAgain) inv->invalidate();
    return shown;
  };
}

Status Panel::ReloadAfterChange(const SourcePtr& listed, std::optional<Result<Listing>> listing) {
  if (listing && source == listed) return ReloadWith(std::move(*listing));
  Relist(RelistMode::Quiet);
  return Ok();
}

void Panel::Relist(RelistMode mode) {
  if (mode == RelistMode::Quiet && quietRelisting_) {
    quietAgain_ = true;
    return;
  }
  const std::uint64_t seq = ++relistSeq_;
  std::weak_ptr<Panel> self = std::static_pointer_cast<Panel>(Self());
  StoppableWork work = [self, mode, seq, toList = SourceToList(source, app->Extensions, true),
                        host = hostFolderOf(source), extensions = app->Extensions,
                        sorts = app->GlobalSortSettings]() -> std::function<void()> {
    auto made = toList();
    ListedSource got{made ? *made : nullptr,
                     made ? SortAndList(**made, sorts) : Result<Listing>(std::unexpected(made.error()))};
    // A place that no longer lists: the folder to move to is listed here too.
    std::optional<ListedSource> fallback;
    if (!got.listing) fallback = ListNearestHost(host, extensions, sorts);
    return [self, mode, seq, got = std::move(got), fallback = std::move(fallback)]() mutable {
      if (auto panel = self.lock()) panel->applyRelist(mode, seq, std::move(got), std::move(fallback));
    };
  };
  if (mode == RelistMode::WithBox) {
    app->RunStoppable("Listing", LocationText(), std::move(work));
  } else {
    quietRelisting_ = true;
    app->RunQuietly(std::move(work));
  }
}

void Panel::applyRelist(RelistMode mode, std::uint64_t seq, ListedSource got,
                        std::optional<ListedSource> fallback) {
  if (mode == RelistMode::Quiet) quietRelisting_ = false;
  // A listing that started later, or one shown by other means (after a change, or of
  // another place), is on screen already: this one is stale.
  if (seq > shownSeq_) {
    if (!got.listing && listed_ && fallback) {
      showFallback(got.listing.error(), true, std::move(*fallback));
    } else {
      if (got.listing) source = std::move(got.source);
      auto st = ReloadWith(std::move(got.listing));
      shownSeq_ = seq;  // relists started after this one still show when they come
      if (!st && mode == RelistMode::WithBox) app->ShowErrorModal(ui::EscapeTags(st.error().message));
    }
  }
  if (mode == RelistMode::Quiet && quietAgain_) {
    quietAgain_ = false;
    Relist(RelistMode::Quiet);
  }
}

Status Panel::ReloadWith(Result<Listing> got) {
  const std::string id = GetCurrentRowID();
  const int row = table->GetSelectedRow();
  const int offset = table->GetOffset();
  if (!got) {
    // As Refresh: a panel that was listed moves to the nearest host folder that
    // lists. A relist looks for it off the UI thread (its listing fails again, or
    // the place is back); meanwhile the panel shows what it had.
    if (listed_) {
      Relist(RelistMode::Quiet);
      return Ok();
    }
    rows.clear();
    hasParent_ = false;
    table->ScrollToBeginning();
    return std::unexpected(got.error());
  }
  ShowListing(std::move(*got));
  if (!selectedItems.empty()) {
    std::unordered_set<std::string_view> listed;
    listed.reserve(rows.size());
    for (const auto& r : rows) listed.insert(r.ID);
    std::erase_if(selectedItems, [&](const auto& mark) { return !listed.contains(mark.first); });
  }
  updateFooter();
  table->SetOffset(offset);
  if (!SelectByID(id)) table->Select(std::min(row, model_->RowCount() - 1));
  return Ok();
}

void Panel::updateFooter() {
  if (search_) {
    statusLine_ = fmt::format("Search: {}", *search_);
  } else {
    statusLine_ = sourceStatus_;
    if (!selectedItems.empty()) {
      statusLine_ += fmt::format(" | Selected: {} ({})", SelectedCount(), FormatSize(SelectedSize()));
    }
  }
  fitFooter();
}

void Panel::fitFooter() {
  // Whole fields go when the line is too long, so no number is ever cut short.
  const int width = footer->GetRect().width;
  footer->SetText(ui::EscapeTags(width > 0 ? ui::FitFields(statusLine_, width) : statusLine_));
}

bool Panel::isParentRow(int row) const { return listed_ && hasParent_ && row == 1; }

std::string Panel::rowID(int row) const {
  if (!listed_ || row < firstEntryRow()) return "";
  std::size_t i = static_cast<std::size_t>(row - firstEntryRow());
  return i < rows.size() ? rows[i].ID : "";
}

const DisplayRow* Panel::rowByID(const std::string& id) const {
  for (const auto& r : rows) {
    if (r.ID == id) return &r;
  }
  return nullptr;
}

std::string Panel::GetCurrentRowID() const { return rowID(table->GetSelectedRow()); }

bool Panel::SelectByID(const std::string& id) {
  if (id.empty()) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].ID == id) {
      table->Select(firstEntryRow() + static_cast<int>(i));
      return true;
    }
  }
  return false;
}

// --- marks ---

void Panel::ToggleSelection(int row) {
  if (row <= 0) return;
  std::string id = rowID(row);
  if (id.empty()) return;
  auto it = selectedItems.find(id);
  if (it != selectedItems.end()) {
    selectedItems.erase(it);
  } else {
    const DisplayRow& r = rows[static_cast<std::size_t>(row - firstEntryRow())];
    selectedItems.emplace(std::move(id), markSize(r));
  }
  updateFooter();
}

std::int64_t Panel::markSize(const DisplayRow& r) const {
  if (r.IsDir) return 0;
  if (r.Size >= 0) return r.Size;
  auto item = source->GetItem(r.ID);
  if (!item) return 0;
  ItemMetadata md = (*item)->GetMetadata();
  if (md.FS) return md.FS->IsDir ? 0 : md.FS->Size;
  if (md.ZX) return md.ZX->Length;
  return 0;
}

std::int64_t Panel::SelectedSize() const {
  std::int64_t total = 0;
  for (const auto& [id, size] : selectedItems) total += size;
  return total;
}

int Panel::MarkMatching(const std::string& pattern, bool mark) {
  int matched = 0;
  for (const auto& r : rows) {
    if (r.IsDir || ::fnmatch(pattern.c_str(), r.Name.c_str(), FNM_CASEFOLD) != 0) continue;
    ++matched;
    if (mark) {
      if (!selectedItems.contains(r.ID)) selectedItems.emplace(r.ID, markSize(r));
    } else {
      selectedItems.erase(r.ID);
    }
  }
  updateFooter();
  return matched;
}

void Panel::InvertMarks() {
  for (const auto& r : rows) {
    if (r.IsDir) continue;
    if (selectedItems.erase(r.ID) == 0) selectedItems.emplace(r.ID, markSize(r));
  }
  updateFooter();
}

void Panel::ClearSelection() {
  selectedItems.clear();
  updateFooter();
}

std::vector<std::string> Panel::selectedIDs() const {
  std::vector<std::string> ids;
  if (!selectedItems.empty()) {
    // In the order on screen: the map only says which entries are marked.
    ids.reserve(selectedItems.size());
    for (const auto& r : rows) {
      if (selectedItems.contains(r.ID)) ids.push_back(r.ID);
    }
    return ids;
  }
  std::string cur = GetCurrentRowID();
  if (!cur.empty()) ids.push_back(std::move(cur));
  return ids;
}

std::vector<ItemPtr> Panel::GetSelectedItems() {
  auto ids = selectedIDs();
  if (ids.empty()) return {};
  auto items = source->GetItems(ids);
  if (!items) {
    // A marked entry that is gone or changed is never left out silently: the panel
    // shows what is there now, and nothing is copied.
    if (IsChangedOnDisk(items.error())) Relist(RelistMode::Quiet);
    app->ShowErrorModal(fmt::format("Error getting items: {}", ui::EscapeTags(items.error().message)));
    return {};
  }
  // Sources answer in their own order; the user expects the order on screen.
  // Most answer in the order asked, so check that before ranking anything.
  bool inOrder = items->size() == ids.size();
  for (std::size_t i = 0; inOrder && i < ids.size(); ++i) inOrder = (*items)[i]->ID() == ids[i];
  if (inOrder) return std::move(*items);
  std::unordered_map<std::string_view, std::size_t> position;
  position.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], i);
  std::vector<std::pair<std::size_t, ItemPtr>> ranked;
  ranked.reserve(items->size());
  for (auto& item : *items) {
    const auto it = position.find(item->ID());
    ranked.emplace_back(it == position.end() ? ids.size() : it->second, std::move(item));
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ItemPtr> ordered;
  ordered.reserve(ranked.size());
  for (auto& [rank, item] : ranked) ordered.push_back(std::move(item));
  return ordered;
}

// --- keys ---

void Panel::setupInputCapture() {
  table->SetInputCapture([this](const ui::KeyEvent& ev) { return handleSelectionInput(ev); });
}

std::optional<ui::KeyEvent> Panel::handleSelectionInput(const ui::KeyEvent& ev) {
  auto keep = Self();  // Enter may replace this panel in its slot
  if (search_) {
    auto rest = handleQuickSearch(ev);
    if (!rest) return std::nullopt;
  }
  const int row = table->GetSelectedRow();
  const int last = model_->RowCount() - 1;
  if (ev.IsCtrl('s') || ev.IsChar(U's', ui::Mod::Alt)) {
    StartQuickSearch();
    return std::nullopt;
  }
  if (ev.IsChar(U'+') || ev.IsChar(U'-')) {
    ShowMarkPatternDialog(*app, *this, ev.rune == U'+');
    return std::nullopt;
  }
  if (ev.IsChar(U'*')) {
    InvertMarks();
    return std::nullopt;
  }
  if (ev.key == ui::Key::Enter) {
    activateRow(row);
    return std::nullopt;
  }
  if (ev.IsChar(U' ')) {
    ToggleSelection(row);
    return std::nullopt;
  }
  if (ev.Is(ui::Key::Insert) || ev.IsCtrl('t') || ev.Is(ui::Key::Down, ui::Mod::Shift)) {
    ToggleSelection(row);
    if (row < last) table->Select(row + 1);
    return std::nullopt;
  }
  if (ev.Is(ui::Key::Up, ui::Mod::Shift)) {
    ToggleSelection(row);
    if (row > 1) table->Select(row - 1);
    return std::nullopt;
  }
  return ev;
}

// --- quick search ---

void Panel::StartQuickSearch() {
  search_ = "";
  updateFooter();
}

void Panel::EndQuickSearch() {
  if (!search_) return;
  search_.reset();
  updateFooter();
}

bool Panel::seekPrefix(const std::string& prefix, std::size_t from) {
  const std::string want = ToLowerASCII(prefix);
  for (std::size_t n = 0; n < rows.size(); ++n) {
    const std::size_t i = (from + n) % rows.size();
    if (ToLowerASCII(rows[i].Name).starts_with(want)) {
      table->Select(firstEntryRow() + static_cast<int>(i));
      return true;
    }
  }
  return false;
}

// Typed characters narrow the search; a character that no name continues with is
// not taken. Escape and Enter close the field; any other key closes it and then
// does its usual job.
std::optional<ui::KeyEvent> Panel::handleQuickSearch(const ui::KeyEvent& ev) {
  const int entry = std::max(0, table->GetSelectedRow() - firstEntryRow());
  if (ev.IsCtrl('s') || ev.IsChar(U's', ui::Mod::Alt)) {
    if (!search_->empty()) seekPrefix(*search_, static_cast<std::size_t>(entry) + 1);
    return std::nullopt;
  }
  if (ev.key == ui::Key::Rune && (ev.mods == ui::Mod::None || ev.mods == ui::Mod::Shift)) {
    std::string text = *search_;
    ui::AppendUtf8(text, ev.rune);
    if (seekPrefix(text, static_cast<std::size_t>(entry))) {
      search_ = std::move(text);
      updateFooter();
    }
    return std::nullopt;
  }
  if (ev.Is(ui::Key::Backspace)) {
    if (!search_->empty()) {
      std::size_t cut = search_->size() - 1;
      while (cut > 0 && (static_cast<unsigned char>((*search_)[cut]) & 0xC0) == 0x80) --cut;
      search_->resize(cut);
      updateFooter();
    }
    return std::nullopt;
  }
  EndQuickSearch();
  if (ev.Is(ui::Key::Escape) || ev.Is(ui::Key::Enter)) return std::nullopt;
  return ev;
}

// --- navigation ---

namespace {

struct OpenedSource {
  SourcePtr source;
  Listing listing;
};

// Opens the entry `id` of `parent` with `open` (unless `target` is the source already)
// and lists it, sorted as stored for its kind. Runs on a task's thread.
Result<OpenedSource> openAndList(SourcePtr target, const DataSourceFactory& open, const std::string& id,
                                 const SourcePtr& parent, const std::map<PanelType, SortSettings>& sorts) {
  if (!target) {
    auto opened = open(id, parent);
    if (!opened) return std::unexpected(opened.error());
    target = *opened;
  }
  auto listing = SortAndList(*target, sorts);
  if (!listing) return std::unexpected(listing.error());
  return OpenedSource{std::move(target), std::move(*listing)};
}

}  // namespace

bool Panel::showsPlaceOf(const DataSource& other) const {
  // A relist may have put a new source on the same place.
  return source->GetType() == other.GetType() && source->GetPath() == other.GetPath() &&
         source->GetVirtualDir() == other.GetVirtualDir();
}

void Panel::navigate(std::shared_ptr<Panel> next) {
  if (onNavigate) onNavigate(std::move(next));
}

void Panel::activateRow(int row) {
  if (isParentRow(row)) {
    leaveSource();
    return;
  }
  std::string id = rowID(row);
  if (!id.empty() && source->CanNavigateInto(id)) enterRow(id);
}

void Panel::leaveSource() {
  SourcePtr parent = source->GetParentSource();
  if (!parent) return;
  std::string reselect = source->GetVirtualDir();
  if (reselect.empty()) reselect = source->GetPath();
  // The folder above may be on a file system that stopped answering: it is listed
  // on the task's thread, and Escape leaves the panel where it is.
  std::weak_ptr<Panel> self = std::static_pointer_cast<Panel>(Self());
  App* a = app;
  a->RunStoppable("Opening", parent->GetPath(),
                  [self, a, from = source, toList = SourceToList(parent, a->Extensions, false), reselect,
                   sorts = a->GlobalSortSettings]() -> std::function<void()> {
                    auto made = toList();
                    if (!made) return a->ErrorDialogLater(ui::EscapeTags(made.error().message));
                    auto listing = SortAndList(**made, sorts);
                    if (!listing) return a->ErrorDialogLater(ui::EscapeTags(listing.error().message));
                    return [self, a, from, reselect, next = *made, listing = std::move(*listing)]() mutable {
                      auto panel = self.lock();
                      if (!panel || !panel->showsPlaceOf(*from)) return;
                      auto up = NewPanel(a, next);
                      up->ShowListing(std::move(listing));
                      up->SelectByID(reselect);
                      panel->navigate(up);
                    };
                  });
}

void Panel::enterRow(const std::string& id) {
  auto nav = source->NavigateInto(id);
  if (!nav) {
    app->ShowErrorModal(ui::EscapeTags(nav.error().message));
    return;
  }
  DataSourceFactory open;
  if (!nav->Source) {
    if (nav->Ext.empty() || !app->Extensions) return;
    const DataSourceFactory* factory = app->Extensions->Get(nav->Ext);
    if (factory == nullptr) return;
    open = *factory;
  }
  const DisplayRow* row = rowByID(id);
  const std::string name = row != nullptr ? row->Name : id;
  // Opening reads and parses the whole container: it runs on the task's thread,
  // which gets copies of what it needs and this panel only by weak pointer.
  std::weak_ptr<Panel> self = std::static_pointer_cast<Panel>(Self());
  App* a = app;
  a->RunStoppable("Opening", name,
                  [self, a, id, parent = source, target = nav->Source, open = std::move(open),
                   sorts = a->GlobalSortSettings]() -> std::function<void()> {
                    auto opened = openAndList(target, open, id, parent, sorts);
                    if (!opened) return a->ErrorDialogLater(ui::EscapeTags(opened.error().message));
                    return [self, a, parent, opened = std::move(*opened)]() mutable {
                      auto panel = self.lock();
                      // The panel must still show what the open started from.
                      if (!panel || !panel->showsPlaceOf(*parent)) return;
                      auto next = NewPanel(a, opened.source);
                      next->ShowListing(std::move(opened.listing));
                      panel->navigate(next);
                    };
                  });
}

// --- sorting ---

void Panel::toggleSort(int column) {
  const PanelType type = source->GetType();
  SortSettings stored = app->GetSortSettings(type);
  SortSettings next{column, column == stored.Column ? !stored.Asc : true};
  app->SetSortSettings(type, next);
  source->Sort(next.Column, next.Asc);
  Relist(RelistMode::WithBox);
}

// --- changes ---

void Panel::Delete(App& a) {
  auto ids = selectedIDs();
  if (ids.empty()) return;
  std::string question;
  std::string shown = fmt::format("{} items", ids.size());  // what the progress box names
  if (ids.size() == 1) {
    std::string name;
    if (auto item = source->GetItem(ids[0])) {
      name = (*item)->String();
    } else {
      const DisplayRow* row = rowByID(ids[0]);
      name = row != nullptr ? row->Name : ids[0];
    }
    question = fmt::format("Delete {}?\n\n[red]Warning: This is an irreversible operation![-]",
                           ui::EscapeTags(name));
    shown = name;
  } else {
    question =
        fmt::format("Delete {} items?\n\n[red]Warning: This is an irreversible operation![-]", ids.size());
  }
  auto self = std::static_pointer_cast<Panel>(Self());
  App* ap = &a;
  auto run = [self, ap, ids, shown] {
    // A container rewrites its whole image, a host folder removes file after file:
    // off the UI thread, and Escape stops it (a container before it is replaced, a
    // folder after the file at hand).
    SourcePtr src = self->source;
    std::weak_ptr<Panel> weak = self;  // the work's thread holds no widget
    ap->RunStoppable(
        "Deleting", shown,
        [ap, src, weak, ids]() -> std::function<void()> {
          Status st = src->DeleteItems(ids);
          const bool stopped = !KeepReading(0);
          auto listing = ReadListing(*src);  // a large container is read here, not on the UI thread
          return [ap, weak, src, st = std::move(st), stopped, listing = std::move(listing)]() mutable {
            auto panel = weak.lock();
            if (!panel) return;
            if (stopped) {
              ap->ShowErrorModal("Delete stopped; the panel shows what is left");
            } else if (!st) {
              ap->ShowErrorModal(ui::EscapeTags(st.error().message));
            }
            panel->ClearSelection();
            (void)panel->ReloadAfterChange(src, std::move(listing));
            panel->syncOtherPanels();
          };
        },
        StopMode::FinishWrites);
  };
  a.ShowConfirmModal(question, [ap, self, run] { ap->ConfirmWriteInto(self->source, run); });
}

void Panel::syncOtherPanels() {
  const PanelType type = source->GetType();
  const std::string path = source->GetPath();
  const std::string vdir = source->GetVirtualDir();
  for (const auto& slot : app->slots) {
    if (!slot) continue;
    auto other = slot->GetPanel();
    if (!other || other.get() == this) continue;
    const SourcePtr& os = other->source;
    if (os->GetType() != type || os->GetPath() != path || os->GetVirtualDir() != vdir) continue;
    other->Relist(RelistMode::Quiet);
  }
}

// --- looks ---

void Panel::applyFocusColors(bool focused) {
  const Color accent = focused ? palette::Accent : palette::Muted;
  innerFlex->SetBorderColor(accent);
  innerFlex->SetTitleColor(accent);
  footer->SetBackgroundColor(accent);
  footer->SetTextStyle(ui::Style(focused ? palette::FooterText : palette::Text, accent));
}

void Panel::applyInactiveSelectionStyle() { inactiveStyle_ = true; }

void Panel::clearInactiveSelectionStyle() { inactiveStyle_ = false; }

std::string Panel::LocationText() const {
  std::string text = source->GetPath();
  std::string vdir = source->GetVirtualDir();
  if (vdir.empty() || vdir == text) return text;
  // An image whose virtual folder is its own full path (a TRD or tape in a host
  // folder) reads best as that path alone.
  if (vdir.starts_with(text + "/")) return vdir;
  return fmt::format("{}::{}", text, vdir);
}

void Panel::updateTitle(int width) {
  std::string text = LocationText();
  // Room for the text: the border less its corners, the two spaces around the
  // text, and on each side the three-cell drive marker with a cell of border
  // before it, so that the centred title never runs under the marker.
  // The end of the path matters most: cut the start and mark the cut.
  text = ui::FitTextKeepEnd(text, std::max(0, width - 12));
  titleText_ = text;
  innerFlex->SetTitle(" " + ui::EscapeTags(text) + " ");
}

void Panel::Draw(ui::Canvas& canvas) {
  const ui::Rect box = innerFlex->GetRect();
  width_ = GetRect().width;  // the bordered box fills the panel
  updateTitle(box.width);
  fitFooter();  // to the footer's width as laid out now
  ui::Flex::Draw(canvas);

  const bool menuOpen = app->IsDriveMenuOpenForPrimitive(table.get());
  const bool bright = table->HasFocus() && !menuOpen;
  const ui::Style style = bright ? ui::Style(palette::PureBlack, palette::BrightWhite)
                                 : ui::Style(palette::BrightWhite, palette::Muted);
  canvas.Print(box.x + 2, box.y, menuOpen ? " ▲ " : " ▼ ", style, std::max(0, box.width - 2));
}

// --- mouse ---

bool Panel::OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) {
  auto keep = Self();
  if (ev.action != ui::MouseAction::Move) EndQuickSearch();
  const ui::Rect box = innerFlex->GetRect();
  const bool onMarker = ev.y == box.y && ev.x >= box.x + 2 && ev.x < box.x + 5;
  if (onMarker &&
      (ev.action == ui::MouseAction::LeftDown || ev.action == ui::MouseAction::LeftUp ||
       ev.action == ui::MouseAction::LeftClick || ev.action == ui::MouseAction::LeftDoubleClick)) {
    if (ev.action == ui::MouseAction::LeftClick || ev.action == ui::MouseAction::LeftDoubleClick) {
      for (const auto& slot : app->slots) {
        if (slot && slot->GetPanel().get() == this) {
          app->ShowDriveMenu(slot.get(), box.x + 2, box.y + 1);
          break;
        }
      }
    }
    return true;
  }

  const ui::Rect t = table->GetRect();
  if (t.Contains(ev.x, ev.y)) {
    const bool onHeader = ev.y == t.y;
    if (ev.action == ui::MouseAction::LeftClick && onHeader) {
      int column = table->ColumnAt(ev.x);
      auto it = sortable_.find(column);
      if (listed_ && it != sortable_.end() && it->second) toggleSort(column);
      return true;
    }
    if (ev.action == ui::MouseAction::LeftDoubleClick) {
      if (!onHeader) activateRow(table->GetSelectedRow());
      return true;
    }
  }
  return ui::Flex::OnMouse(ev, ctx);
}

}  // namespace tolvane
