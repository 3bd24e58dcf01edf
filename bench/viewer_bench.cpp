// The viewer and the hex editor over 4 MiB items: opening to the first screen in each mode, and paging.
#include <benchmark/benchmark.h>

#include <random>

#include "app/app.hpp"
#include "fixtures/tempdir.hpp"
#include "sources/datasource.hpp"
#include "ui/virtual_terminal.hpp"
#include "ui/wrapper.hpp"
#include "viewers/hex_editor.hpp"
#include "viewers/text_viewer.hpp"
#include "viewers/viewers.hpp"

namespace tolvane {
namespace {

constexpr std::size_t kSize = 4194304;

class BenchItem : public PanelItem {
 public:
  BenchItem(Bytes data, ItemMetadata md) : data_(std::move(data)), md_(std::move(md)) {}
  std::string ID() const override { return "bench"; }
  std::string String() const override { return "bench"; }
  ItemMetadata GetMetadata() const override { return md_; }
  Result<std::unique_ptr<ByteReader>> GetReader() const override {
    return std::unique_ptr<ByteReader>(new MemoryReader(data_));
  }
  Status Write(ByteSpan) override { return Ok(); }

 private:
  Bytes data_;
  ItemMetadata md_;
};

// Lines of text, 60 characters each.
Bytes TextBytes() {
  Bytes b;
  b.reserve(kSize);
  std::mt19937 rng(1);
  while (b.size() < kSize) {
    for (int i = 0; i < 59 && b.size() < kSize; ++i) b.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
    if (b.size() < kSize) b.push_back('\n');
  }
  return b;
}

// A BASIC program of 9999 long lines filling 4 MiB: PRINT "..." over and over.
Bytes BasicBytes() {
  const std::size_t perLine = kSize / 9999;
  Bytes b;
  for (unsigned n = 1; n <= 9999; ++n) {
    const std::size_t len = perLine - 4;
    b.push_back(static_cast<std::uint8_t>(n >> 8));
    b.push_back(static_cast<std::uint8_t>(n));
    b.push_back(static_cast<std::uint8_t>(len));
    b.push_back(static_cast<std::uint8_t>(len >> 8));
    b.push_back(0xF5);  // PRINT
    b.push_back('"');
    for (std::size_t i = 0; i + 4 < len; ++i) b.push_back(static_cast<std::uint8_t>('A' + i % 26));
    b.push_back('"');
    b.push_back(0x0D);
  }
  b.resize(kSize, 0);
  return b;
}

// Lines of Cyrillic text in CP866, 60 bytes each: no UTF-8, decoded through a code page.
Bytes Cp866Bytes() {
  Bytes b;
  b.reserve(kSize);
  std::mt19937 rng(3);
  while (b.size() < kSize) {
    for (int i = 0; i < 59 && b.size() < kSize; ++i) {
      b.push_back(i % 7 == 6 ? ' ' : static_cast<std::uint8_t>(0xA0 + rng() % 16));  // а-п
    }
    if (b.size() < kSize) b.push_back('\n');
  }
  return b;
}

Bytes CodeBytes() {
  std::mt19937 rng(7);
  Bytes b(kSize);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

struct Harness {
  fixtures::TempDir dir;
  ui::VirtualTerminal term{120, 40};
  std::unique_ptr<App> app;
  Harness() {
    app = NewApp(dir.Path());
    (void)app->Attach(term);
    app->Application->RunPending();
  }
  ~Harness() { app->Application->Detach(); }
  template <class T>
  T* Front() {
    std::shared_ptr<ui::Widget> w = app->Pages->GetFrontPage();
    while (w) {
      if (auto* t = dynamic_cast<T*>(w.get())) return t;
      auto* wrapper = dynamic_cast<ui::Wrapper*>(w.get());
      if (wrapper == nullptr) return nullptr;
      w = wrapper->Inner();
    }
    return nullptr;
  }
  void Key(ui::KeyEvent k) {
    term.InjectKey(k);
    app->Application->RunPending();
  }
};

ItemPtr ItemFor(ViewMode mode) {
  ItemMetadata md;
  if (mode == ViewMode::Basic) {
    md.ZX = std::make_shared<ZXMetadata>();
    md.ZX->FileExt = 'B';
    return std::make_shared<BenchItem>(BasicBytes(), md);
  }
  if (mode == ViewMode::Disassembly) return std::make_shared<BenchItem>(CodeBytes(), md);
  return std::make_shared<BenchItem>(TextBytes(), md);
}

// From F3 to the first screen drawn of 4 MiB of CP866 text (Text mode, the code page guessed).
void BM_ViewerOpenCp866(benchmark::State& state) {
  Harness h;
  ItemPtr item = std::make_shared<BenchItem>(Cp866Bytes(), ItemMetadata{});
  for (auto _ : state) {
    ShowTextViewer(*h.app, item);
    TextViewer* v = h.Front<TextViewer>();
    if (v == nullptr || v->EncodingIndex() != 1) {
      state.SkipWithError("viewer did not open as CP866");
      break;
    }
    h.app->Application->Draw();
    state.PauseTiming();
    h.Key(ui::KeyEvent::Of(ui::Key::Escape));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ViewerOpenCp866)->Unit(benchmark::kMillisecond);

// From F3 to the first screen drawn; Disassembly is chosen right after opening.
void BM_ViewerOpen(benchmark::State& state) {
  const auto mode = static_cast<ViewMode>(state.range(0));
  Harness h;
  ItemPtr item = ItemFor(mode);
  for (auto _ : state) {
    ShowTextViewer(*h.app, item);
    TextViewer* v = h.Front<TextViewer>();
    if (v == nullptr || (mode == ViewMode::Basic && v->Mode() != ViewMode::Basic)) {
      state.SkipWithError("viewer did not open in the expected mode");
      break;
    }
    if (mode == ViewMode::Disassembly) v->SetMode(ViewMode::Disassembly);
    h.app->Application->Draw();
    state.PauseTiming();
    h.Key(ui::KeyEvent::Of(ui::Key::Escape));
    state.ResumeTiming();
  }
  state.SetLabel(ViewModeString(mode));
}
BENCHMARK(BM_ViewerOpen)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One Page Down and the redraw, on an open 4 MiB item; from the end it starts over.
void BM_ViewerPageDown(benchmark::State& state) {
  const auto mode = static_cast<ViewMode>(state.range(0));
  Harness h;
  ShowTextViewer(*h.app, ItemFor(mode));
  TextViewer* v = h.Front<TextViewer>();
  if (v == nullptr) {
    state.SkipWithError("viewer did not open");
    return;
  }
  if (mode == ViewMode::Disassembly) v->SetMode(ViewMode::Disassembly);
  h.app->Application->Draw();
  const std::size_t end = v->TextArea()->TextEnd();
  std::int64_t pages = 0;
  for (auto _ : state) {
    h.Key(ui::KeyEvent::Of(ui::Key::PgDn));
    ++pages;
    if (v->TextArea()->GetCursor() >= end) h.Key(ui::KeyEvent::Of(ui::Key::Home, ui::Mod::Ctrl));
  }
  state.SetItemsProcessed(pages);
  state.SetLabel(ViewModeString(mode));
}
BENCHMARK(BM_ViewerPageDown)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Ctrl+End and Ctrl+Home on the 4 MiB disassembly: jumping to the end costs a screen too.
void BM_ViewerJumpEnds(benchmark::State& state) {
  Harness h;
  ShowTextViewer(*h.app, ItemFor(ViewMode::Disassembly));
  TextViewer* v = h.Front<TextViewer>();
  v->SetMode(ViewMode::Disassembly);
  h.app->Application->Draw();
  for (auto _ : state) {
    h.Key(ui::KeyEvent::Of(ui::Key::End, ui::Mod::Ctrl));
    h.Key(ui::KeyEvent::Of(ui::Key::Home, ui::Mod::Ctrl));
  }
}
BENCHMARK(BM_ViewerJumpEnds)->Unit(benchmark::kMicrosecond);

// A search through the whole of an open 4 MiB item that finds nothing: Text,
// CP866 text (3), Disassembly (2), and Disassembly with a text of characters
// that most of its lines hold (4), so that no line can be passed over unmade.
void BM_ViewerFindMissing(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const bool code = kind == 2 || kind == 4;
  Harness h;
  ShowTextViewer(*h.app, kind == 3 ? std::make_shared<BenchItem>(Cp866Bytes(), ItemMetadata{})
                                   : ItemFor(code ? ViewMode::Disassembly : ViewMode::Text));
  TextViewer* v = h.Front<TextViewer>();
  if (v == nullptr) {
    state.SkipWithError("viewer did not open");
    return;
  }
  if (code) v->SetMode(ViewMode::Disassembly);
  h.app->Application->Draw();
  const char* needle = kind == 4 ? "ld a,(hl),(hl)" : "no such text";
  for (auto _ : state) {
    if (v->TextArea()->Find(needle, true)) {
      state.SkipWithError("found text that is not there");
      break;
    }
  }
  state.SetLabel(kind == 3   ? "CP866"
                 : kind == 4 ? "Disassembly, common characters"
                             : ViewModeString(static_cast<ViewMode>(kind)));
}
BENCHMARK(BM_ViewerFindMissing)->Arg(0)->Arg(3)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// One Page Down in the hex editor over 4 MiB, starting over at the end.
void BM_HexEditorPageDown(benchmark::State& state) {
  Harness h;
  ShowHexEditor(*h.app, ItemFor(ViewMode::Disassembly));
  HexEditor* e = h.Front<HexEditor>();
  if (e == nullptr) {
    state.SkipWithError("editor did not open");
    return;
  }
  h.app->Application->Draw();
  for (auto _ : state) {
    h.Key(ui::KeyEvent::Of(ui::Key::PgDn));
    if (e->view->cursor + 1 >= kSize) e->view->cursor = 0;
  }
}
BENCHMARK(BM_HexEditorPageDown)->Unit(benchmark::kMicrosecond);

// Opening the hex editor on 4 MiB to the first screen.
void BM_HexEditorOpen(benchmark::State& state) {
  Harness h;
  ItemPtr item = ItemFor(ViewMode::Disassembly);
  for (auto _ : state) {
    ShowHexEditor(*h.app, item);
    h.app->Application->Draw();
    state.PauseTiming();
    h.Key(ui::KeyEvent::Of(ui::Key::Escape));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HexEditorOpen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvane
