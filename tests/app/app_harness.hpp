// Runs the real App over a temporary directory on a virtual terminal, for tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "fixtures/tempdir.hpp"
#include "ui/virtual_terminal.hpp"

namespace tolvane::testing {

class AppHarness {
 public:
  fixtures::TempDir dir;
  ui::VirtualTerminal term{120, 40};
  std::unique_ptr<App> app;

  /// Builds the app over `dir` (fill it first) and draws the first screen.
  void Start(const std::string& startDir = "") {
    app = NewApp(startDir.empty() ? dir.Path() : startDir);
    ASSERT_TRUE(app->Attach(term).has_value());
    Pump();
  }
  ~AppHarness() {
    if (app) app->Application->Detach();
  }

  /// Handles everything injected or queued so far, waits (up to 5 s) for an open or
  /// read started on its own thread (a quiet relist too) to bring its result, and redraws.
  void Pump() {
    app->Application->RunPending();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((app->StoppableShown() || app->QuietWorkRunning()) && std::chrono::steady_clock::now() < end) {
      app->Application->Step(5);
    }
    app->Application->Draw();  // also shows changes made by direct calls
  }
  /// Handles what is there now and redraws, without waiting for work on other threads.
  void PumpNow() {
    app->Application->RunPending();
    app->Application->Draw();
  }
  void Key(ui::Key k, ui::Mod m = ui::Mod::None) {
    term.InjectKey(k, m);
    Pump();
  }
  void Key(ui::KeyEvent e) {
    term.InjectKey(e);
    Pump();
  }
  void Text(std::string_view s) {
    term.InjectText(s);
    Pump();
  }
  void Click(int x, int y, ui::Mod m = ui::Mod::None) {
    term.InjectClick(x, y, m);
    Pump();
    // Separate clicks must not pair up into a double click.
    term.Advance(std::chrono::milliseconds(1000));
  }
  void DoubleClick(int x, int y) {
    term.InjectDoubleClick(x, y);
    Pump();
    term.Advance(std::chrono::milliseconds(1000));
  }
  /// Steps the loop until `done` holds or the time runs out (for work on other threads).
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      app->Application->Step(10);
    }
    return true;
  }

  Panel& Left() { return *app->slots[0]->GetPanel(); }
  Panel& Right() { return *app->slots[1]->GetPanel(); }
  Panel& Active() { return *app->ActivePanel(); }
  std::string Screen() const { return term.ScreenText(); }
  bool Shows(std::string_view s) const { return term.ScreenContains(s); }
  /// Screen row of the first line containing `s`, or -1.
  int RowOf(std::string_view s) const {
    for (int y = 0; y < term.Height(); ++y) {
      if (term.RowText(y).find(s) != std::string::npos) return y;
    }
    return -1;
  }
  /// Like RowOf, but looking only at the left panel's half of the screen.
  int LeftRowOf(std::string_view s) const {
    for (int y = 0; y < term.Height(); ++y) {
      std::string row = term.RowText(y);
      auto split = row.find("││");
      if (row.substr(0, split).find(s) != std::string::npos) return y;
    }
    return -1;
  }
  /// Screen column where `s` starts on row y, or -1.
  int ColumnOf(int y, std::string_view s) const {
    std::string row = term.RowText(y);
    auto pos = row.find(s);
    if (pos == std::string::npos) return -1;
    // Rows are UTF-8; count code points before the match.
    int col = 0;
    for (std::size_t i = 0; i < pos; ++i) {
      if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++col;
    }
    return col;
  }
  int PageCount() const { return app->Pages->GetPageCount(); }
};

}  // namespace tolvane::testing
