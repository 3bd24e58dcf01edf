// The text viewer: modes, encodings, footer, menus, keys, clipboard, and opening it from F3.
#include "viewers/text_viewer.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/clickable_text_view.hpp"
#include "app/colors.hpp"
#include "app/commands.hpp"
#include "app/dynamic_border_wrapper.hpp"
#include "app/menu_list.hpp"
#include "app/mouse_blocker.hpp"
#include "helpers/clipboard.hpp"
#include "helpers/disasm.hpp"
#include "helpers/encoding.hpp"
#include "ui/tags.hpp"
#include "viewers/ask_line.hpp"
#include "viewers/item_code.hpp"
#include "viewers/item_reading.hpp"
#include "viewers/viewer_registry.hpp"
#include "viewers/viewers.hpp"

namespace tolvane {

std::string ViewModeString(ViewMode mode) {
  switch (mode) {
    case ViewMode::Text:
      return "Text";
    case ViewMode::Basic:
      return "Basic";
    case ViewMode::Disassembly:
      return "Disassembly";
    case ViewMode::Screen:
      return "Screen";
  }
  return "Unknown";
}

TextViewer::TextViewer(App* application, ItemPtr shown, Bytes data)
    : ui::Flex(ui::Direction::Vertical), app(application), item(std::move(shown)), rawData(std::move(data)) {
  title = item->String();
  encodingIndex = detectEncodingSample(rawData);
  if (basicListing()) {
    mode = ViewMode::Basic;
  } else if (const ListedFile listed = ListedFileOf(*item, rawData); HoldsScreen(listed.md, listed.data)) {
    mode = ViewMode::Screen;
  }

  SetBorder(true);
  SetTitle(fmt::format(" Viewer: {} ", ui::EscapeTags(title)));
  SetTitleAlign(ui::Align::Center);
  SetBackgroundColor(palette::Background);

  textView = std::make_shared<ListingView>();
  textView->SetTextStyle(ui::Style(palette::Text, palette::Background));
  textView->SetSelectedStyle(ui::Style(palette::PureBlack, palette::Accent));
  textView->SetBackgroundColor(palette::Background);

  status = std::make_shared<ui::TextView>();
  status->SetTextAlign(ui::Align::Right);
  status->SetTextStyle(ui::Style(palette::Text, palette::Bar));
  status->SetBackgroundColor(palette::Bar);
  status->SetWrap(false);
  status->SetFocusable(false);

  footer = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  footer->SetBackgroundColor(palette::Bar);

  rebuildFooter();
  updateContent();
  textView->SetInputCapture([this](const ui::KeyEvent& ev) { return handleKey(ev); });
}

const std::optional<std::string>& TextViewer::basicListing() {
  if (!basicConverted_) {
    basicConverted_ = true;
    if (app != nullptr && app->Viewers) basic_ = app->Viewers->Convert(*item, rawData);
  }
  return basic_;
}

std::shared_ptr<ui::Widget> TextViewer::MainWidget() const {
  if (mode == ViewMode::Screen && screenView) return screenView;
  return textView;
}

std::vector<ViewMode> TextViewer::AvailableModes() const {
  std::vector<ViewMode> modes = {ViewMode::Text, ViewMode::Basic, ViewMode::Disassembly};
  if (ScreenBytes(ListedFileOf(*item, rawData).data).size() >= zxscreen::kBitmapSize) {
    modes.push_back(ViewMode::Screen);
  }
  return modes;
}

void TextViewer::setMainWidget(const std::shared_ptr<ui::Widget>& w) {
  if (GetItemCount() > 0 && GetItem(0) == w) return;
  const bool focused = HasFocus();
  Clear();
  AddItem(w, 0, 1, true);
  AddItem(footer, 1, 0, false);
  if (focused && app != nullptr && app->Application) app->Application->SetFocus(w);
}

void TextViewer::showScreen() {
  if (!screenView) {
    const ByteSpan screen = ScreenBytes(ListedFileOf(*item, rawData).data);
    screenView = std::make_shared<ScreenView>(Bytes(screen.begin(), screen.end()));
    screenView->SetBackgroundColor(palette::Background);
    screenView->SetInputCapture([this](const ui::KeyEvent& ev) { return handleKey(ev); });
    std::weak_ptr<ui::TextView> st = status;
    screenView->SetOnStatus([st](const std::string& text) {
      if (auto s = st.lock()) s->SetText(text + " ");
    });
    if (app != nullptr && app->Application) {
      ui::Application* application = app->Application.get();
      screenView->SetOnRedrawAfter([application](std::chrono::milliseconds d) { application->RedrawAfter(d); });
      if (ui::Terminal* t = app->GetTerminal()) screenView->SetTerminal(t->ColorCount(), t->SixelCellSize());
    }
  }
  status->SetText(screenView->Valid() ? screenView->StatusText() + " " : "Screen: too short ");
  setMainWidget(screenView);
}

void TextViewer::updateContent() {
  if (mode != ViewMode::Screen) setMainWidget(textView);
  switch (mode) {
    case ViewMode::Screen:
      showScreen();
      break;
    case ViewMode::Text: {
      // A single-byte character set is decoded a line at a time, as shown.
      if (encodingIndex == 0) {
        textView->SetText(DecodeText(rawData, encodingIndex));
      } else {
        textView->SetSource(std::make_shared<EncodedListing>(rawData, encodingIndex));
      }
      const auto idx = static_cast<std::size_t>(encodingIndex);
      const std::string_view name = idx < kEncodingNames.size() ? kEncodingNames[idx] : kEncodingNames[0];
      status->SetText(fmt::format("Encoding: {} | Size: {} bytes ", name, rawData.size()));
      break;
    }
    case ViewMode::Basic: {
      const auto& listing = basicListing();
      textView->SetText(listing ? *listing : std::string(kBasicErrorText));
      status->SetText("Format: ZX Basic ");
      break;
    }
    case ViewMode::Disassembly: {
      const ListedFile listed = ListedFileOf(*item, rawData);
      const ItemCode code = CodeOfItem(listed.md, listed.data);
      const ByteSpan bytes = code.In(listed.data);
      // rawData lives as long as the viewer; a TZX file's data lives in its
      // metadata, which the listing does not keep, so that is copied.
      const bool borrowed = listed.data.data() == rawData.data();
      Bytes owned = borrowed ? Bytes{} : Bytes(bytes.begin(), bytes.end());
      // The walks run now; the text of a line is made when it is shown.
      textView->SetSource(std::make_shared<DisasmListingSource>(std::move(owned), borrowed ? bytes : ByteSpan{}, code.origin));
      status->SetText("Format: Disassembly ");
      break;
    }
  }
}

void TextViewer::rebuildFooter() {
  footer->Clear();
  footer->AddItem(newMenuButton("F2 View Mode", [this](const ui::MouseEvent&) { showViewModeMenu(); }), 0, 1,
                  false);
  if (mode == ViewMode::Text) {
    footer->AddItem(newMenuButton("F3 Encoding", [this](const ui::MouseEvent&) { showEncodingMenu(); }), 0, 1,
                    false);
  }
  footer->AddItem(newMenuButton("F10 Quit", [this](const ui::MouseEvent&) { close(); }), 0, 1, false);
  auto gap = std::make_shared<ui::Widget>();
  gap->SetBackgroundColor(palette::Bar);
  gap->SetFocusable(false);
  footer->AddItem(gap, 1, 0, false);
  footer->AddItem(status, 0, 4, false);
}

void TextViewer::SetMode(ViewMode m) {
  mode = m;
  updateContent();
  rebuildFooter();
}

void TextViewer::SetEncoding(int index) {
  encodingIndex = index;
  updateContent();
}

void TextViewer::close() {
  // Closing removes the page that owns this viewer: keep it alive until done.
  auto keep = Self();
  auto fn = onClose;
  if (fn) fn();
}

void TextViewer::showMenu(const std::string& menuTitle, const std::vector<std::string>& entries, int current,
                          int width, std::function<void(int)> chosen) {
  auto list = newMenuList();
  list->SetBorder(true);
  list->SetTitle(menuTitle);
  auto closeMenu = std::make_shared<CloseFunc>();
  App* a = app;
  std::weak_ptr<ui::Widget> self = Self();
  auto finish = [a, closeMenu, self] {
    // Locals: closing destroys the menu and this closure. The choice may have
    // changed the mode, so the focus goes to what the viewer shows now.
    auto viewer = std::dynamic_pointer_cast<TextViewer>(self.lock());
    App* application = a;
    callDetached(*closeMenu);
    if (viewer) application->Application->SetFocus(viewer->MainWidget());
  };
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    list->AddItem(entries[static_cast<std::size_t>(i)], "", 0, [i, chosen, finish] {
      auto done = finish;
      chosen(i);
      done();
    });
  }
  list->SetCurrentItem(current);
  list->SetDoneFunc(finish);

  const int height = static_cast<int>(entries.size()) + 2;
  auto bordered = std::make_shared<dynamicBorderWrapper>(list, list);
  // The centring layouts are transparent: the viewer stays visible around the menu.
  auto column = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  column->SetBackgroundColor(Color::Default());
  column->AddItem(nullptr, 0, 1, false);
  column->AddItem(bordered, height, 0, true);
  column->AddItem(nullptr, 0, 1, false);
  auto row = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  row->SetBackgroundColor(Color::Default());
  row->AddItem(nullptr, 0, 1, false);
  row->AddItem(column, width, 0, true);
  row->AddItem(nullptr, 0, 1, false);
  auto blocker = std::make_shared<mouseBlocker>(row, finish);
  *closeMenu = app->ShowModal(blocker, list);
}

void TextViewer::showViewModeMenu() {
  const std::vector<ViewMode> modes = AvailableModes();
  std::vector<std::string> names;
  int current = 0;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    names.push_back(ViewModeString(modes[i]));
    if (modes[i] == mode) current = static_cast<int>(i);
  }
  showMenu(" View Mode ", names, current, 30,
           [this, modes](int i) { SetMode(modes[static_cast<std::size_t>(i)]); });
}

void TextViewer::showEncodingMenu() {
  std::vector<std::string> names(kEncodingNames.begin(), kEncodingNames.end());
  showMenu(" Encodings ", names, encodingIndex, 35, [this](int i) { SetEncoding(i); });
}

void TextViewer::showSearch() {
  if (mode == ViewMode::Screen || app == nullptr) return;
  AskLine(*app, "Search", "Search for: ", lastSearch_, "Find", textView, [this](const std::string& text) {
    if (text.empty()) return;
    lastSearch_ = text;
    findAgain(true);
  });
}

void TextViewer::findAgain(bool forward) {
  if (mode == ViewMode::Screen || lastSearch_.empty()) return;
  if (!textView->Find(lastSearch_, forward) && app != nullptr) {
    app->ShowErrorModal(fmt::format("Search string not found: {}", ui::EscapeTags(lastSearch_)));
  }
}

std::optional<ui::KeyEvent> TextViewer::handleKey(const ui::KeyEvent& ev) {
  using ui::Key;
  using ui::Mod;
  const ui::KeyEvent fkey = app != nullptr ? normalizeFunctionKey(ev, app->KeyStyle()) : ev;
  if (fkey.key == ui::FKey(7)) {
    if (fkey.HasMod(Mod::Shift)) {
      findAgain(false);
    } else {
      showSearch();
    }
    return std::nullopt;
  }
  if (ev.key == Key::Escape || ev.key == ui::FKey(10)) {
    close();
    return std::nullopt;
  }
  if (ev.key == ui::FKey(2)) {
    showViewModeMenu();
    return std::nullopt;
  }
  if (ev.key == ui::FKey(3)) {
    if (mode == ViewMode::Text) showEncodingMenu();
    return std::nullopt;
  }
  if (ev.IsCtrl('c') || ev.Is(Key::Insert, Mod::Ctrl)) {
    const std::string selected = textView->GetSelectedText();
    if (!selected.empty()) (void)WriteToClipboard(selected);  // failures are silent
    return std::nullopt;
  }
  if (ev.key == Key::Rune && !ev.HasMod(Mod::Ctrl) && !ev.HasMod(Mod::Alt)) {
    switch (ev.rune) {
      case U'q':
      case U'Q':
        close();
        break;
      case U'm':
      case U'M':
        showViewModeMenu();
        break;
      case U'e':
      case U'E':
        if (mode == ViewMode::Text) showEncodingMenu();
        break;
      case U'/':
        showSearch();
        break;
      case U'n':
        findAgain(true);
        break;
      case U'N':
        findAgain(false);
        break;
      case U'g':
        return ui::KeyEvent::Of(Key::Home, Mod::Ctrl);  // the start of the text, as in the panels
      case U'G':
        return ui::KeyEvent::Of(Key::End, Mod::Ctrl);
      default:
        break;
    }
    return std::nullopt;
  }
  switch (ev.key) {
    case Key::Up:
    case Key::Down:
    case Key::Left:
    case Key::Right:
    case Key::PgUp:
    case Key::PgDn:
    case Key::Home:
    case Key::End:
      return ev;
    default:
      return std::nullopt;
  }
}

std::shared_ptr<TextViewer> NewTextViewer(App& app, ItemPtr item, Bytes data) {
  return std::make_shared<TextViewer>(&app, std::move(item), std::move(data));
}

namespace {

void showTextViewerPage(App& app, const ItemPtr& item, Bytes data) {
  auto viewer = NewTextViewer(app, item, std::move(data));
  auto bordered = std::make_shared<dynamicBorderWrapper>(viewer, viewer);
  auto blocker = std::make_shared<mouseBlocker>(bordered, nullptr);
  CloseFunc closePage = app.ShowModal(blocker, viewer->MainWidget());
  App* a = &app;
  viewer->SetOnClose([a, closePage] {
    App* application = a;  // locals: closing the page destroys this closure
    callDetached(closePage);
    application->FocusActivePanel();
  });
}

}  // namespace

void ShowTextViewer(App& app, ItemPtr item) {
  if (!item) return;
  const ItemMetadata md = item->GetMetadata();
  if (md.FS && md.FS->IsDir) return;
  const std::string tooLarge =
      fmt::format("File too large to view.\nMaximum allowed size: {} bytes", kMaxViewSize);
  if (MetadataSize(md) > static_cast<std::int64_t>(kMaxViewSize)) {
    app.ShowErrorModal(tooLarge);
    return;
  }
  App* a = &app;
  ReadItemForView(app, item, tooLarge, [a, item](Bytes data) { showTextViewerPage(*a, item, std::move(data)); });
}

}  // namespace tolvane
