// The whole loop on a VirtualTerminal, run on its own thread as the program runs
// it: two lists, a dialog page, a background task reporting progress, Ctrl+C.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ui/application.hpp"
#include "ui/flex.hpp"
#include "ui/form.hpp"
#include "ui/pages.hpp"
#include "ui/table.hpp"
#include "ui/text_view.hpp"
#include "ui/virtual_terminal.hpp"
#include "ui/wrapper.hpp"

namespace tolvane::ui {
namespace {

using namespace std::chrono_literals;

// Waits until the screen satisfies `ok` (the loop runs on another thread).
template <class F>
bool WaitFor(const VirtualTerminal& term, F ok) {
  for (int i = 0; i < 400; ++i) {
    if (ok(term.ScreenText())) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Reads widget state on the loop's thread; widgets are never touched from another.
template <class F>
auto OnUi(Application& app, F f) {
  decltype(f()) r{};
  app.QueueUpdateDraw([&] { r = f(); });
  return r;
}

bool Has(const std::string& screen, const std::string& what) {
  return screen.find(what) != std::string::npos;
}

// Swallows mouse events so nothing reaches the pages below.
class MouseBlocker : public Wrapper {
 public:
  using Wrapper::Wrapper;
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override {
    Wrapper::OnMouse(ev, ctx);
    return true;
  }
};

class EndToEnd : public ::testing::Test {
 protected:
  VirtualTerminal term{40, 8};
  Application app;
  std::shared_ptr<Pages> pages = std::make_shared<Pages>();
  std::shared_ptr<Table> tables[2] = {std::make_shared<Table>(), std::make_shared<Table>()};
  std::shared_ptr<TextView> status = std::make_shared<TextView>();
  int active = 0;
  int modals = 0;
  std::thread loop;
  std::thread batch;
  std::atomic<bool> deleted{false};

  void SetUp() override {
    auto panels = std::make_shared<Flex>(Direction::Horizontal);
    for (int side = 0; side < 2; ++side) {
      auto& t = tables[side];
      t->SetFixedRows(1);
      t->SetBorder(true);
      t->SetCell(0, 0, TableCell(" Name").SetExpansion(1).SetColor(colors::Yellow));
      for (int r = 1; r <= 20; ++r) t->SetCell(r, 0, TableCell(fmt::format(" {}{:02}", side ? "R" : "L", r)));
      t->SetFocusFunc([this, side] {
        active = side;
        tables[side]->SetBorderColor(Color::Rgb(0xFFAF00));
      });
      t->SetBlurFunc([this, side] { tables[side]->SetBorderColor(Color::Rgb(0x585858)); });
      panels->AddItem(t, 0, 1, side == 0);
    }
    auto root = std::make_shared<Flex>(Direction::Vertical);
    root->AddItem(panels, 0, 1, true).AddItem(status, 1, 0, false);
    // Focus given to the frame lands on the active list, as the shell's router does.
    class Router : public Wrapper {
     public:
      Router(std::shared_ptr<Widget> inner, EndToEnd* t) : Wrapper(std::move(inner)), t_(t) {}
      void Focus(EventContext& ctx) override { ctx.SetFocus(t_->tables[t_->active]); }

     private:
      EndToEnd* t_;
    };
    pages->AddPage("background", std::make_shared<Router>(root, this), true, true);
    app.SetRoot(pages);
    app.EnableMouse(true);
    app.SetInputCapture([this](const KeyEvent& ev) -> std::optional<KeyEvent> {
      if (pages->GetPageCount() > 1) return ev.IsCtrl('c') ? ev.Replacement() : ev;
      if (ev.Is(Key::Tab)) {
        app.SetFocus(tables[1 - active]);
        return std::nullopt;
      }
      if (ev.Is(FKey(8))) {
        Confirm(fmt::format("Delete {}?", EscapeTags("[red]x")));
        return std::nullopt;
      }
      return ev;
    });
    loop = std::thread([this] { ASSERT_TRUE(app.Run(term)); });
    // The focus is given on the loop's thread, like everything else.
    app.QueueUpdateDraw([this] { app.SetFocus(pages); });
  }

  void TearDown() override {
    app.Stop();
    if (batch.joinable()) batch.join();
    loop.join();
  }

  void Confirm(const std::string& question) {
    const std::string name = fmt::format("modal_{}", ++modals);
    auto form = std::make_shared<Form>();
    form->SetBorder(true);
    form->SetTitle(question);
    form->SetButtonsAlign(Align::Center);
    auto close = [this, name] { pages->RemovePage(name); };
    form->AddButton("Yes", [this, close] {
      close();
      RunBatch();
    });
    form->AddButton("No", close);
    form->SetCancelFunc(close);
    form->SetRect({5, 2, 30, 4});
    pages->AddPage(name, std::make_shared<MouseBlocker>(form), false, true);
    app.SetFocus(form);
  }

  // A background task: it touches no widget, only queues closures and waits.
  void RunBatch() {
    batch = std::thread([this] {
      for (int i = 1; i <= 3; ++i) {
        app.QueueUpdateDraw([this, i] { status->SetText(fmt::format("Progress {}/3", i)); });
      }
      app.QueueUpdateDraw([this] {
        status->SetText("Done");
        deleted = true;
      });
    });
  }
};

TEST_F(EndToEnd, KeysDialogBatchAndMouse) {
  ASSERT_TRUE(WaitFor(term, [](const std::string& s) { return Has(s, " L01") && Has(s, " R01"); }));
  EXPECT_TRUE(OnUi(app, [&] { return tables[0]->HasFocus(); }));

  term.InjectKey(Key::Down);
  term.InjectKey(Key::Tab);
  term.InjectKey(Key::Down);
  term.InjectKey(Key::Down);
  ASSERT_TRUE(WaitFor(
      term, [&](const std::string&) { return OnUi(app, [&] { return tables[1]->GetSelectedRow(); }) == 3; }));
  EXPECT_EQ(OnUi(app, [&] { return tables[0]->GetSelectedRow(); }), 2);
  EXPECT_TRUE(WaitFor(term, [&](const std::string&) {
    return term.StyleAt(20, 0).fg == Color::Rgb(0xFFAF00) && term.StyleAt(0, 0).fg == Color::Rgb(0x585858);
  })) << "focused border follows Tab";

  // The dialog: the file name shows as itself, Ctrl+C does not quit, the panels get no clicks.
  term.InjectKey(FKey(8));
  ASSERT_TRUE(WaitFor(term, [](const std::string& s) { return Has(s, "Delete [red]x?") && Has(s, "Yes"); }));
  term.InjectKey(KeyEvent::Ctrl('c'));
  term.InjectClick(25, 6);
  term.InjectKey(Key::Escape);
  ASSERT_TRUE(WaitFor(term, [](const std::string& s) { return !Has(s, "Delete"); }));
  EXPECT_FALSE(app.Stopped());
  EXPECT_EQ(OnUi(app, [&] { return tables[1]->GetSelectedRow(); }), 3)
      << "the click went to the dialog's blocker";
  EXPECT_TRUE(OnUi(app, [&] { return tables[1]->HasFocus(); })) << "focus came back to the active list";

  // Yes starts the background task; its closures redraw the status line.
  term.InjectKey(FKey(8));
  term.InjectKey(Key::Enter);
  ASSERT_TRUE(WaitFor(term, [](const std::string& s) { return Has(s, "Done"); }));
  EXPECT_TRUE(deleted);

  // A click moves the left cursor and the focus; Ctrl+C with no dialog quits.
  term.InjectClick(3, 5);
  ASSERT_TRUE(WaitFor(
      term, [&](const std::string&) { return OnUi(app, [&] { return tables[0]->GetSelectedRow(); }) == 4; }));
  EXPECT_TRUE(OnUi(app, [&] { return tables[0]->HasFocus(); }));
  term.InjectKey(KeyEvent::Ctrl('c'));
  for (int i = 0; i < 400 && !app.Stopped(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(app.Stopped());
}

}  // namespace
}  // namespace tolvane::ui
