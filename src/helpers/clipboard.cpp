// Clipboard hand-off: search PATH, spawn the command with a pipe on stdin, write, wait.
#include "helpers/clipboard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace tolvane {

namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> lookPath(std::string_view searchPath, const std::string& name) {
  std::size_t pos = 0;
  while (pos <= searchPath.size()) {
    std::size_t end = searchPath.find(':', pos);
    if (end == std::string_view::npos) end = searchPath.size();
    std::string dir(searchPath.substr(pos, end - pos));
    // Only absolute entries: an empty or relative one would run whatever
    // program of that name lies in the directory the user happens to be in.
    if (!dir.empty() && dir.front() == '/') {
      std::string candidate = dir + "/" + name;
      if (isExecutableFile(candidate)) return candidate;
    }
    pos = end + 1;
  }
  return std::nullopt;
}

// Writes everything, with SIGPIPE held back: a clipboard command that dies
// early must give an error here, not end the whole program.
Status writeAll(int fd, std::string_view text) {
  sigset_t pipeOnly, old;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
  const bool wasPending = [] {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
  }();

  Status result = Ok();
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = Errorf("write to clipboard command: {}", std::strerror(errno));
      break;
    }
    done += static_cast<std::size_t>(n);
  }

  if (!wasPending) {
    // Swallow the SIGPIPE our own failed write raised before unblocking.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

}  // namespace

std::optional<ClipboardCommand> FindClipboardCommand(std::string_view searchPath) {
  static const std::vector<std::vector<std::string>> candidates = {
      {"wl-copy"},
      {"xclip", "-selection", "clipboard"},
      {"xsel", "--clipboard", "--input"},
  };
  for (const auto& argv : candidates) {
    if (auto path = lookPath(searchPath, argv.front())) return ClipboardCommand{*path, argv};
  }
  return std::nullopt;
}

Status RunClipboardCommand(const ClipboardCommand& command, std::string_view text) {
  int fds[2];
  // Close-on-exec: the command must hold only the read end (as its stdin),
  // or it would never see the end of the text.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Errorf("pipe: {}", std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> argv;
  for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, command.path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    return Errorf("start {}: {}", command.argv.front(), std::strerror(rc));
  }

  Status written = writeAll(fds[1], text);
  ::close(fds[1]);

  // Waited for even after a failed write, so no zombie is left behind.
  int status = 0;
  pid_t w;
  do {
    w = ::waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  if (!written) return written;
  if (w < 0) return Errorf("wait for {}: {}", command.argv.front(), std::strerror(errno));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ok();
  if (WIFEXITED(status)) return Errorf("{}: exit status {}", command.argv.front(), WEXITSTATUS(status));
  return Errorf("{}: ended by signal {}", command.argv.front(), WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

Status WriteToClipboard(std::string_view text) {
  const char* path = std::getenv("PATH");
  auto command = FindClipboardCommand(path ? path : "");
  if (!command) return Ok();
  return RunClipboardCommand(*command, text);
}

}  // namespace tolvane
