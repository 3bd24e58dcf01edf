// Entry point: builds the application, runs it on the terminal, and reports a failed start.
#include <cstdio>

#include <fmt/format.h>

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
  return 0;
}
