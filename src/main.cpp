// Entry point: builds the application, runs it on the terminal, and reports a failed start.
#include <fmt/format.h>

#include <cstdio>

#include "app/app.hpp"
#include "ui/curses_terminal.hpp"

int main() {
  auto app = tolvane::NewApp();
  tolvane::ui::CursesTerminal terminal;
  if (auto st = app->Run(terminal); !st) {
    fmt::print("Error starting app: {}\n", st.error().message);
    std::fflush(stdout);
    return 1;
  }
  if (const int sig = terminal.ExitSignal(); sig != 0) {
    // The terminal is already given back. Work still running in the
    // background (a copy) finishes before the program goes, so no target is
    // left half written.
    app.reset();
    return 128 + sig;
  }
  return 0;
}
