// Toolkit drawing costs: a 100,000-row table frame, a cursor move, a flush, text area indexing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "ui/application.hpp"
#include "ui/table.hpp"
#include "ui/virtual_terminal.hpp"

namespace {

using namespace tolvane;
using namespace tolvane::ui;

class Listing : public TableModel {
 public:
  explicit Listing(int rows) : rows_(rows) {}
  int RowCount() const override { return rows_ + 1; }
  int ColumnCount() const override { return 3; }
  TableCell Cell(int row, int column) const override {
    if (row == 0)
      return TableCell(column == 0 ? " Name" : column == 1 ? "Size" : "Date").SetExpansion(column == 0);
    switch (column) {
      case 0:
        return TableCell(fmt::format(" file{:06}.trd", row)).SetExpansion(1).SetColor(colors::White);
      case 1:
        return TableCell(fmt::format("{}", row * 7)).SetAlign(Align::Right).SetColor(colors::Grey);
      default:
        return TableCell("2026-12-15 02:51").SetColor(colors::Grey);
    }
  }

 private:
  int rows_;
};

struct Screen {
  VirtualTerminal term{120, 40};
  Application app;
  std::shared_ptr<Table> table = std::make_shared<Table>();
  explicit Screen(int rows) {
    table->SetModel(std::make_shared<Listing>(rows));
    table->SetFixedRows(1);
    table->SetBorder(true).SetTitle(" /tmp/listing ");
    app.SetRoot(table);
    (void)app.Attach(term);
    app.SetFocus(table);
  }
  ~Screen() { app.Detach(); }
};

// A full frame (layout, drawing every cell, flush) over a listing of N rows.
void BM_TableFrame(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  for (auto _ : state) s.app.Draw();
  state.SetLabel("120x40");
}
BENCHMARK(BM_TableFrame)->Arg(1000)->Arg(100000);

// One Down key handled and redrawn at the bottom of a 100,000-row listing.
void BM_TableCursorKey(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)));
  s.table->Select(s.table->GetRowCount() / 2);
  bool down = true;
  for (auto _ : state) {
    s.app.HandleEvent(KeyEvent::Of(down ? Key::Down : Key::Up));
    s.app.Draw();
    down = !down;
  }
}
BENCHMARK(BM_TableCursorKey)->Arg(1000)->Arg(100000);

// The terminal side alone: comparing and copying a 120x40 canvas.
void BM_VirtualFlush(benchmark::State& state) {
  VirtualTerminal term(120, 40);
  Canvas a(120, 40);
  Canvas b(120, 40);
  a.Print(0, 5, "changed row", Style{});
  bool flip = false;
  for (auto _ : state) {
    term.Flush(flip ? a : b);
    flip = !flip;
  }
}
BENCHMARK(BM_VirtualFlush);



}  // namespace
