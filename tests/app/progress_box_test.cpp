// The progress box: its figures at 80x24, the time-left guess, the redraw throttle, and
// the summary of a stopped copy.
#include "app/progress_box.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "app/copy_dialogs.hpp"
#include "app_harness.hpp"
#include "ui/canvas.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

int count(const std::string& row, std::string_view glyph) {
  int n = 0;
  for (auto pos = row.find(glyph); pos != std::string::npos; pos = row.find(glyph, pos + glyph.size())) ++n;
  return n;
}

TEST(ProgressBox, TimeLeftAppearsOnlyOnceTheGuessMeansSomething) {
  struct Case {
    milliseconds elapsed;
    double fraction;
    std::optional<milliseconds> left;
  };
  const std::vector<Case> cases = {
      {500ms, 0.5, std::nullopt},     // too early
      {5000ms, 0.005, std::nullopt},  // too little done
      {2000ms, 0.5, 2000ms},         {10000ms, 0.25, 30000ms}, {3000ms, 1.0, std::nullopt},  // finished
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EstimateLeft(c.elapsed, c.fraction), c.left) << c.elapsed.count() << " ms, " << c.fraction;
  }
  EXPECT_EQ(FormatDuration(5400ms), "0:05");
  EXPECT_EQ(FormatDuration(62s), "1:02");
  EXPECT_EQ(FormatDuration(3723s), "1:02:03");
}

// Drawn where the app puts it at 80x24: every figure inside the frame, a long name cut
// at the frame, the bar filled by the share of bytes, the time left only when known.
TEST(ProgressBox, ShowsBarCountsNameAndTimesInsideItsFrame) {
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  int ticks = 0;
  ProgressBox box(
      "Copying files", nullptr, [&] { ++ticks; }, [&] { return now; });
  const int x = (80 - ProgressBox::kWidth) / 2;
  const int y = (24 - ProgressBox::kHeight) / 2;
  box.SetRect({x, y, ProgressBox::kWidth, ProgressBox::kHeight});
  ProgressView v;
  v.totalItems = 200;
  v.doneItems = 50;
  v.totalBytes = 4u << 20;
  v.doneBytes = 1u << 20;
  v.name = "a_name_long_enough_to_run_past_the_right_edge_of_the_progress_box.bin";
  now += 3000ms;  // since the box opened
  for (bool known : {false, true}) {
    SCOPED_TRACE(known);
    v.left = known ? std::optional<milliseconds>(9000ms) : std::nullopt;
    box.Show(v);
    ui::Canvas canvas(80, 24);
    box.Draw(canvas);
    auto row = [&](int i) { return canvas.RowText(y + i); };
    EXPECT_NE(row(0).find(" Progress "), std::string::npos) << row(0);
    EXPECT_NE(row(1).find("Copying files"), std::string::npos);
    EXPECT_NE(row(2).find("a_name_long_enough"), std::string::npos);
    EXPECT_EQ(count(row(2), "│"), 2) << "the name runs over the frame: " << row(2);
    // 25% of a 55-cell bar.
    EXPECT_EQ(count(row(3), "█"), 13) << row(3);
    EXPECT_EQ(count(row(3), "░"), 42) << row(3);
    EXPECT_NE(row(3).find("25%"), std::string::npos);
    EXPECT_NE(row(4).find("50 of 200 files"), std::string::npos) << row(4);
    EXPECT_NE(row(4).find("1.0Mb of 4.0Mb"), std::string::npos) << row(4);
    EXPECT_NE(row(5).find("Elapsed 0:03"), std::string::npos) << row(5);
    EXPECT_EQ(row(5).find("Left 0:09") != std::string::npos, known) << row(5);
    EXPECT_NE(row(7).find("[ Abort ]"), std::string::npos) << row(7);
    for (int i = 0; i < ProgressBox::kHeight; ++i) {
      const std::string r = row(i);
      EXPECT_EQ(r.substr(0, static_cast<std::size_t>(x)), std::string(static_cast<std::size_t>(x), ' '))
          << "drawn left of the box on row " << i;
    }
  }
  // A long item sends nothing: the clock still goes on, the figures come from the
  // source at each draw, and every draw asks for the next one.
  EXPECT_EQ(ticks, 2);
  now += 2500ms;
  v.name = "next.bin";
  box.SetSource([&] { return v; });
  ui::Canvas canvas(80, 24);
  box.Draw(canvas);
  EXPECT_NE(canvas.RowText(y + 5).find("Elapsed 0:05"), std::string::npos) << canvas.RowText(y + 5);
  EXPECT_NE(canvas.RowText(y + 2).find("next.bin"), std::string::npos) << canvas.RowText(y + 2);
  EXPECT_EQ(ticks, 3);
}

// A fake clock: the sink publishes when the batch starts, then at most once per 50 ms,
// always with the latest figures, however many items go by in between.
TEST(ThrottledProgress, PublishesAtMostEveryFiftyMilliseconds) {
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  std::vector<ProgressView> seen;
  bool stop = false;
  ThrottledProgress sink([&](const ProgressView& v) { seen.push_back(v); }, [&] { return stop; },
                         [&] { return now; });
  sink.started(1000, 1000000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].totalItems, 1000u);
  for (std::size_t i = 1; i <= 500; ++i) {
    sink.item(fmt::format("f{}", i), 1000);
    sink.advanced(i, i * 1000);
    now += 49us;  // 500 items in under 25 ms
  }
  EXPECT_EQ(seen.size(), 1u);
  // What was not published is still there to read.
  EXPECT_EQ(sink.Latest().doneItems, 500u);
  EXPECT_EQ(sink.Latest().name, "f500");
  now += 26ms;  // 50 ms after the start
  sink.item("f501", 1000);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].doneItems, 500u);
  EXPECT_EQ(seen[1].name, "f501");
  EXPECT_EQ(seen[1].elapsed, 50ms);
  EXPECT_FALSE(seen[1].left);  // too early to guess

  // Ten seconds later, half done: every 50 ms at most, with a guess of the time left.
  now += 9950ms;
  sink.advanced(500, 500000);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].left, std::optional<milliseconds>(10000ms));
  sink.advanced(501, 501000);
  EXPECT_EQ(seen.size(), 3u);

  EXPECT_FALSE(sink.cancelled());
  stop = true;
  EXPECT_TRUE(sink.cancelled());
}

// Through the real box at 80x24: what a task reports reaches the screen.
TEST(ProgressBox, TheRunnerShowsWhatTheTaskReports) {
  AppHarness h;
  h.term.Resize(80, 24);
  h.Start();
  std::atomic<bool> release{false};
  h.app->RunBatchTask("Copying files", [&](ProgressSink& sink) {
    sink.started(200, 3u << 20);
    while (!release) {
      sink.item("loader.bin", 1000);
      sink.advanced(50, 768u << 10);
      std::this_thread::sleep_for(1ms);
    }
  });
  ASSERT_TRUE(h.PumpUntil([&] {
    h.Pump();
    return h.Shows("50 of 200 files");
  })) << h.Screen();
  EXPECT_TRUE(h.Shows("loader.bin"));
  EXPECT_TRUE(h.Shows("768.0Kb of 3.0Mb"));
  EXPECT_TRUE(h.Shows("25%"));
  release = true;
  ASSERT_TRUE(h.PumpUntil([&] { return h.PageCount() == 1; }));
}

TEST(ProgressBox, AStoppedCopySaysHowFarItGot) {
  AppHarness h;
  h.Start();
  CopyOutcome outcome;
  outcome.stopped = true;
  outcome.done = 3;
  outcome.total = 10;
  CompleteCopy(*h.app, h.Left(), h.Right(), false, outcome);
  h.Pump();
  EXPECT_TRUE(h.Shows("Stopped after 3 of 10")) << h.Screen();
}

}  // namespace
}  // namespace tolvane::testing
