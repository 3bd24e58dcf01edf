// Whole copy operations through the real App and its batch runner: host files into a TRD
// (a full catalogue, the image rebuilt after every file), into an SCL, and between host directories.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"
#include "app/transfer_actions.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "ui/virtual_terminal.hpp"

namespace tolvane {
namespace {

namespace stdfs = std::filesystem;

// The App on a virtual screen over a directory holding "src" with n small files.
struct Rig {
  fixtures::TempDir dir;
  ui::VirtualTerminal term{120, 40};
  std::unique_ptr<App> app;
  std::shared_ptr<Panel> src;
  std::vector<ItemPtr> items;

  explicit Rig(int n) {
    for (int i = 0; i < n; ++i)
      dir.Write(fmt::format("src/f{:03}.bin", i), fixtures::Counting(200, static_cast<std::uint8_t>(i)));
    app = NewApp(dir.Path());
    if (!app->Attach(term)) throw std::runtime_error("cannot attach");
    src = NewPanel(app.get(), NewFsDataSource(dir / "src", nullptr, app->Extensions));
    (void)src->Refresh();
    app->slots[0]->SetPanel(src);
    auto rows = src->GetSource()->GetDisplayRows();
    std::vector<std::string> ids;
    for (const auto& r : *rows) ids.push_back(r.ID);
    items = *src->GetSource()->GetItems(ids);
    app->Application->RunPending();
  }
  ~Rig() { app->Application->Detach(); }

  void Show(SourcePtr s) {
    auto p = NewPanel(app.get(), std::move(s));
    (void)p->Refresh();
    app->slots[1]->SetPanel(p);
    app->Application->RunPending();
  }

  // F5 on all items, "Yes", then the loop until the progress box is gone.
  void Copy() {
    ActionCopy(*app, *src, *app->slots[1]->GetPanel(), items, false);
    term.InjectKey(ui::Key::Enter);
    app->Application->RunPending();
    while (app->Pages->GetPageCount() > 1) app->Application->Step(10);
  }
};

void BM_CopyHostFilesIntoTRD(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Rig rig(n);
  const std::string image = rig.dir / "disk.trd";
  auto parent = NewFsDataSource(rig.dir.Path(), nullptr, rig.app->Extensions);
  for (auto _ : state) {
    state.PauseTiming();
    rig.dir.Write("disk.trd", fixtures::MakeTRD({}));
    rig.Show(NewTRDDataSource(image, parent));
    state.ResumeTiming();
    rig.Copy();
  }
  auto files = NewTRDDataSource(image, parent)->GetDisplayRows();
  if (!files || static_cast<int>(files->size()) != n) state.SkipWithError("not every file arrived");
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyHostFilesIntoTRD)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same imports without the App: what the image rewrites cost on their own.
void BM_ImportHostFilesIntoTRDDirectly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Rig rig(n);
  const std::string image = rig.dir / "disk.trd";
  auto parent = NewFsDataSource(rig.dir.Path(), nullptr, rig.app->Extensions);
  for (auto _ : state) {
    state.PauseTiming();
    rig.dir.Write("disk.trd", fixtures::MakeTRD({}));
    auto trd = NewTRDDataSource(image, parent);
    state.ResumeTiming();
    for (const auto& item : rig.items) {
      if (!trd->ImportItem(*item)) state.SkipWithError("import failed");
    }
  }
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportHostFilesIntoTRDDirectly)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyHostFilesIntoSCL(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Rig rig(n);
  const std::string archive = rig.dir / "arch.scl";
  auto parent = NewFsDataSource(rig.dir.Path(), nullptr, rig.app->Extensions);
  for (auto _ : state) {
    state.PauseTiming();
    rig.dir.Write("arch.scl", fixtures::MakeSCL({}));
    rig.Show(NewSCLDataSource(archive, parent));
    state.ResumeTiming();
    rig.Copy();
  }
  auto files = NewSCLDataSource(archive, parent)->GetDisplayRows();
  if (!files || static_cast<int>(files->size()) != n) state.SkipWithError("not every file arrived");
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyHostFilesIntoSCL)->Arg(255)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyBetweenHostDirectories(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Rig rig(n);
  const std::string out = rig.dir / "out";
  for (auto _ : state) {
    state.PauseTiming();
    stdfs::remove_all(out);
    stdfs::create_directory(out);
    rig.Show(NewFsDataSource(out, nullptr, rig.app->Extensions));
    state.ResumeTiming();
    rig.Copy();
  }
  std::size_t copied = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(out)) ++copied;
  if (static_cast<int>(copied) != n) state.SkipWithError("not every file arrived");
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CopyBetweenHostDirectories)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tolvane
