// The application: start-up, screen layout, global keys, panel bookkeeping and quitting.
#include "app/app.hpp"

#include <algorithm>
#include <chrono>

#include "app/clickable_text_view.hpp"
#include "app/colors.hpp"
#include "app/commands.hpp"
#include "app/default_extensions.hpp"
#include "app/focus_router.hpp"
#include "app/folder_watcher.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "app/rename_dialogs.hpp"
#include "core/read_watch.hpp"
#include "fs/datasource_fs.hpp"
#include "ui/flex.hpp"
#include "ui/tags.hpp"
#include "ui/text_view.hpp"
#include "viewers/viewer_registry.hpp"

namespace tolvane {

App::App() = default;

App::~App() {
  watcher_.reset();  // its reports queue closures onto the loop
  // The timer and batch threads queue closures onto the loop; they must be done
  // before the loop they talk to goes away. A running batch stops at its next item
  // or chunk instead of running to its end.
  ending_ = true;
  if (Application) Application->Stop();
  std::vector<Worker> threads;
  {
    std::lock_guard lock(threadsMu_);
    threads.swap(threads_);
  }
  // An abandoned read may still run; it stops at its next chunk.
  for (auto& w : threads) {
    if (w.watch) w.watch->stop.store(true);
  }
  for (auto& w : threads) {
    if (w.thread.joinable()) w.thread.join();
  }
}

namespace {

// Registries, theme and pages: everything but the panels.
std::unique_ptr<App> newBareApp() {
  auto app = std::make_unique<App>();
  app->Extensions = NewExtensionRegistry();
  RegisterDefaultExtensions(*app->Extensions);
  app->RenameHandlers = NewRenameRegistry();
  RegisterDefaultRenameHandlers(*app->RenameHandlers);
  app->Viewers = std::make_shared<ViewerRegistry>();
  RegisterDefaultViewers(*app->Viewers);
  app->Application = std::make_unique<ui::Application>();
  app->Pages = std::make_shared<ui::Pages>();
  app->Pages->SetBackgroundColor(Color::Default());  // every page paints its own area
  ApplyStyles();
  return app;
}

void installGlobalKeys(App& app) {
  App* a = &app;
  app.Application->SetInputCapture([a](const ui::KeyEvent& ev) { return a->HandleGlobalKey(ev); });
}

}  // namespace

std::unique_ptr<App> NewApp(const std::string& startDir) {
  auto app = newBareApp();
  const std::string dir = AbsolutePath(startDir.empty() ? "." : startDir);
  auto left = NewFsDataSource(dir, nullptr, app->Extensions);
  auto right = NewFsDataSource(dir, nullptr, app->Extensions);
  (void)app->buildLayout(left, right);  // a host folder that does not list falls back to its parent
  installGlobalKeys(*app);
  return app;
}

Result<std::unique_ptr<App>> NewAppAt(const std::vector<std::string>& paths) {
  auto app = newBareApp();
  std::array<SourcePtr, 2> sources;
  std::array<std::string, 2> names;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    names[i] = i < paths.size() ? paths[i] : ".";
    auto src = app->OpenLocation(names[i]);
    if (!src) return std::unexpected(src.error());
    sources[i] = *src;
  }
  if (auto st = app->buildLayout(sources[0], sources[1], names); !st) return std::unexpected(st.error());
  installGlobalKeys(*app);
  return app;
}

Status App::buildLayout(SourcePtr left, SourcePtr right, const std::array<std::string, 2>& names) {
  // Both panels on the same host directory: read it once.
  auto l = std::dynamic_pointer_cast<FsDataSource>(left);
  auto r = std::dynamic_pointer_cast<FsDataSource>(right);
  const std::array<SourcePtr, 2> sources{left, right};
  std::array<std::optional<Error>, 2> hostErrors;  // a start folder that cannot be listed
  for (std::size_t i = 0; i < slots.size(); ++i) {
    auto panel = NewPanel(this, sources[i]);
    if (i == 1 && l && r) r->ReuseListingOnce(*l);
    if (auto st = panel->Refresh(); !st) {
      if (!std::dynamic_pointer_cast<FsDataSource>(sources[i])) {
        // A container is named by its own file, never by the folder that holds it.
        return Errorf("{}: {}", names[i].empty() ? sources[i]->GetPath() : names[i], st.error().message);
      }
      hostErrors[i] = st.error();
    }
    slots[i] = NewPanelSlot(this, panel);
  }
  currentSlotIdx = 0;

  auto menuBar = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  menuBar->SetBackgroundColor(palette::Bar);
  menuBar->AddItem(newMenuButton(" File ", [this](const ui::MouseEvent&) { ShowFileMenu(1, 1); }), 6, 0,
                   false);
  auto separator = std::make_shared<ui::TextView>();
  separator->SetText("|");
  separator->SetTextAlign(ui::Align::Center);
  separator->SetTextStyle(ui::Style(palette::Muted, palette::Bar));
  separator->SetBackgroundColor(palette::Bar);
  separator->SetFocusable(false);
  menuBar->AddItem(separator, 1, 0, false);
  menuBar->AddItem(newMenuButton(" About ", [this](const ui::MouseEvent&) { ShowAbout(); }), 7, 0, false);
  auto filler = std::make_shared<ui::Widget>();
  filler->SetBackgroundColor(palette::Bar);
  filler->SetFocusable(false);
  menuBar->AddItem(filler, 0, 1, false);

  auto panels = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  panels->SetBackgroundColor(Color::Default());  // the slots cover it
  panels->AddItem(slots[0], 0, 1, true);
  panels->AddItem(slots[1], 0, 1, false);

  // The F-key bar shows the commands of the key table that have a label.
  auto keyBar = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  keyBar->SetBackgroundColor(palette::Bar);
  for (const auto& cmd : GlobalCommands()) {
    if (cmd.label == nullptr) continue;
    auto run = cmd.run;
    keyBar->AddItem(newMenuButton(cmd.label, [this, run](const ui::MouseEvent& ev) { run(*this, ev.mods); }),
                    0, 1, false);
  }

  auto root = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  root->SetBackgroundColor(Color::Default());  // the bars and panels cover it
  root->AddItem(menuBar, 1, 0, false);
  root->AddItem(panels, 0, 1, true);
  root->AddItem(keyBar, 1, 0, false);

  auto background = std::make_shared<focusRouter>(root, [this] { FocusActivePanel(); });
  Pages->AddPage("background", background, true, true);
  Application->SetRoot(Pages);
  Application->EnableMouse(true);
  // A start folder that is gone or unreadable: say so over the layout and list the
  // nearest folder above it instead of a blank panel.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!hostErrors[i]) continue;
    const bool told = i > 0 && hostErrors[0] && hostErrors[0]->message == hostErrors[i]->message;
    slots[i]->GetPanel()->FallBackToHost(*hostErrors[i], !told);
  }
  FocusActivePanel();

  App* a = this;
  watcher_ = std::make_unique<FolderWatcher>([a](std::vector<std::string> folders) {
    a->Application->QueueUpdate([a, folders = std::move(folders)] { a->FoldersChanged(folders); });
  });
  PanelsChanged();
  return Ok();
}

void App::PanelsChanged() {
  if (!watcher_) return;
  std::vector<std::string> folders;
  for (const auto& slot : slots) {
    if (!slot || !slot->GetPanel()) continue;
    const SourcePtr& src = slot->GetPanel()->GetSource();
    if (dynamic_cast<const FsDataSource*>(src.get()) != nullptr) folders.push_back(src->GetPath());
  }
  watcher_->WatchOnly(folders);
}

void App::FoldersChanged(const std::vector<std::string>& folders) {
  // A running batch refreshes its panels when it ends; listing under it could
  // race with its writes. An open in progress replaces its panel when it ends.
  if (BatchRunning() || StoppableShown()) return;
  for (const auto& slot : slots) {
    auto panel = slot->GetPanel();
    if (dynamic_cast<const FsDataSource*>(panel->GetSource().get()) == nullptr) continue;
    if (std::find(folders.begin(), folders.end(), panel->GetPath()) == folders.end()) continue;
    // In the background: a folder on a mount that stopped answering never holds the
    // UI thread, and a vanished folder moves the panel to the nearest one that lists.
    panel->Relist(RelistMode::Quiet);
  }
}

void App::SwapPanels() {
  auto left = slots[0]->GetPanel();
  auto right = slots[1]->GetPanel();
  slots[0]->SetPanel(right, true);
  slots[1]->SetPanel(left, true);
  FocusActivePanel();
}

std::optional<ui::KeyEvent> App::HandleGlobalKey(const ui::KeyEvent& ev) {
  if (Pages->GetPageCount() > 1) {
    // A dialog, menu, viewer or the help is open: everything goes to it, and a
    // Ctrl+C it does not handle must not end the program.
    if (ev.IsCtrl('c')) return ev.Replacement();
    return ev;
  }
  const ui::KeyEvent key = normalizeFunctionKey(ev, KeyStyle());
  if (const GlobalCommand* cmd = findGlobalCommand(key)) {
    ActivePanel()->EndQuickSearch();
    cmd->run(*this, key.mods);
    return std::nullopt;
  }
  return ev;
}

Status App::Run(ui::Terminal& terminal) {
  terminal_ = &terminal;
  auto st = Application->Run(terminal);
  terminal_ = nullptr;
  return st;
}

Status App::Attach(ui::Terminal& terminal) {
  terminal_ = &terminal;
  return Application->Attach(terminal);
}

void App::startThread(std::function<void()> fn, std::shared_ptr<ReadWatch> watch) {
  std::lock_guard lock(threadsMu_);
  // Join what has finished so a long session does not pile up thread handles.
  std::erase_if(threads_, [](Worker& w) {
    if (!w.done->load()) return false;
    w.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back(Worker{std::thread([fn = std::move(fn), done] {
                              fn();
                              done->store(true);
                            }),
                            done, std::move(watch)});
}

bool App::EndThreads(std::chrono::milliseconds grace) {
  ending_ = true;  // a running batch stops at its next item or chunk
  if (Application) Application->Stop();
  std::vector<Worker> threads;
  {
    std::lock_guard lock(threadsMu_);
    threads.swap(threads_);
  }
  for (auto& w : threads) {
    if (w.watch) w.watch->stop.store(true);  // a read stops at its next chunk
  }
  const auto allDone = [&threads] {
    return std::all_of(threads.begin(), threads.end(), [](const Worker& w) { return w.done->load(); });
  };
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!allDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!allDone()) {
    // A thread blocked in the kernel answers nothing: its handle is kept (a joinable
    // thread must not be destroyed) and so is everything it may touch.
    std::lock_guard lock(threadsMu_);
    for (auto& w : threads) threads_.push_back(std::move(w));
    return false;
  }
  for (auto& w : threads) {
    if (w.thread.joinable()) w.thread.join();
  }
  return true;
}

void App::Quit() {
  ui::Application* loop = Application.get();
  startThread([loop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    loop->QueueUpdateDraw([loop] { loop->Stop(); });
  });
}

std::shared_ptr<Panel> App::ActivePanel() const {
  return slots[static_cast<std::size_t>(currentSlotIdx)]->GetPanel();
}

std::shared_ptr<Panel> App::InactivePanel() const {
  return slots[static_cast<std::size_t>((currentSlotIdx + 1) % 2)]->GetPanel();
}

void App::SetActiveSlot(PanelSlot* slot) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].get() == slot) currentSlotIdx = static_cast<int>(i);
  }
}

void App::FocusActivePanel() { Application->SetFocus(ActivePanel()->GetTable()); }

SortSettings StoredSort(const std::map<PanelType, SortSettings>& stored, const PanelType& type) {
  auto it = stored.find(type);
  return it == stored.end() ? SortSettings{0, true} : it->second;
}

SortSettings App::GetSortSettings(const PanelType& type) const { return StoredSort(GlobalSortSettings, type); }

void App::SetSortSettings(const PanelType& type, SortSettings s) { GlobalSortSettings[type] = s; }

bool App::IsDriveMenuOpenForPrimitive(const ui::Widget* widget) const {
  return driveMenuSlot != nullptr && driveMenuSlot->GetPanel() &&
         driveMenuSlot->GetPanel()->GetTable().get() == widget;
}

}  // namespace tolvane
