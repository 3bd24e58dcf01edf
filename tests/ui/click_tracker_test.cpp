// ClickTracker: clicks and double clicks from press/release timing.
#include "ui/click_tracker.hpp"

#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

using std::chrono::milliseconds;

// Builds a left-button event whose time is `ms` milliseconds after the clock's epoch, so the tests
// control the timing exactly.
MouseEvent Raw(MouseAction a, int x, int y, int ms) {
  MouseEvent e;
  e.x = x;
  e.y = y;
  e.action = a;
  e.button = MouseButton::Left;
  e.when = Clock::time_point(milliseconds(ms));
  return e;
}

// Track can return several events for one raw event (a release followed by a click), so all of
// them are collected in order.
std::vector<MouseAction> Actions(ClickTracker& t, std::initializer_list<MouseEvent> raws) {
  std::vector<MouseAction> out;
  for (const auto& r : raws) {
    for (const auto& e : t.Track(r)) out.push_back(e.action);
  }
  return out;
}

using MA = MouseAction;

TEST(ClickTracker, PressReleaseIsAClick) {
  ClickTracker t;
  // The click is added after the release it completes.
  EXPECT_EQ(Actions(t, {Raw(MA::LeftDown, 3, 4, 0), Raw(MA::LeftUp, 3, 4, 80)}),
            (std::vector<MA>{MA::LeftDown, MA::LeftUp, MA::LeftClick}));
}

// The first click is down at 0 ms and up at 50 ms on cell (3, 4); the second starts at secondAtMs
// on column secondX and is released 40 ms later.
struct PairCase {
  const char* name;
  int secondX;
  int secondAtMs;
  bool doubleClick;
};

class SecondClickTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(SecondClickTest, MakesDoubleClickOnlyWhenCloseInTimeAndPlace) {
  const auto& c = GetParam();
  // With a 500 ms window, "at_the_limit" (press at 510) must be a double click and "too_late"
  // (600) must not; of the gaps between the two clicks, only the one from the first release to the
  // second press (460 ms and 550 ms) separates them like this.
  ClickTracker t(milliseconds(500));
  Actions(t, {Raw(MA::LeftDown, 3, 4, 0), Raw(MA::LeftUp, 3, 4, 50)});
  const auto second = Actions(
      t, {Raw(MA::LeftDown, c.secondX, 4, c.secondAtMs), Raw(MA::LeftUp, c.secondX, 4, c.secondAtMs + 40)});
  // Each pair gives down, up and then one click kind, so the third action decides the case.
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[2], c.doubleClick ? MA::LeftDoubleClick : MA::LeftClick);
}

INSTANTIATE_TEST_SUITE_P(Table, SecondClickTest,
                         ::testing::Values(PairCase{"quick_same_cell", 3, 200, true},
                                           PairCase{"at_the_limit", 3, 510, true},
                                           PairCase{"too_late", 3, 600, false},
                                           PairCase{"other_cell", 4, 200, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ClickTracker, ThirdClickStartsANewPair) {
  ClickTracker t;
  const auto acts =
      Actions(t, {Raw(MA::LeftDown, 1, 1, 0), Raw(MA::LeftUp, 1, 1, 10), Raw(MA::LeftDown, 1, 1, 100),
                  Raw(MA::LeftUp, 1, 1, 110), Raw(MA::LeftDown, 1, 1, 200), Raw(MA::LeftUp, 1, 1, 210)});
  // Once a double click has been reported, the pairing starts again, so three quick clicks give
  // one double click and end with a plain click.
  EXPECT_EQ(std::count(acts.begin(), acts.end(), MA::LeftDoubleClick), 1);
  EXPECT_EQ(acts.back(), MA::LeftClick);
}

TEST(ClickTracker, DragIsNoClick) {
  ClickTracker t;
  const auto acts =
      Actions(t, {Raw(MA::LeftDown, 1, 1, 0), Raw(MA::Move, 5, 1, 10), Raw(MA::LeftUp, 5, 1, 20)});
  // A move between press and release cancels the click, while the raw events still pass through.
  EXPECT_EQ(acts, (std::vector<MA>{MA::LeftDown, MA::Move, MA::LeftUp}));
}

TEST(ClickTracker, ReleaseWithoutPressIsNoClick) {
  ClickTracker t;
  EXPECT_EQ(Actions(t, {Raw(MA::LeftUp, 1, 1, 0)}), (std::vector<MA>{MA::LeftUp}));
}

}  // namespace
}  // namespace tolvane::ui
