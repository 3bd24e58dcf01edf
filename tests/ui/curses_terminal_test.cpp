// CursesTerminal on a real pseudo-terminal: start-up, decoding of raw input,
// escape delay, mouse modes set and reset, no control sequence from text.
#include "ui/curses_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolvane::ui {
namespace {

using namespace std::chrono_literals;

// Runs in the child on the pty: draws one frame, then reports every event as
// a line on `report` until it reads 'q'.
[[noreturn]] void Child(int report) {
  ::setenv("TERM", "xterm-256color", 1);
  ::unsetenv("ESCDELAY");
  CursesTerminal term;
  if (!term.Start()) ::_exit(2);
  term.EnableMouse(true);
  Canvas c(term.Width(), term.Height());
  c.Print(0, 0, "h\u00e9llo \x1b]0;pwned\x07", Style(Color::Rgb(0xFFAF00), Color::Rgb(0x1C1C1C)));
  term.Flush(c);
  for (;;) {
    std::vector<pollfd> fds;
    for (int fd : term.WaitFds()) fds.push_back({fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), term.PendingTimeoutMs());
    for (const Event& e : term.ReadEvents()) {
      std::string line;
      if (const auto* k = std::get_if<KeyEvent>(&e)) {
        if (k->IsChar(U'q')) {
          term.Finish();
          ::_exit(0);
        }
        line = k->Name();
      } else if (const auto* m = std::get_if<MouseEvent>(&e)) {
        line = m->Name();
      } else {
        line = "Resize";
      }
      line += '\n';
      [[maybe_unused]] auto n = ::write(report, line.data(), line.size());
    }
  }
}

struct PtyRun {
  int master = -1;
  int report = -1;
  pid_t pid = -1;
  std::string output;  // everything the program wrote to the terminal
  std::string lines;   // its event report

  // Reads from both descriptors for up to `d`, or until `want` lines arrived.
  void Pump(std::chrono::milliseconds d, std::size_t want = SIZE_MAX) {
    const auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
      if (static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')) >= want) return;
      pollfd fds[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
      if (::poll(fds, 2, 10) <= 0) continue;
      char buf[4096];
      if (fds[0].revents & POLLIN) {
        const auto n = ::read(master, buf, sizeof buf);
        if (n > 0) output.append(buf, static_cast<std::size_t>(n));
      }
      if (fds[1].revents & POLLIN) {
        const auto n = ::read(report, buf, sizeof buf);
        if (n > 0) lines.append(buf, static_cast<std::size_t>(n));
      }
      if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) return;
    }
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(CursesTerminal, RealPtyStartDecodeMouseModesAndFinish) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  PtyRun run;
  winsize ws{};
  ws.ws_row = 24;
  ws.ws_col = 300;
  run.pid = ::forkpty(&run.master, nullptr, nullptr, &ws);
  ASSERT_GE(run.pid, 0);
  if (run.pid == 0) {
    ::close(fds[0]);
    Child(fds[1]);
  }
  ::close(fds[1]);
  run.report = fds[0];

  run.Pump(1000ms);  // the first frame
  EXPECT_NE(run.output.find("\x1b[?1002h\x1b[?1006h"), std::string::npos) << "drag and SGR mouse modes";
  EXPECT_NE(run.output.find("h\u00e9llo"), std::string::npos);
  EXPECT_EQ(run.output.find("pwned\x07"), std::string::npos) << "text must not become an OSC sequence";
  EXPECT_EQ(run.output.find("\x1b]0;"), std::string::npos);
  EXPECT_NE(run.output.find("38;5;214"), std::string::npos) << "#FFAF00 as palette colour 214";

  run.Send("\x1b[17;2~");      // Shift+F6 as xterm sends it
  run.Send("\x1b[2;5~");       // Ctrl+Insert
  run.Send("\x1b[<0;250;3M");  // press at column 250
  run.Send("\xd0\x96");        // Ж
  run.Pump(1000ms, 4);
  const auto sent = std::chrono::steady_clock::now();
  run.Send("\x1b");  // a lone Escape: decoded after the escape delay
  run.Pump(2000ms, 5);
  const auto escapeAfter = std::chrono::steady_clock::now() - sent;
  run.Send("q");
  int status = 0;
  for (int i = 0; i < 200 && ::waitpid(run.pid, &status, WNOHANG) == 0; ++i) run.Pump(10ms);
  run.Pump(300ms);  // what the child wrote just before it exited
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(run.lines, "Shift+F6\nCtrl+Insert\nLeftDown+left 249,2\nЖ\nEscape\n");
  EXPECT_LT(escapeAfter, 500ms) << "Escape must not wait for ncurses' default second";
  EXPECT_NE(run.output.find("\x1b[?1006l\x1b[?1002l"), std::string::npos) << "mouse modes reset on Finish";
  ::close(run.master);
  ::close(run.report);
}

TEST(CursesTerminal, UnusableTerminalIsAnErrorNotAnExit) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("TERM", "no-such-terminal-type", 1);
    CursesTerminal term;
    const auto st = term.Start();
    ::_exit(!st && st.error().message.find("no-such-terminal-type") != std::string::npos ? 7 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
}  // namespace tolvane::ui
