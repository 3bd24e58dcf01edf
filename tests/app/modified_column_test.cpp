// The Modified column of host and ZIP panels: shown on wide panels, sortable by its header.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <ctime>
#include <filesystem>

#include "app_harness.hpp"
#include "helpers/format.hpp"
#include "containers/zip_test_support.hpp"

namespace tolvane::testing {
namespace {

// Index 0 of the array is the access time and index 1 the modification time; both are set to whole
// seconds. A flags value of 0 follows symlinks, and a failure aborts the calling test with the
// path.
void setMTime(const std::string& path, std::time_t t) {
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// 2021-03-04 and 2019-01-02, noon local time, so no time zone moves them across a day.
std::time_t localNoon(int year, int month, int day) {
  // Zero-initialised so that seconds and the other fields are 0. Year and month are offset:
  // localNoon(2019, 1, 2) gives tm_year 119 and tm_mon 0. tm_isdst -1 lets mktime pick daylight
  // saving. Minute 34 makes "12:34" recognisable in the formatted text.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The name order (mid, new, old) differs from the time order (old, mid, new), so each header click
// visibly moves rows.
TEST(ModifiedColumn, ShowsOnWidePanelsAndSortsByItsHeader) {
  AppHarness h;
  h.dir.Write("old.txt", "x");
  h.dir.Write("new.txt", "x");
  h.dir.Write("mid.txt", "x");
  setMTime(h.dir / "old.txt", localNoon(2019, 1, 2));
  setMTime(h.dir / "mid.txt", localNoon(2020, 6, 7));
  setMTime(h.dir / "new.txt", localNoon(2021, 3, 4));
  h.Start();  // 120 columns: each panel is 60 wide
  const int header = h.LeftRowOf("Modified");
  ASSERT_GE(header, 0) << h.Screen();
  // The expected cell text comes from the same formatter the panel uses, so the check does not
  // depend on the locale's date layout.
  const std::string oldText = FormatModified(localNoon(2019, 1, 2));
  EXPECT_NE(oldText.find("12:34"), std::string::npos) << oldText;
  const int oldRow = h.LeftRowOf(" old.txt");
  ASSERT_GE(oldRow, 0);
  EXPECT_NE(h.term.RowText(oldRow).find(oldText), std::string::npos) << h.term.RowText(oldRow);

  // By name: mid, new, old. A click on "Modified" sorts oldest first, a second newest first.
  EXPECT_LT(h.LeftRowOf(" mid.txt"), h.LeftRowOf(" new.txt"));
  // One column past the start of "Modified" lands inside the header label.
  h.Click(h.ColumnOf(header, "Modified") + 1, header);
  EXPECT_LT(h.LeftRowOf(" old.txt"), h.LeftRowOf(" mid.txt"));
  EXPECT_LT(h.LeftRowOf(" mid.txt"), h.LeftRowOf(" new.txt"));
  EXPECT_NE(h.term.RowText(header).find("Modified ▲"), std::string::npos);
  h.Click(h.ColumnOf(header, "Modified") + 1, header);
  EXPECT_LT(h.LeftRowOf(" new.txt"), h.LeftRowOf(" mid.txt"));
  EXPECT_LT(h.LeftRowOf(" mid.txt"), h.LeftRowOf(" old.txt"));
}

TEST(ModifiedColumn, ZIPEntriesShowTheirTimesAndSortByThem) {
  AppHarness h;
  // The entries are written into the archive with the later one first.
  ziptest::EntryLayout lateEntry("late.txt", ziptest::B("x")), earlyEntry("early.txt", ziptest::B("y"));
  lateEntry.mtime = localNoon(2022, 5, 6);
  earlyEntry.mtime = localNoon(2018, 2, 3);
  ziptest::BuildZip(h.dir / "a.zip", {lateEntry, earlyEntry});
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "a.zip"));
  h.Key(ui::Key::Enter);
  ASSERT_EQ(h.Left().GetType(), "zip");
  const int header = h.LeftRowOf("Modified");
  ASSERT_GE(header, 0) << h.Screen();
  const int early = h.LeftRowOf(" early.txt");
  EXPECT_NE(h.term.RowText(early).find(FormatModified(localNoon(2018, 2, 3))), std::string::npos)
      << h.term.RowText(early);
  // The first click sorts oldest first; the second reverses the order.
  h.Click(h.ColumnOf(header, "Modified") + 1, header);
  h.Click(h.ColumnOf(header, "Modified") + 1, header);  // newest first
  EXPECT_LT(h.LeftRowOf(" late.txt"), h.LeftRowOf(" early.txt"));
}

TEST(ModifiedColumn, NarrowPanelsLeaveItOut) {
  AppHarness h;
  h.dir.Write("a.txt", "x");
  h.Start();
  ASSERT_GE(h.RowOf("Modified"), 0) << h.Screen();
  // At 80 columns each panel is 40 wide, and Pump redraws at the new size. Length stays while
  // Modified drops out.
  h.term.Resize(80, 24);  // 40 columns per panel
  h.Pump();
  EXPECT_EQ(h.RowOf("Modified"), -1) << h.Screen();
  EXPECT_GE(h.RowOf("Length"), 0);
}

}  // namespace
}  // namespace tolvane::testing
