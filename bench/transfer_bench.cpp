// Batches of small host files copied into each kind of container and into a host folder:
// through the copy engine alone (plan and run, as the batch thread does it) and through
// the App (F5, the question, the run, the panels' refresh). The time per file should stay
// the same from 32 to 255 files: a batch reads its container once and writes it once.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/default_extensions.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "app/transfer_actions.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"
#include "ops/copy_run.hpp"
#include "sources/extension_registry.hpp"
#include "ui/virtual_terminal.hpp"

namespace tolvane {
namespace {

namespace stdfs = std::filesystem;

constexpr int kMaxFiles = 255;

// An empty container of each kind; "" is a host folder.
struct Destination {
  const char* name;  // file name in the temporary directory
  Bytes (*empty)();
  int rowsPerFile;  // listing rows one copied file makes
};

Bytes emptyTAP() { return {}; }
Bytes emptyTZX() {
  const std::string head = "ZXTape!\x1a";
  Bytes b(head.begin(), head.end());
  b.push_back(1);
  b.push_back(20);
  return b;
}
Bytes emptyZIP() {
  Bytes b(22, 0);  // an end-of-central-directory record and nothing else
  b[0] = 'P';
  b[1] = 'K';
  b[2] = 5;
  b[3] = 6;
  return b;
}
Bytes emptyTRD() { return fixtures::MakeTRD({}); }
Bytes emptySCL() { return fixtures::MakeSCL({}); }

const Destination kSCL{"arch.scl", emptySCL, 1};
const Destination kTRD{"disk.trd", emptyTRD, 1};
const Destination kTAP{"tape.tap", emptyTAP, 1};
const Destination kTZX{"tape.tzx", emptyTZX, 2};  // a header block and a data block
const Destination kZIP{"files.zip", emptyZIP, 1};
const Destination kHost{"out", nullptr, 1};

// A temporary directory holding "src" with kMaxFiles files of 200 bytes, and the
// destination made afresh before every run.
struct Files {
  fixtures::TempDir dir;
  std::shared_ptr<ExtensionRegistry> registry = NewExtensionRegistry();
  SourcePtr top;
  SourcePtr src;
  std::vector<ItemPtr> all;

  Files() {
    RegisterDefaultExtensions(*registry);
    for (int i = 0; i < kMaxFiles; ++i) {
      dir.Write(fmt::format("src/f{:03}.bin", i), fixtures::Counting(200, static_cast<std::uint8_t>(i)));
    }
    top = NewFsDataSource(dir.Path(), nullptr, registry);
    src = NewFsDataSource(dir / "src", nullptr, registry);
    auto rows = src->GetDisplayRows();
    std::vector<std::string> ids;
    for (const auto& r : *rows) ids.push_back(r.ID);
    all = *src->GetItems(ids);
  }

  std::vector<ItemPtr> first(int n) const { return {all.begin(), all.begin() + n}; }

  // The destination as a source.
  Result<SourcePtr> open(const Destination& d) const {
    const std::string path = dir / d.name;
    if (!d.empty) return SourcePtr(NewFsDataSource(path, nullptr, registry));
    const auto* factory = registry->Get(stdfs::path(d.name).extension().string());
    if (!factory) return Errorf("no factory for {}", d.name);
    return (*factory)(path, top);
  }

  // Empties the destination and opens it.
  Result<SourcePtr> reset(const Destination& d) const {
    const std::string path = dir / d.name;
    if (d.empty) {
      dir.Write(d.name, d.empty());
    } else {
      stdfs::remove_all(path);
      stdfs::create_directory(path);
    }
    return open(d);
  }

  // How many files the destination lists now.
  int arrived(const Destination& d) const {
    auto dst = open(d);
    if (!dst) return -1;
    auto rows = (*dst)->GetDisplayRows();
    if (!rows) return -1;
    int n = 0;
    for (const auto& r : *rows) n += r.Name == ".." ? 0 : 1;
    return n / d.rowsPerFile;
  }
};

void perFile(benchmark::State& state, int n) {
  state.counters["per_file"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The copy engine alone: PlanCopy and RunCopy of n host files, as the batch thread runs them.
void BM_EngineCopy(benchmark::State& state, const Destination& d) {
  const int n = static_cast<int>(state.range(0));
  Files files;
  const auto items = files.first(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto dst = files.reset(d);
    if (!dst) {
      state.SkipWithError(dst.error().message.c_str());
      return;
    }
    state.ResumeTiming();
    auto plan = PlanCopy(files.src, *dst, items, false, false);
    if (!plan) {
      state.SkipWithError(plan.error().message.c_str());
      return;
    }
    QuietProgress sink;
    const CopyOutcome out = RunCopy(*plan, sink);
    if (!out.errors.empty()) {
      state.SkipWithError(out.errors.front().c_str());
      return;
    }
  }
  if (files.arrived(d) != n) state.SkipWithError("not every file arrived");
  perFile(state, n);
}
BENCHMARK_CAPTURE(BM_EngineCopy, scl, kSCL)
    ->Arg(32)
    ->Arg(128)
    ->Arg(255)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EngineCopy, trd, kTRD)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_EngineCopy, tap, kTAP)
    ->Arg(32)
    ->Arg(128)
    ->Arg(255)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EngineCopy, tzx, kTZX)
    ->Arg(32)
    ->Arg(128)
    ->Arg(255)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EngineCopy, zip, kZIP)
    ->Arg(32)
    ->Arg(128)
    ->Arg(255)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_EngineCopy, host_folder, kHost)
    ->Arg(32)
    ->Arg(128)
    ->Arg(255)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole user action: F5 on n files, "Yes", and the loop until the progress box is
// gone and both panels are listed again.
void BM_AppCopy(benchmark::State& state, const Destination& d) {
  const int n = static_cast<int>(state.range(0));
  Files files;
  ui::VirtualTerminal term{120, 40};
  auto app = NewApp(files.dir.Path());
  if (!app->Attach(term)) {
    state.SkipWithError("cannot attach");
    return;
  }
  auto srcPanel = NewPanel(app.get(), files.src);
  (void)srcPanel->Refresh();
  app->slots[0]->SetPanel(srcPanel);
  const auto items = files.first(n);
  for (auto _ : state) {
    state.PauseTiming();
    auto dst = files.reset(d);
    if (!dst) {
      state.SkipWithError(dst.error().message.c_str());
      break;
    }
    auto dstPanel = NewPanel(app.get(), *dst);
    (void)dstPanel->Refresh();
    app->slots[1]->SetPanel(dstPanel);
    app->Application->RunPending();
    state.ResumeTiming();
    ActionCopy(*app, *srcPanel, *dstPanel, items, false);
    term.InjectKey(ui::Key::Enter);
    app->Application->RunPending();
    while (app->Pages->GetPageCount() > 1) app->Application->Step(10);
  }
  app->Application->Detach();
  if (files.arrived(d) != n) state.SkipWithError("not every file arrived");
  perFile(state, n);
}
BENCHMARK_CAPTURE(BM_AppCopy, scl, kSCL)->Arg(255)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AppCopy, trd, kTRD)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AppCopy, tap, kTAP)->Arg(255)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AppCopy, tzx, kTZX)->Arg(255)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AppCopy, zip, kZIP)->Arg(255)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AppCopy, host_folder, kHost)->Arg(255)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tolvane
