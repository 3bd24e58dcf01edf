// Panel refresh of host directories of 1k, 10k and 100k files, and the cost of a cursor move.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "fixtures/tempdir.hpp"
#include "fs/datasource_fs.hpp"
#include "ui/virtual_terminal.hpp"

namespace {

using tolvane::fixtures::TempDir;

// One directory per size, made once for the whole run.
const std::string& dirWith(int files) {
  static std::map<int, std::unique_ptr<TempDir>> dirs;
  auto& d = dirs[files];
  if (!d) {
    d = std::make_unique<TempDir>();
    for (int i = 0; i < files; ++i) {
      std::string p = fmt::format("{}/file_{:06d}.dat", d->Path(), i);
      int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  return d->Path();
}

void BM_PanelRefresh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& dir = dirWith(n);
  TempDir empty;
  auto app = tolvane::NewApp(empty.Path());
  auto panel = tolvane::NewPanel(app.get(), tolvane::NewFsDataSource(dir, nullptr, app->Extensions));
  for (auto _ : state) {
    auto st = panel->Refresh();
    benchmark::DoNotOptimize(st);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PanelRefresh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A cursor key handled and the screen drawn, with the whole app over the directory.
void BM_CursorKeyAndDraw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto app = tolvane::NewApp(dirWith(n));
  tolvane::ui::VirtualTerminal term(120, 40);
  if (!app->Attach(term)) {
    state.SkipWithError("cannot attach");
    return;
  }
  app->Application->RunPending();
  bool down = true;
  for (auto _ : state) {
    term.InjectKey(down ? tolvane::ui::Key::End : tolvane::ui::Key::Home);
    down = !down;
    app->Application->RunPending();
  }
  app->Application->Detach();
}
BENCHMARK(BM_CursorKeyAndDraw)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
