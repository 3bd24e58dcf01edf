// Entry point: reads the command line, builds the application, runs it on the terminal, and reports a failed start.
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/command_line.hpp"
#include "ui/curses_terminal.hpp"

namespace {

// Builds the application the arguments ask for. Returns null, with `status` set,
// when the program must end at once (help, version, a bad option or path); all of
// that happens before the terminal is touched.
std::unique_ptr<tolvane::App> appFromArguments(int argc, char** argv, int& status) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  tolvane::CommandLine cl = tolvane::ParseCommandLine(args);
  if (cl.ExitStatus) {
    std::fputs(cl.Output.c_str(), stdout);
    std::fputs(cl.Errors.c_str(), stderr);
    status = *cl.ExitStatus;
    return nullptr;
  }
  auto app = tolvane::NewAppAt(cl.Paths);
  if (!app) {
    fmt::print(stderr, "tolvane: {}\n", app.error().message);
    status = tolvane::kUsageExitStatus;
    return nullptr;
  }
  return std::move(*app);
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  auto app = appFromArguments(argc, argv, status);
  if (!app) return status;
  tolvane::ui::CursesTerminal terminal;
  if (auto st = app->Run(terminal); !st) {
    fmt::print("Error starting app: {}\n", st.error().message);
    std::fflush(stdout);
    return 1;
  }
  // The terminal is already given back. A copy still running in the background
  // stops at its next item or chunk before the program goes; a file stopped part
  // way is removed, so no target is left half written. A thread that does not
  // answer in time is stuck in the kernel (a read from a mount that stopped
  // answering): the program ends without it, destroying nothing it may touch.
  const int sig = terminal.ExitSignal();
  status = sig != 0 ? 128 + sig : 0;
  if (!app->EndThreads(tolvane::kThreadEndGrace)) {
    std::fflush(nullptr);
    ::_exit(status);
  }
  app.reset();
  return status;
}
