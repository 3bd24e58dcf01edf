// The questions of a copy at 80x24: overwrite per file, room in an image, shortened names.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/copy_dialogs.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/trd.hpp"
#include "transfer_test_helpers.hpp"
#include "ui/utf8.hpp"

namespace tolvane::testing {
namespace {

using fixtures::ReadFileBytes;

// Drives the app harness through copies on an 80 by 24 terminal and checks the questions a copy
// raises on screen. The first is the overwrite dialog, which lists existing destination files and
// decides them one at a time. The second is the room question, raised when a TR-DOS image can take
// fewer files than are marked. The third is the summary of names shortened on the way into an
// image. Helpers read files back as text or as the names in a TRD catalogue, press a button by
// moving right from the focused one, and check that labels share a screen row. Because each test
// acts through keys only, the order of key presses is the order of the answers given.
std::string Text(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// Parses the image again on each call. A failed parse is recorded as a test failure and yields an
// empty list, so later size or content checks fail rather than reading a missing value.
std::vector<std::string> DiskNames(const std::string& path) {
  std::vector<std::string> out;
  auto img = ParseTRD(ReadFileBytes(path));
  EXPECT_TRUE(img) << img.error().message;
  if (img) {
    // Names are added in catalogue order, which the comparisons against expected vectors rely on.
    for (const auto& f : img->Files) out.push_back(trdos::DisplayName(f));
  }
  return out;
}

// Presses the button that is `steps` to the right of the focused first one.
void Press(AppHarness& h, int steps) {
  // Each Right moves focus one button along, so steps counts from the first button. In the
  // overwrite dialog, 0 overwrites this file, 1 skips it and 3 skips all the rest.
  for (int i = 0; i < steps; ++i) h.Key(ui::Key::Right);
  h.Key(ui::Key::Enter);
}

// True when the first row that holds the first part holds every part: buttons side by
// side inside the dialog's frame.
bool OnOneRow(const AppHarness& h, const std::vector<std::string>& parts) {
  // The first part anchors the row: RowOf gives a negative value when the text is not shown, and
  // that counts as not on one row.
  const int row = h.RowOf(parts.front());
  if (row < 0) return false;
  const std::string text = h.term.RowText(row);
  // Only presence on the row is checked, not the order or spacing of the parts.
  for (const auto& p : parts) {
    if (text.find(p) == std::string::npos) return false;
  }
  return true;
}

// All 300 names exist in both the source and dst, so every file is a conflict. To fit 24 rows, the
// dialog must list a few names and count the rest.
TEST(OverwriteQuestion, ThreeHundredNamesFitAt80x24AndEachFileIsDecided) {
  AppHarness h;
  const std::string dst = h.dir.MkDir("dst");
  // {:03} pads to three digits, so the names run from f000 to f299 and sort numerically, which
  // makes f000 the first file asked about.
  for (int i = 0; i < 300; ++i) {
    h.dir.Write(fmt::format("f{:03}.txt", i), "new");
    h.dir.Write(fmt::format("dst/f{:03}.txt", i), "old");
  }
  h.term.Resize(80, 24);
  h.Start();
  Enter(h, 1, dst);
  Activate(h, 0);
  // '*' marks every file in the focused panel; the next line checks that all 300 were marked.
  h.Key(ui::KeyEvent::Char(U'*'));
  ASSERT_EQ(h.Left().SelectedCount(), 300);
  // F5 starts the copy and Yes answers its confirmation; after that, the overwrite dialog is
  // expected.
  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(h.Shows("The following 300 files already exist in destination:")) << h.Screen();
  // Five names are listed, f000 to f004, and 300 − 5 = 295 remain for the "and more" line.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(h.Shows(fmt::format("- f{:03}.txt", i))) << h.Screen();
  EXPECT_FALSE(h.Shows("- f005.txt"));
  EXPECT_TRUE(h.Shows("... and 295 more"));
  EXPECT_TRUE(h.Shows("Overwrite f000.txt?"));
  // All five buttons on one row of the 24, inside the box's frame.
  EXPECT_TRUE(OnOneRow(h, {"Overwrite all", "│", "Overwrite ", " Skip ", "Skip all", "Cancel", "│"}))
      << h.Screen();
  // Rows count from 0, so row 23 is the last of the 24, and the buttons must sit above it.
  EXPECT_LT(h.RowOf("Skip all"), 23);

  // Each decision takes one file off the list: after f000 is skipped, the header counts 299.
  Press(h, 1);  // Skip f000
  ASSERT_TRUE(h.Shows("The following 299 files already exist in destination:")) << h.Screen();
  EXPECT_TRUE(h.Shows("Overwrite f001.txt?"));
  Press(h, 0);  // Overwrite f001
  ASSERT_TRUE(h.Shows("Overwrite f002.txt?")) << h.Screen();
  // Skip all leaves f002 to f299 with their old contents and ends the questions, so the batch runs
  // to its end.
  Press(h, 3);  // Skip all the rest
  ASSERT_TRUE(WaitBatch(h));
  // A page count of 1 means no dialog remains over the panels.
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_EQ(Text(dst + "/f000.txt"), "old");
  EXPECT_EQ(Text(dst + "/f001.txt"), "new");
  EXPECT_EQ(Text(dst + "/f002.txt"), "old");
  EXPECT_EQ(Text(dst + "/f299.txt"), "old");
}

// With three conflicts, skipping two leaves one, and the dialog switches from the list form to the
// single-file wording.
TEST(OverwriteQuestion, SkippingAllButOneAsksAboutTheLastAlone) {
  AppHarness h;
  const std::string dst = h.dir.MkDir("dst");
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
    h.dir.Write(n, "new");
    h.dir.Write(std::string("dst/") + n, "old");
  }
  h.Start();
  Enter(h, 1, dst);
  Activate(h, 0);
  h.Key(ui::KeyEvent::Char(U'*'));
  h.Key(ui::FKey(5));
  Yes(h);
  Press(h, 1);  // Skip a
  Press(h, 1);  // Skip b
  ASSERT_TRUE(h.Shows("File c.txt already exists in destination. Overwrite?")) << h.Screen();
  h.Key(ui::Key::Escape);  // Escape cancels what is left
  EXPECT_EQ(h.PageCount(), 1);
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(Text(dst + "/" + n), "old") << n;
  // After the cancel, the three source files are still marked.
  EXPECT_EQ(h.Left().SelectedCount(), 3);
}

// The host name GAME.c maps to the TR-DOS name GAME of type C, which the image already holds, so
// the clash is found across the two formats.
TEST(OverwriteQuestion, ATRDOSFileOfTheSameNameAndTypeIsAskedAbout) {
  AppHarness h;
  h.dir.Write("GAME.c", Bytes(300, 9));
  h.dir.Write("d.trd", fixtures::MakeTRD({fixtures::CodeFile("GAME", 1), fixtures::CodeFile("KEEP", 1)}));
  h.Start();
  Enter(h, 1, h.dir / "d.trd");
  Activate(h, 0);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "GAME.c"));
  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(h.Shows("File GAME.C already exists in destination. Overwrite?")) << h.Screen();
  // The answer is Overwrite. The old GAME entry is replaced, and the new one lands after KEEP in
  // the catalogue.
  Press(h, 0);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(DiskNames(h.dir / "d.trd"), (std::vector<std::string>{"KEEP.C", "GAME.C"}));
}

// Creates `files` host files of 10 bytes each and an empty TRD in a subdirectory, opens the image
// in panel 1, marks everything in panel 0 and answers the copy confirmation, stopping at the first
// question.
struct RoomSetup {
  AppHarness h;
  std::string disk;
  void Start(int files) {
    for (int i = 0; i < files; ++i) h.dir.Write(fmt::format("f{:03}.c", i), Bytes(10, 1));
    h.dir.MkDir("img");  // out of the marked files
    // disk keeps the path that Write returns, so tests can read the image back byte for byte.
    disk = h.dir.Write("img/d.trd", fixtures::MakeTRD({}));
    h.term.Resize(80, 24);
    h.Start();
    Enter(h, 1, h.dir / "img");
    Enter(h, 1, disk);
    Activate(h, 0);
    h.Key(ui::KeyEvent::Char(U'*'));
    h.Key(ui::FKey(5));
    Yes(h);
  }
};

// The 130 one-sector files go into an empty image. A TR-DOS catalogue has 128 entries, so the
// question offers to copy 128.
TEST(RoomQuestion, ABatchTooBigForTheDiskSaysSoBeforeWriting) {
  RoomSetup s;
  s.Start(130);
  auto& h = s.h;
  ASSERT_TRUE(h.Shows("only 128 of 130 files fit on d.trd")) << h.Screen();
  EXPECT_TRUE(OnOneRow(h, {"Copy 128", "Cancel"})) << h.Screen();
  const Bytes before = ReadFileBytes(s.disk);
  // The second button is Cancel, and the image must stay byte for byte as it was.
  Press(h, 1);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(ReadFileBytes(s.disk), before);

  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(h.Shows("only 128 of 130 files fit on d.trd")) << h.Screen();
  // Accepting "Copy 128" writes the first 128 in listing order, with the type letter in upper
  // case.
  Press(h, 0);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();  // no errors after the fact
  const auto names = DiskNames(s.disk);
  ASSERT_EQ(names.size(), 128u);
  EXPECT_EQ(names.front(), "f000.C");
  EXPECT_EQ(names.back(), "f127.C");
}

TEST(ShortenedNames, TheSummaryListsThemInsideTheScreen) {
  AppHarness h;
  const std::vector<std::string> names = {
      "first_long_name.c", "second_long_name.c", "third_long_name.c",          "fourth_long_name.c",
      "fifth_long_name.c", "sixth_long_name.c",  std::string(200, 'x') + ".c", "ok.c"};
  // Seven of these names are too long for eight characters; only ok.c fits, so it never appears in
  // the summary.
  for (const auto& n : names) h.dir.Write(n, "data");
  h.dir.MkDir("img");
  h.dir.Write("img/d.trd", fixtures::MakeTRD({}));
  h.term.Resize(80, 24);
  h.Start();
  Enter(h, 1, h.dir / "img");
  Enter(h, 1, h.dir / "img/d.trd");
  Activate(h, 0);
  h.Key(ui::KeyEvent::Char(U'*'));
  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  ASSERT_TRUE(h.Shows("7 names were shortened:")) << h.Screen();
  // In the panel's listing order; the 200-character name is among the two only counted.
  EXPECT_TRUE(h.Shows("fifth_long_name.c: saved as fifth_lo.C")) << h.Screen();
  // Seven names were shortened and five are listed, so 7 − 5 = 2 are only counted.
  EXPECT_TRUE(h.Shows("... and 2 more names"));
  EXPECT_FALSE(h.Shows("ok.c: saved"));
  // A title below row 1 and an OK button above row 23 mean the summary box fits on the screen.
  EXPECT_GT(h.RowOf("7 names were shortened:"), 1);
  EXPECT_LT(h.RowOf(" OK "), 23);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1);
}

// Calls the dialog text builders directly. A single name gets the singular header, and the line
// after the header must fit in kDialogLineCells display cells.
TEST(ShortenedNames, LongLinesAreCutToTheDialog) {
  const std::string line = std::string(200, 'x') + ".c: saved as xxxxxxxx.C";
  const std::string text = ShortenedSummary({line});
  EXPECT_EQ(text.rfind("1 name was shortened:\n", 0), 0u) << text;
  EXPECT_LE(ui::DisplayWidth(text.substr(text.find('\n') + 1)), kDialogLineCells);
  // A name too long for the overwrite question is cut, and the cut is marked with U+2026, the
  // ellipsis.
  EXPECT_NE(OverwriteQuestion({line, "b"}).find("\u2026"), std::string::npos);
}

}  // namespace
}  // namespace tolvane::testing
