// inotify watches of host folders and the thread that coalesces their events.
#include "app/folder_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace tolvane {

namespace {

// What changes a listing: entries coming, going, renamed, finished writing or
// changing mode. Plain writes are left out so that a file growing for minutes
// does not keep the panel busy; its close brings the final size.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                  IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// A burst ends after this much quiet, and is cut off after the limit so that a
// steady stream of changes still shows now and then.
constexpr int kQuietMs = 100;
constexpr auto kBurstLimit = std::chrono::milliseconds(500);

}  // namespace

FolderWatcher::FolderWatcher(Report onChange) : onChange_(std::move(onChange)) {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (inotify_ >= 0 && stop_ >= 0) thread_ = std::thread([this] { run(); });
}

FolderWatcher::~FolderWatcher() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (inotify_ >= 0) ::close(inotify_);
  if (stop_ >= 0) ::close(stop_);
}

void FolderWatcher::WatchOnly(const std::vector<std::string>& folders) {
  if (inotify_ < 0) return;
  std::lock_guard lock(mu_);
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (std::find(folders.begin(), folders.end(), it->second) != folders.end()) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(inotify_, it->first);
    it = folders_.erase(it);
  }
  for (const auto& f : folders) {
    const bool watched =
        std::any_of(folders_.begin(), folders_.end(), [&](const auto& w) { return w.second == f; });
    if (watched) continue;
    const int wd = ::inotify_add_watch(inotify_, f.c_str(), kEvents | IN_ONLYDIR | IN_EXCL_UNLINK);
    if (wd >= 0) folders_[wd] = f;
  }
}

void FolderWatcher::drain(std::vector<std::string>& changed) {
  alignas(inotify_event) char buf[16384];
  for (;;) {
    const ssize_t n = ::read(inotify_, buf, sizeof buf);
    if (n <= 0) return;
    std::lock_guard lock(mu_);
    for (ssize_t off = 0; off + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      auto it = folders_.find(ev->wd);
      if (it == folders_.end()) continue;
      if (std::find(changed.begin(), changed.end(), it->second) == changed.end()) changed.push_back(it->second);
    }
  }
}

void FolderWatcher::run() {
  pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    std::vector<std::string> changed;
    drain(changed);
    const auto end = std::chrono::steady_clock::now() + kBurstLimit;
    while (std::chrono::steady_clock::now() < end) {
      const int n = ::poll(fds, 2, kQuietMs);
      if (n > 0 && fds[1].revents != 0) return;
      if (n == 0) break;
      drain(changed);
    }
    if (!changed.empty()) onChange_(std::move(changed));
  }
}

}  // namespace tolvane
