// FolderWatcher: tells, through inotify, when a host folder shown in a panel changes.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tolvane {

/// Watches a few host folders (not their subfolders) on a thread of its own.
/// Changes are coalesced: once one arrives, the watcher keeps collecting until
/// the folder has been quiet for a moment (or a limit has passed) and then
/// reports every changed folder in one call. The report runs on the watcher's
/// thread; the owner hands it on to its own loop. Without inotify (or past its
/// limits) the watcher simply reports nothing.
class FolderWatcher {
 public:
  using Report = std::function<void(std::vector<std::string> folders)>;

  explicit FolderWatcher(Report onChange);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  /// From now on watches exactly these folders.
  void WatchOnly(const std::vector<std::string>& folders);

 private:
  void run();
  /// Reads the events waiting on the descriptor and adds their folders to `changed`.
  void drain(std::vector<std::string>& changed);

  Report onChange_;
  int inotify_ = -1;
  int stop_ = -1;  // eventfd that ends the thread
  std::mutex mu_;
  std::map<int, std::string> folders_;  // watch descriptor -> folder
  std::thread thread_;
};

}  // namespace tolvane
