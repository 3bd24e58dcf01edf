// Opening a container and reading an item for the viewer off the UI thread: the loop
// keeps drawing, a box shows late, Escape abandons, and keys typed ahead still count.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app_harness.hpp"
#include "helpers/safe_file.hpp"
#include "fake_source.hpp"
#include "viewer_support.hpp"
#include "viewers/viewers.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

// A door the test opens for a factory or reader that waits on another thread.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  /// Waits until opened, at most `limit`; false when the time ran out.
  bool Wait(std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Registers ".slow": an image whose factory waits for the gate, then lists three files.
void registerSlowImage(AppHarness& h, const std::shared_ptr<Gate>& gate, const std::shared_ptr<std::atomic<int>>& stage) {
  h.app->Extensions->Register(".slow", [gate, stage](const std::string& id, SourcePtr parent) -> Result<SourcePtr> {
    *stage = 1;  // the factory runs
    gate->Wait();
    *stage = 2;  // and has returned
    return SourcePtr(std::make_shared<FakeImageSource>(parent, id, std::vector<std::string>{"ONE", "TWO", "THREE"}));
  });
  (void)h.Left().Refresh();
  h.Pump();
}

TEST(StoppableOpen, TheLoopDrawsWhileAnOpenWaitsAndEscapeAbandonsIt) {
  AppHarness h;
  h.dir.Write("game.slow", std::string("bytes"));
  h.dir.Write("zz.txt", std::string("x"));
  h.Start();
  auto gate = std::make_shared<Gate>();
  auto stage = std::make_shared<std::atomic<int>>(0);
  registerSlowImage(h, gate, stage);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "game.slow"));

  const auto pressed = std::chrono::steady_clock::now();
  h.term.InjectKey(ui::Key::Enter);
  h.PumpNow();
  // Enter came back while the factory still waits: the UI thread is not the one reading.
  ASSERT_TRUE(h.PumpUntil([&] { return stage->load() == 1; }));
  if (std::chrono::steady_clock::now() - pressed < kStoppableBoxDelay) {
    EXPECT_FALSE(h.Shows(" Opening ")) << "the box shows only once the open has taken a while";
  }
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shows(" Opening "); }));
  EXPECT_TRUE(h.Shows("game.slow"));
  EXPECT_TRUE(h.Shows("Esc to stop"));
  EXPECT_EQ(stage->load(), 1);

  // Keys other than Escape do nothing while the box shows.
  h.term.InjectKey(ui::Key::Down);
  h.term.InjectKey(ui::FKey(10));
  h.PumpNow();
  EXPECT_FALSE(h.app->Application->Stopped());
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "game.slow");

  h.term.InjectKey(ui::Key::Escape);
  h.PumpNow();
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.Left().GetType(), "filesystem");
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());

  // The result that comes later is dropped.
  gate->Open();
  ASSERT_TRUE(h.PumpUntil([&] { return stage->load() == 2; }));
  h.PumpUntil([] { return false; }, 200ms);
  EXPECT_EQ(h.Left().GetType(), "filesystem");
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "game.slow");
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_FALSE(h.Shows("THREE"));

  // The panel answers keys as before, and the same image opens on the next Enter.
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.Left().GetType(), "fake");
  EXPECT_TRUE(h.Shows("THREE"));
}

TEST(StoppableOpen, KeysTypedBeforeTheBoxActOnTheOpenedListing) {
  AppHarness h;
  h.dir.Write("game.slow", std::string("bytes"));
  h.Start();
  auto gate = std::make_shared<Gate>();
  auto stage = std::make_shared<std::atomic<int>>(0);
  registerSlowImage(h, gate, stage);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "game.slow"));
  gate->Open();

  // Enter, then two Downs before anything has been handled: the Downs move the
  // cursor in the image, as they would have had the open been instant.
  h.term.InjectKey(ui::Key::Enter);
  h.term.InjectKey(ui::Key::Down);
  h.term.InjectKey(ui::Key::Down);
  h.Pump();
  ASSERT_EQ(h.Left().GetType(), "fake");
  EXPECT_EQ(h.Left().GetCurrentRowID(), "id_TWO");
  EXPECT_EQ(h.PageCount(), 1);
}

// A file item whose reader yields one byte per millisecond, forever, and counts its reads.
class TrickleItem : public PanelItem {
 public:
  explicit TrickleItem(std::shared_ptr<std::atomic<int>> reads) : reads_(std::move(reads)) {}
  std::string ID() const override { return "trickle"; }
  std::string String() const override { return "trickle.bin"; }
  ItemMetadata GetMetadata() const override { return {}; }
  Result<std::unique_ptr<ByteReader>> GetReader() const override {
    return std::unique_ptr<ByteReader>(new Reader(reads_));
  }
  Status Write(ByteSpan) override { return Fail("read-only"); }

 private:
  class Reader : public ByteReader {
   public:
    explicit Reader(std::shared_ptr<std::atomic<int>> reads) : reads_(std::move(reads)) {}
    Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
      std::this_thread::sleep_for(1ms);
      ++*reads_;
      buf[0] = 'a';
      return 1;
    }

   private:
    std::shared_ptr<std::atomic<int>> reads_;
  };
  std::shared_ptr<std::atomic<int>> reads_;
};

TEST(StoppableOpen, EscapeStopsTheViewersReadAtItsNextChunk) {
  AppHarness h;
  h.Start();
  auto reads = std::make_shared<std::atomic<int>>(0);
  ShowTextViewer(*h.app, std::make_shared<TrickleItem>(reads));
  ASSERT_TRUE(h.PumpUntil([&] {
    h.PumpNow();
    return h.Shows(" Reading ");
  }));
  EXPECT_TRUE(h.Shows("trickle.bin"));
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shows(" read"); })) << "the box counts the bytes read";

  h.term.InjectKey(ui::Key::Escape);
  h.PumpNow();
  EXPECT_EQ(h.PageCount(), 1);
  // The reading thread stops: the count of reads settles.
  int before = -1;
  ASSERT_TRUE(h.PumpUntil([&] {
    const int now = reads->load();
    const bool settled = now == before;
    before = now;
    std::this_thread::sleep_for(50ms);
    return settled;
  }));
  EXPECT_LT(reads->load(), 4 * 1024 * 1024);
  EXPECT_EQ(OpenViewer(h), nullptr);
}

// A hex editor's save runs off the UI thread under a box. Escape only asks it to stop:
// the box stays until the save has answered, the file it was replacing is as it was,
// and the edits stay unsaved. A save left alone lands and clears the dirty mark.
TEST(StoppableSave, EscapeStopsTheSaveBeforeTheFileIsReplaced) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "stopped" : "left alone");
    AppHarness h;
    const std::string path = h.dir.Write("disk.img", Bytes(1000, 0x11));
    h.Start();
    auto gate = std::make_shared<Gate>();
    auto stage = std::make_shared<std::atomic<int>>(0);
    auto item = std::make_shared<TestItem>("disk.img", Bytes(1000, 0x11));
    item->writeThrough = [gate, stage, path](ByteSpan data) {
      *stage = 1;
      gate->Wait();
      Status st = WriteFileAtomic(path, data);
      *stage = 2;
      return st;
    };
    ShowHexEditor(*h.app, item);
    h.Pump();
    h.Text("ab");
    h.term.InjectKey(ui::FKey(2));
    h.PumpNow();
    ASSERT_TRUE(h.PumpUntil([&] { return h.Shows(" Saving "); })) << h.Screen();
    EXPECT_TRUE(h.Shows("Esc to stop"));
    if (escape) {
      h.term.InjectKey(ui::Key::Escape);
      h.PumpNow();
      EXPECT_TRUE(h.Shows("Stopping...")) << "the box waits for the save";
      EXPECT_TRUE(h.app->StoppableShown());
    }
    gate->Open();
    ASSERT_TRUE(h.PumpUntil([&] { return !h.app->StoppableShown(); }));
    h.Pump();
    if (escape) {
      EXPECT_TRUE(h.Shows("Save stopped; nothing was written"));
      EXPECT_EQ(fixtures::ReadFileBytes(path), Bytes(1000, 0x11));
      h.Key(ui::Key::Enter);  // OK
      ASSERT_TRUE(h.Shows("Hex Editor: disk.img"));
      h.Key(ui::FKey(10));
      EXPECT_TRUE(h.Shows("You have unsaved changes. Exit anyway?"));
    } else {
      Bytes want(1000, 0x11);
      want[0] = 0xAB;
      EXPECT_EQ(fixtures::ReadFileBytes(path), want);
      EXPECT_FALSE(h.Shows("Save stopped"));
      h.Key(ui::FKey(10));
      EXPECT_EQ(h.PageCount(), 1) << "saved: leaving asks nothing";
    }
    EXPECT_EQ(stage->load(), 2);
  }
}

}  // namespace
}  // namespace tolvane::testing
