// A folder on a mount that stops answering: no listing holds the UI thread, Escape
// keeps the panel as it was, a relist after an outside change shows no box and drops
// what went stale, and the end of the program does not wait for a stuck read.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app_harness.hpp"
#include "fs/datasource_fs.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

// Plays a folder whose file system stopped answering: every listing of it waits until
// Release (10 s at most). A listing on the test's own thread, which runs the UI, is
// noted and let through at once, so code that lists there fails instead of hanging.
class StalledFolder {
 public:
  explicit StalledFolder(std::string path) : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    state_->ui = std::this_thread::get_id();
    // The hook holds the state, which outlives a listing still inside it.
    SetReadDirectoryHook([state = state_](const std::string& p) { state->wait(p); });
  }
  ~StalledFolder() {
    SetReadDirectoryHook({});
    Release();
  }
  StalledFolder(const StalledFolder&) = delete;
  StalledFolder& operator=(const StalledFolder&) = delete;

  void Release() {
    std::lock_guard lock(state_->mu);
    state_->released = true;
    state_->cv.notify_all();
  }
  /// Listings stuck now.
  int Waiting() {
    std::lock_guard lock(state_->mu);
    return state_->waiting;
  }
  /// Listings of the folder that ran on the UI thread.
  int OnUIThread() {
    std::lock_guard lock(state_->mu);
    return state_->onUI;
  }

 private:
  struct State {
    std::string path;
    std::thread::id ui;
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    int waiting = 0;
    int onUI = 0;

    void wait(const std::string& listed) {
      if (listed != path) return;
      std::unique_lock lock(mu);
      if (std::this_thread::get_id() == ui) {
        ++onUI;
        return;
      }
      ++waiting;
      cv.wait_for(lock, 10s, [this] { return released; });
      --waiting;
    }
  };
  std::shared_ptr<State> state_;
};

TEST(StalledListing, CtrlRWaitsOffTheUIThreadAndEscapeKeepsThePanel) {
  AppHarness h;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) h.dir.Write(n, "x");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "b.txt"));
  h.Key(ui::Key::Insert);  // marks b.txt, the cursor goes to c.txt
  StalledFolder stall(h.dir.Path());

  h.term.InjectKey(ui::KeyEvent::Ctrl('r'));
  h.PumpNow();
  ASSERT_TRUE(h.PumpUntil([&] { return stall.Waiting() == 1; }))
      << "the listing never started off the UI thread";
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shows(" Listing ") && h.Shows("Esc to stop"); })) << h.Screen();
  h.term.InjectKey(ui::Key::Escape);
  h.PumpNow();
  EXPECT_EQ(h.PageCount(), 1) << "Escape gives the panel back while the listing is still stuck";
  EXPECT_EQ(stall.Waiting(), 1);
  // The UI answers: the cursor moves and marks.
  h.term.InjectKey(ui::Key::Insert);  // marks c.txt
  h.PumpNow();
  EXPECT_TRUE(h.Left().IsSelected(h.dir / "b.txt")) << "the mark made before stays";
  EXPECT_TRUE(h.Left().IsSelected(h.dir / "c.txt"));
  EXPECT_EQ(h.Left().SelectedCount(), 2);
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "c.txt");

  stall.Release();
  ASSERT_TRUE(h.PumpUntil([&] { return stall.Waiting() == 0; }));
  h.Pump();
  EXPECT_EQ(h.Left().SelectedCount(), 2);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(stall.OnUIThread(), 0);
}

TEST(StalledListing, AnOutsideChangeRelistsWithoutABoxAndKeepsTheUIAnswering) {
  AppHarness h;
  for (const char* n : {"a.txt", "m.txt", "z.txt"}) h.dir.Write(n, "x");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "m.txt"));
  StalledFolder stall(h.dir.Path());
  h.dir.Write("b.txt", "made by another program");
  // Both panels show the folder: both relist, and both wait.
  ASSERT_TRUE(h.PumpUntil([&] { return stall.Waiting() == 2; })) << "no relist started off the UI thread";
  const auto stuckSince = std::chrono::steady_clock::now();
  EXPECT_FALSE(h.PumpUntil([&] { return h.PageCount() > 1; }, kStoppableBoxDelay * 3)) << "a box showed";
  EXPECT_GE(std::chrono::steady_clock::now() - stuckSince, kStoppableBoxDelay);
  h.term.InjectKey(ui::Key::Insert);  // marks m.txt, the cursor goes to z.txt
  h.PumpNow();
  EXPECT_TRUE(h.Left().IsSelected(h.dir / "m.txt"));
  EXPECT_FALSE(h.Shows(" b.txt"));

  stall.Release();
  ASSERT_TRUE(h.PumpUntil([&] { return h.LeftRowOf(" b.txt") >= 0; })) << h.Screen();
  h.Pump();
  // Shown with what the user had when it came in.
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "z.txt");
  EXPECT_TRUE(h.Left().IsSelected(h.dir / "m.txt"));
  EXPECT_EQ(h.Left().SelectedCount(), 1);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(stall.OnUIThread(), 0);
}

TEST(StalledListing, AQuietRelistThatComesAfterThePanelMovedOnIsDropped) {
  AppHarness h;
  h.dir.MkDir("sub");
  h.dir.Write("sub/inner.txt", "x");
  h.Start();
  StalledFolder stall(h.dir.Path());
  h.dir.Write("b.txt", "x");
  ASSERT_TRUE(h.PumpUntil([&] { return stall.Waiting() == 2; }));
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub"));
  h.term.InjectKey(ui::Key::Enter);
  ASSERT_TRUE(h.PumpUntil([&] { return h.Left().GetPath() == h.dir / "sub"; }))
      << "the subfolder lists at once";
  stall.Release();
  // The right panel still shows the folder and takes its listing; the left one went.
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shows(" b.txt"); })) << h.Screen();
  h.Pump();
  EXPECT_EQ(h.Left().GetPath(), h.dir / "sub");
  EXPECT_GE(h.LeftRowOf(" inner.txt"), 0);
  EXPECT_EQ(h.LeftRowOf(" b.txt"), -1);
  EXPECT_EQ(stall.OnUIThread(), 0);
}

// Places entered from a key: the folder above (".."), and the other panel's place
// (Alt+I). Each lists off the UI thread; Escape leaves the panel where it was.
TEST(StalledListing, GoingToAStalledFolderWaitsOffTheUIThread) {
  struct Case {
    const char* name;
    bool stallTop;  // the top folder stalls, else the subfolder
    std::function<void(AppHarness&)> go;
  };
  const std::vector<Case> cases = {
      {"..", true,
       [](AppHarness& h) {
         h.Left().GetTable()->Select(1);  // the ".." row
         h.term.InjectKey(ui::Key::Enter);
       }},
      {"Alt+I", false, [](AppHarness& h) { h.term.InjectKey(ui::KeyEvent::Char(U'i', ui::Mod::Alt)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    h.dir.MkDir("sub");
    h.dir.Write("sub/inner.txt", "x");
    h.Start();
    ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub"));
    h.Key(ui::Key::Enter);  // left: sub (active); right: the top folder
    ASSERT_EQ(h.Left().GetPath(), h.dir / "sub");
    const std::string rightBefore = h.Right().GetPath();
    StalledFolder stall(c.stallTop ? h.dir.Path() : h.dir / "sub");

    c.go(h);
    h.PumpNow();
    ASSERT_TRUE(h.PumpUntil([&] { return stall.Waiting() == 1; }))
        << "the listing never started off the UI thread";
    ASSERT_TRUE(h.PumpUntil([&] { return h.Shows(" Opening "); })) << h.Screen();
    h.term.InjectKey(ui::Key::Escape);
    h.PumpNow();
    EXPECT_EQ(h.PageCount(), 1);
    EXPECT_EQ(h.Left().GetPath(), h.dir / "sub");
    EXPECT_EQ(h.Right().GetPath(), rightBefore);
    h.term.InjectKey(ui::Key::Tab);  // the UI answers
    h.PumpNow();
    EXPECT_EQ(h.app->ActivePanel().get(), &h.Right());

    stall.Release();
    ASSERT_TRUE(h.PumpUntil([&] { return stall.Waiting() == 0; }));
    h.Pump();
    EXPECT_EQ(h.Left().GetPath(), h.dir / "sub") << "the dropped listing moved nothing";
    EXPECT_EQ(h.Right().GetPath(), rightBefore);
    EXPECT_EQ(stall.OnUIThread(), 0);
  }
}

TEST(StalledListing, TheEndOfTheProgramWaitsOnlyAShortGraceForAStuckRead) {
  AppHarness h;
  h.dir.Write("a.txt", "x");
  h.Start();
  StalledFolder stall(h.dir.Path());
  h.term.InjectKey(ui::KeyEvent::Ctrl('r'));
  h.PumpNow();
  ASSERT_TRUE(h.PumpUntil([&] { return stall.Waiting() == 1; }));
  h.term.InjectKey(ui::Key::Escape);
  h.PumpNow();

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(h.app->EndThreads(300ms)) << "a thread stuck in a read cannot be joined";
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 2s);
  EXPECT_TRUE(h.app->Application->Stopped());

  // Once the read comes back, the thread ends within the grace and is joined.
  std::thread later([&stall] {
    std::this_thread::sleep_for(100ms);
    stall.Release();
  });
  EXPECT_TRUE(h.app->EndThreads(5s));
  later.join();
}

}  // namespace
}  // namespace tolvane::testing
