// The application object: event loop, page stack, the two panel slots, registries and global keys.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ops/progress.hpp"
#include "sources/datasource.hpp"
#include "sources/extension_registry.hpp"
#include "ui/application.hpp"
#include "ui/pages.hpp"
#include "ui/terminal.hpp"

namespace tolvane {

class FolderWatcher;
struct ReadWatch;
class Panel;
class PanelSlot;
class ViewerRegistry;
struct FormModalConfig;
class RenameRegistry;

/// Closes a dialog page; calling it twice is harmless.
using CloseFunc = std::function<void()>;

/// Calls a callback through a copy. Closing a dialog destroys the widgets whose
/// handlers hold the callback, so the handler must not be running it in place.
inline void callDetached(const std::function<void()>& f) {
  if (!f) return;
  std::function<void()> copy = f;
  copy();
}

/// A job for RunBatchTask: runs on the batch thread and reports to the sink, whose
/// cancelled() turns true when the user aborts or the program is ending.
using BatchTask = std::function<void(ProgressSink& sink)>;

/// A job for RunStoppable: runs on its own thread and returns what the UI thread is
/// to do with its result (nothing when empty). When the job is abandoned, it and what
/// it returned are destroyed on its thread: they hold widgets only by weak pointer.
using StoppableWork = std::function<std::function<void()>()>;

/// What Escape does to a RunStoppable job. A read is abandoned at once; a save is
/// asked to stop and its box stays until the save has ended, because only the save
/// knows whether its file was replaced before the request reached it.
enum class StopMode { Abandon, FinishWrites };

/// How long a stoppable job runs before its box shows.
inline constexpr std::chrono::milliseconds kStoppableBoxDelay{120};

/// How long the program, once its loop has ended, waits for its threads to answer
/// their stop request before it ends without them (see App::EndThreads).
inline constexpr std::chrono::milliseconds kThreadEndGrace{2000};

class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- fields, in the order the rest of the program relies on ---
  std::unique_ptr<ui::Application> Application;
  std::shared_ptr<ui::Pages> Pages;
  std::array<std::shared_ptr<PanelSlot>, 2> slots;
  int currentSlotIdx = 0;
  PanelSlot* driveMenuSlot = nullptr;
  std::map<PanelType, SortSettings> GlobalSortSettings;
  std::shared_ptr<ExtensionRegistry> Extensions;
  std::shared_ptr<RenameRegistry> RenameHandlers;
  std::shared_ptr<ViewerRegistry> Viewers;

  // --- running ---
  /// Runs the event loop on the terminal until Quit or an unhandled Ctrl+C.
  Status Run(ui::Terminal& terminal);
  /// Starts the terminal without a loop, for tests that step the loop themselves.
  Status Attach(ui::Terminal& terminal);
  /// Ends the program 150 ms from now (the loop stops on the UI thread).
  void Quit();
  /// After the loop: asks every thread to stop (a batch at its next item or chunk, a
  /// read at its next chunk) and joins those that end within `grace`. False when one
  /// did not: it is stuck, typically in a read from a mount that stopped answering.
  /// The App must then never be destroyed (the thread may still touch it); the
  /// program ends with _exit.
  bool EndThreads(std::chrono::milliseconds grace);

  // --- panels ---
  std::shared_ptr<Panel> ActivePanel() const;
  std::shared_ptr<Panel> InactivePanel() const;
  void SetActiveSlot(PanelSlot* slot);
  SortSettings GetSortSettings(const PanelType& type) const;
  void SetSortSettings(const PanelType& type, SortSettings s);
  /// True while the drive menu is open for the slot whose panel has this table.
  bool IsDriveMenuOpenForPrimitive(const ui::Widget* widget) const;
  /// Gives the keyboard focus to the active panel's table.
  void FocusActivePanel();
  /// The terminal the application runs on (null before Attach or Run).
  ui::Terminal* GetTerminal() const { return terminal_; }
  /// A source for a host path: a folder lists as itself, a container file opens its
  /// inside (its panel's ".." leads to the folder holding it). Uses nothing of the
  /// App but the extension registry, so a stoppable task may call it.
  Result<SourcePtr> OpenLocation(const std::string& path);
  /// A source showing the same place as `source`, for another panel: host folders
  /// get a fresh source of their own, containers are shared.
  SourcePtr SameLocation(const SourcePtr& source);
  /// Lists the source (see SourceToList) into a new panel in the slot on a stoppable
  /// task, then runs `shown`; an error goes to a dialog and Escape stops the listing,
  /// both leaving the slot as it was.
  void ShowLocation(PanelSlot* slot, SourcePtr source, std::function<void()> shown = {});
  /// Puts a listed panel into the slot (the active slot's panel gets the focus).
  void PlacePanel(PanelSlot* slot, std::shared_ptr<Panel> panel);
  /// The drive menu's "Go to..." form: a typed path (a folder or a container file)
  /// opens in the slot; a relative one starts at the panel's folder.
  void ShowGoToDialog(PanelSlot* slot);
  /// Ctrl+U: the two panels change sides, marks and cursors kept; the active side stays.
  void SwapPanels();
  /// Called whenever a slot gets another panel: watches the host folders now shown.
  void PanelsChanged();
  /// Reloads the host panels showing any of these folders (the folder watcher's report).
  void FoldersChanged(const std::vector<std::string>& folders);
  /// How the terminal reports shifted function keys (F16 means Shift+F6 only on some).
  ui::FunctionKeyStyle KeyStyle() const {
    return terminal_ ? terminal_->GetFunctionKeyStyle() : ui::FunctionKeyStyle::Modifiers;
  }

  // --- dialogs (dialogs.cpp) ---
  /// Removes a page. The widgets of the page live on until the current event has
  /// been handled, since the handler that closes a page usually belongs to it.
  void RemovePage(const std::string& name);
  /// Adds the widget as page "modal_N" on top; the focus target, when given, takes the focus.
  CloseFunc ShowModal(std::shared_ptr<ui::Widget> widget, std::shared_ptr<ui::Widget> focus);
  CloseFunc ShowFormModal(FormModalConfig config);
  void ShowErrorModal(const std::string& message);
  /// "Yes" and "No"; with focusNo, "No" has the focus so that Enter declines.
  void ShowConfirmModal(const std::string& message, std::function<void()> onYes, bool focusNo = false);
  /// Runs `write` at once, unless `target` is an image cut short whose loss the user
  /// has not accepted: then asks "%s is cut short; writing it will lose the missing
  /// part. Write anyway?" ("No" has the focus) and, on "Yes", accepts the loss for the
  /// image and runs `write`. The source refuses such a write by itself otherwise.
  void ConfirmWriteInto(const SourcePtr& target, std::function<void()> write);

  // --- batch runner (batch_task.cpp) ---
  /// Runs `task` on a batch thread under a progress box that says `name` ("Copying
  /// files"), shows what the task reports at most every 50 ms and offers "Abort".
  void RunBatchTask(const std::string& name, BatchTask task);
  /// True from RunBatchTask until its progress box has been removed.
  bool BatchRunning() const { return batchesRunning_.load() > 0; }

  // --- long reads (stoppable_task.cpp) ---
  /// Runs `work` on a thread of its own while the loop goes on drawing. Its page takes
  /// every key: keys typed before the box shows wait and are handled once the result
  /// is in, as if the work had been instant; a mouse event does nothing. After
  /// kStoppableBoxDelay a box titled `title` shows `name` and the bytes read so far.
  /// Escape abandons the work: the page goes at once, the work's reads stop at their
  /// next chunk, and its result is dropped whenever it comes. With
  /// StopMode::FinishWrites Escape only asks the work to stop (its reads and writes
  /// fail at their next chunk, a file being replaced stays as it was) and the page
  /// waits for the work's result, which is always handled.
  void RunStoppable(const std::string& title, const std::string& name, StoppableWork work,
                    StopMode mode = StopMode::Abandon);
  /// True while the page of a RunStoppable job is up.
  bool StoppableShown() const { return stoppablesShown_ > 0; }
  /// Runs `work` on a thread of its own with no box and no page; the UI thread runs
  /// what it returns once it is in. For reads the user did not ask for (a relist after
  /// an outside change), which must never hold the UI thread: a read stuck on a mount
  /// that stopped answering stays stuck on its own thread.
  void RunQuietly(StoppableWork work);
  /// True while a RunQuietly job has not yet handed its result to the UI thread.
  bool QuietWorkRunning() const { return quietRunning_ > 0; }
  /// What a stoppable job returns when it failed: the message in an error dialog.
  std::function<void()> ErrorDialogLater(std::string message);

  // --- menus, help, about, directory creation ---
  void ShowFileMenu(int column, int row);
  void ShowDriveMenu(PanelSlot* slot, int column, int row);
  void ShowHelp();
  void ShowAbout();
  void ActionMkDir(Panel& panel);

  /// The one table of global keys and F-key bar buttons acts through this.
  /// Returns the key to pass on, or nothing when it was consumed.
  std::optional<ui::KeyEvent> HandleGlobalKey(const ui::KeyEvent& ev);

 private:
  friend std::unique_ptr<App> NewApp(const std::string& startDir);
  friend Result<std::unique_ptr<App>> NewAppAt(const std::vector<std::string>& paths);
  /// Lists both sources into the two panels; an error comes from a container that
  /// cannot list, named by `names` (the paths the user gave) or else by its source's path.
  Status buildLayout(SourcePtr left, SourcePtr right, const std::array<std::string, 2>& names = {});
  /// Starts a thread the App joins when it goes; a `watch` given is told to stop first.
  void startThread(std::function<void()> fn, std::shared_ptr<ReadWatch> watch = nullptr);

  ui::Terminal* terminal_ = nullptr;
  std::unique_ptr<FolderWatcher> watcher_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    std::shared_ptr<ReadWatch> watch;
  };
  std::mutex threadsMu_;
  std::vector<Worker> threads_;  // every thread but the watcher's; finished ones are joined as new ones start
  std::atomic<int> batchesRunning_{0};
  std::atomic<bool> ending_{false};  // set as the App goes: running batches stop at their next chance
  int stoppablesShown_ = 0;          // UI thread only
  int quietRunning_ = 0;             // UI thread only
};

/// Builds the application over the directory (the current one when empty):
/// registries, theme, layout, both panels listed, global keys installed.
std::unique_ptr<App> NewApp(const std::string& startDir = "");

/// Builds the application with the left panel on paths[0] and the right one on paths[1]
/// (folders or container files; the current folder for a missing one). Fails, before
/// anything is drawn, when a path does not exist or cannot be listed.
Result<std::unique_ptr<App>> NewAppAt(const std::vector<std::string>& paths);

/// The order stored for a kind of source; the first column ascending when none is.
SortSettings StoredSort(const std::map<PanelType, SortSettings>& stored, const PanelType& type);

/// The drive menu's fixed entries.
std::vector<std::string> GetDrives();

/// The user's home folder ($HOME, else the password database); "" when unknown.
std::string HomeFolder();
/// The folder holding a path ("/" for the root and for names without a folder).
std::string ParentFolder(const std::string& path);
/// A path as typed by the user made absolute: "~" means the home folder, and a
/// relative path starts at `base`.
std::string ResolveUserPath(const std::string& typed, const std::string& base);

/// Sets the toolkit's default colours to the program's theme.
void ApplyStyles();

}  // namespace tolvane
