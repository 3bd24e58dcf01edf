// Panel: listing, marks, navigation, sorting, deletion and drawing of one file list.
#include "app/panel.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "app/app.hpp"
#include "app/colors.hpp"
#include "app/panel_slot.hpp"
#include "app/panel_table_model.hpp"
#include "fs/datasource_fs.hpp"
#include "ui/tags.hpp"
#include "ui/utf8.hpp"

namespace tolvane {

Panel::Panel(App* a, SourcePtr src) : ui::Flex(ui::Direction::Vertical), source(std::move(src)), app(a) {
  table = std::make_shared<ui::Table>();
  model_ = std::make_shared<PanelTableModel>(this);
  table->SetModel(model_);
  table->SetFixedRows(1);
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

Status Panel::load() {
  listed_ = false;
  rows.clear();
  hasParent_ = false;
  table->ScrollToBeginning();

  auto got = source->GetDisplayRows();
  if (!got) return std::unexpected(got.error());

  rows = std::move(*got);
  columns_ = source->GetColumns();
  sortable_ = source->GetSortableColumns();
  headerSort_ = app->GetSortSettings(source->GetType());
  hasParent_ = source->GetParentSource() != nullptr;
  listed_ = true;

  updateFooter();
  table->ScrollToBeginning();
  table->Select(1);
  if (!table->HasFocus()) applyInactiveSelectionStyle();
  return Ok();
}

void Panel::FallBackToHost(const Error& why, bool show) {
  if (show) app->ShowErrorModal(ui::EscapeTags(why.message));
  // The host folder the panel's chain of sources starts from.
  SourcePtr host = source;
  while (host && host->GetType() != "filesystem") host = host->GetParentSource();
  std::string dir = host ? host->GetPath() : "/";
  selectedItems.clear();
  for (;;) {
    source = NewFsDataSource(dir, nullptr, app->Extensions);
    const SortSettings s = app->GetSortSettings(source->GetType());
    source->Sort(s.Column, s.Asc);
    if (load()) return;
    const std::string up = std::filesystem::path(dir).parent_path().string();
    if (up.empty() || up == dir) return;  // not even the root lists: nothing better to show
    dir = up;
  }
}

void Panel::updateFooter() { footer->SetText(ui::EscapeTags(source->GetStatusLine(SelectedCount()))); }

bool Panel::isParentRow(int row) const { return listed_ && hasParent_ && row == 1; }

std::string Panel::rowID(int row) const {
  if (!listed_ || row < firstEntryRow()) return "";
  std::size_t i = static_cast<std::size_t>(row - firstEntryRow());
  return i < rows.size() ? rows[i].ID : "";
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
    selectedItems.emplace(std::move(id), true);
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
    ids.reserve(selectedItems.size());
    for (const auto& [id, on] : selectedItems) ids.push_back(id);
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
    app->ShowErrorModal(fmt::format("Error getting items: {}", ui::EscapeTags(items.error().message)));
    return {};
  }
  return std::move(*items);
}

// --- keys ---

void Panel::setupInputCapture() {
  table->SetInputCapture([this](const ui::KeyEvent& ev) { return handleSelectionInput(ev); });
}

std::optional<ui::KeyEvent> Panel::handleSelectionInput(const ui::KeyEvent& ev) {
  auto keep = Self();  // Enter may replace this panel in its slot
  const int row = table->GetSelectedRow();
  const int last = model_->RowCount() - 1;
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

// --- navigation ---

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
  auto next = NewPanel(app, parent);
  if (auto st = next->Refresh(); !st) {
    app->ShowErrorModal(ui::EscapeTags(st.error().message));
    return;
  }
  next->SelectByID(reselect);
  navigate(next);
}

void Panel::enterRow(const std::string& id) {
  auto nav = source->NavigateInto(app, id);
  if (!nav) {
    app->ShowErrorModal(ui::EscapeTags(nav.error().message));
    return;
  }
  SourcePtr target = nav->Source;
  if (!target) {
    if (nav->Ext.empty() || !app->Extensions) return;
    const DataSourceFactory* factory = app->Extensions->Get(nav->Ext);
    if (factory == nullptr) return;
    auto opened = (*factory)(app, id, source);
    if (!opened) {
      app->ShowErrorModal(ui::EscapeTags(opened.error().message));
      return;
    }
    target = *opened;
  }
  auto next = NewPanel(app, target);
  if (auto st = next->Refresh(); !st) {
    app->ShowErrorModal(ui::EscapeTags(st.error().message));
    return;
  }
  navigate(next);
}

// --- sorting ---

void Panel::toggleSort(int column) {
  const PanelType type = source->GetType();
  SortSettings stored = app->GetSortSettings(type);
  SortSettings next{column, column == stored.Column ? !stored.Asc : true};
  app->SetSortSettings(type, next);
  source->Sort(next.Column, next.Asc);
  (void)Refresh();
}

// --- changes ---

void Panel::Delete(App& a) {
  auto ids = selectedIDs();
  if (ids.empty()) return;
  std::string question;
  if (ids.size() == 1) {
    std::string name;
    if (auto item = source->GetItem(ids[0])) {
      name = (*item)->String();
    } else {
      name = ids[0];
      for (const auto& r : rows) {
        if (r.ID == ids[0]) {
          name = r.Name;
          break;
        }
      }
    }
    question = fmt::format("Delete {}?\n\n[red]Warning: This is an irreversible operation![-]",
                           ui::EscapeTags(name));
  } else {
    question =
        fmt::format("Delete {} items?\n\n[red]Warning: This is an irreversible operation![-]", ids.size());
  }
  auto self = std::static_pointer_cast<Panel>(Self());
  App* ap = &a;
  a.ShowConfirmModal(question, [self, ap, ids] {
    if (auto st = self->source->DeleteItems(ap, ids); !st)
      ap->ShowErrorModal(ui::EscapeTags(st.error().message));
    self->ClearSelection();
    (void)self->Refresh();
    self->syncOtherPanels();
  });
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
    if (auto* inv = dynamic_cast<Invalidatable*>(os.get())) inv->invalidate();
    (void)other->Refresh();
  }
}

Status Panel::ImportItem(const PanelItem& item) {
  if (auto st = source->ImportItem(item); !st) return st;
  (void)Refresh();
  return Ok();
}


Status Panel::WriteFile(const std::string& id, ByteSpan data) { return source->WriteFile(id, data); }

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

void Panel::updateTitle(int width) {
  std::string text = source->GetPath();
  std::string vdir = source->GetVirtualDir();
  if (!vdir.empty() && vdir != text) text = fmt::format("{}::{}", text, vdir);
  // Room for the text: the border less its corners, the two spaces around the
  // text, and on each side the three-cell drive marker with a cell of border
  // before it, so that the centred title never runs under the marker.
  const std::size_t keep = static_cast<std::size_t>(std::max(0, width - 12));
  const std::size_t count = ui::CodePointCount(text);
  if (count > keep) {
    // Skip the leading code points so that the end of the path stays visible.
    std::size_t pos = 0;
    for (std::size_t skipped = 0; skipped < count - keep; ++skipped) ui::DecodeUtf8(text, pos);
    text = text.substr(pos);
  }
  titleText_ = text;
  innerFlex->SetTitle(" " + ui::EscapeTags(text) + " ");
}

void Panel::Draw(ui::Canvas& canvas) {
  const ui::Rect box = innerFlex->GetRect();
  updateTitle(box.width);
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
