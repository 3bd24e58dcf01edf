// A small program on the real terminal: a 100,000-row table, a status line
// naming each key and mouse event, a dialog page; for trying the toolkit by hand
// and for driving it from tmux.
#include <fmt/format.h>

#include <cstdio>

#include "ui/application.hpp"
#include "ui/curses_terminal.hpp"
#include "ui/flex.hpp"
#include "ui/form.hpp"
#include "ui/pages.hpp"
#include "ui/table.hpp"
#include "ui/text_view.hpp"
#include "ui/theme.hpp"

using namespace tolvane;
using namespace tolvane::ui;

namespace {

// Cells are computed on each call from the row number, so the 100,000 data rows need no storage;
// row 0 is the header.
class Rows : public TableModel {
 public:
  // One header row plus 100,000 data rows.
  int RowCount() const override { return 100001; }
  int ColumnCount() const override { return 2; }
  TableCell Cell(int row, int column) const override {
    if (row == 0)
      return TableCell(column == 0 ? " Name" : "Size").SetColor(colors::Yellow).SetExpansion(column == 0);
    if (column == 1)
      return TableCell(fmt::format("{}", row * 3)).SetAlign(Align::Right).SetColor(colors::Grey);
    // Row 3 has an ESC in its name, as a hostile file name could.
    return TableCell(row == 3 ? " evil\x1b[31mname" : fmt::format(" file{:06}.trd", row))
        .SetColor(Color::Rgb(0xADD8E6))
        .SetExpansion(1);
  }
};

}  // namespace

int main() {
  // The shared theme is changed in place, before any widget is built below.
  Theme& t = CurrentTheme();
  t.primitiveBackground = Color::Rgb(0x1C1C1C);
  t.primaryText = Color::Rgb(0xD0D0D0);
  t.border = Color::Rgb(0x585858);
  t.title = Color::Rgb(0xFFAF00);

  Application app;
  CursesTerminal term;
  auto pages = std::make_shared<Pages>();
  auto root = std::make_shared<Flex>(Direction::Vertical);
  auto table = std::make_shared<Table>();
  table->SetModel(std::make_shared<Rows>());
  // One fixed row keeps the header row in view while scrolling.
  table->SetFixedRows(1);
  table->SetSelectedStyle(Style(Color::Rgb(0x000000), Color::Rgb(0xFFFFFF)));
  table->SetBorder(true).SetTitle(" Demo [#00ff00]●[-] ").SetBorderColor(Color::Rgb(0xFFAF00));
  auto status = std::make_shared<TextView>();
  status->SetBackgroundColor(Color::Rgb(0x303030));
  // The status text is read for colour tags, so show() escapes the event name before putting it
  // in.
  status->SetDynamicColors(true);
  status->SetText("F2 dialog, F10 quit");
  root->AddItem(table, 0, 1, true).AddItem(status, 1, 0, false);
  pages->AddPage("background", root, true, true);
  app.SetRoot(pages);
  app.EnableMouse(true);
  app.SetFocus(table);

  // The counter makes each dialog's page name unique, so each dialog's OK and cancel callbacks
  // remove only their own page.
  int dialogs = 0;
  auto show = [&](const std::string& what) {
    status->SetText(
        fmt::format("{} | row {} | keys: {}", EscapeTags(what), table->GetSelectedRow(),
                    term.GetFunctionKeyStyle() == FunctionKeyStyle::Modifiers ? "xterm" : "continued"));
  };
  app.SetInputCapture([&](const KeyEvent& ev) -> std::optional<KeyEvent> {
    show(ev.Name());
    // While a dialog page is open, keys go on unchanged except Ctrl+C, which is swapped for
    // ev.Replacement(); F2 and F10 are not handled then.
    if (pages->GetPageCount() > 1) return ev.IsCtrl('c') ? ev.Replacement() : ev;
    if (ev.Is(FKey(10))) {
      app.Stop();
      return std::nullopt;
    }
    if (ev.Is(FKey(2))) {
      auto form = std::make_shared<Form>();
      // The page name is captured by value in both callbacks, since the local string is gone by
      // the time a button is pressed.
      const std::string name = fmt::format("modal_{}", ++dialogs);
      form->SetBorder(true).SetTitle(" Dialog ");
      form->AddInputField("Name ", "", 12, 12);
      form->AddButton("OK", [&, name] { pages->RemovePage(name); });
      form->SetCancelFunc([&, name] { pages->RemovePage(name); });
      // The dialog gets a fixed rectangle instead of a layout from its page.
      form->SetRect({5, 3, 30, 6});
      pages->AddPage(name, form, false, true);
      app.SetFocus(form);
      return std::nullopt;
    }
    return ev;
  });
  app.SetMouseCapture([&](const MouseEvent& ev) -> std::optional<MouseEvent> {
    show(ev.Name());
    return ev;
  });
  // If Run fails, its error message is printed and the program exits with 1.
  if (auto st = app.Run(term); !st) {
    std::printf("Error starting app: %s\n", st.error().message.c_str());
    return 1;
  }
  return 0;
}
