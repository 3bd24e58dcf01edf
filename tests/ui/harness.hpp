// Test harness: an Application attached to a VirtualTerminal, driven step by step.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/application.hpp"
#include "ui/virtual_terminal.hpp"

namespace tolvane::ui::testing {

/// Owns a virtual terminal and an application attached to it.
struct Harness {
  VirtualTerminal term;
  Application app;

  Harness(int width, int height, std::shared_ptr<Widget> root) : term(width, height) {
    app.SetRoot(std::move(root));
    app.EnableMouse(true);
    const auto st = app.Attach(term);
    EXPECT_TRUE(st.has_value());
  }
  ~Harness() { app.Detach(); }

  /// Injects a key and processes it.
  void Key(tolvane::ui::Key k, Mod m = Mod::None) {
    term.InjectKey(k, m);
    app.RunPending();
  }
  void Press(KeyEvent e) {
    term.InjectKey(e);
    app.RunPending();
  }
  void Type(std::string_view text) {
    term.InjectText(text);
    app.RunPending();
  }
  void Click(int x, int y, Mod m = Mod::None) {
    term.InjectClick(x, y, m);
    app.RunPending();
  }
  /// Screen row y with trailing spaces removed.
  [[nodiscard]] std::string Row(int y) const {
    std::string s = term.RowText(y);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

}  // namespace tolvane::ui::testing
