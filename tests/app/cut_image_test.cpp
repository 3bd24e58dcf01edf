// An image cut short in the panels: the status line says so, a copy out names what
// came out short, and every write into it is asked about first ("No" leaves the file
// as it was).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/trd.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::CodeFile;
using fixtures::MakeTRD;
using fixtures::PathExists;
using fixtures::ReadFileBytes;

// The start of "cut.trd is cut short; writing it will lose the missing part. Write anyway?"
// as the dialog shows it.
constexpr const char* kQuestion = "cut.trd is cut short; writing it";

// FIRST.C whole, GAME.C 300 of its 768 bytes: the image ends inside it.
Bytes CutTRD() {
  const Bytes whole = MakeTRD({CodeFile("FIRST", 2, 1), CodeFile("GAME", 3, 50)});
  return Bytes(whole.begin(), whole.begin() + 18 * 256 + 300);
}

std::string RowIDOf(Panel& p, const std::string& name) {
  auto rows = p.GetSource()->GetDisplayRows();
  EXPECT_TRUE(rows);
  if (rows) {
    for (const auto& r : *rows) {
      if (r.Name.starts_with(name)) return r.ID;
    }
  }
  ADD_FAILURE() << "no row " << name;
  return "";
}

// The cut image open on the left, its host folder on the right.
void StartOnCutImage(AppHarness& h) {
  h.dir.Write("cut.trd", CutTRD());
  h.Start();
  Enter(h, 0, h.dir / "cut.trd");
  ASSERT_EQ(h.Left().GetType(), "trd");
}

TEST(CutImageInPanels, AnExportSaysWhatCameOutShortAndWritesOnlyThePresentBytes) {
  AppHarness h;
  StartOnCutImage(h);
  EXPECT_TRUE(h.Shows("Cut short: GAME.C")) << h.Screen();
  ASSERT_TRUE(h.Left().SelectByID(RowIDOf(h.Left(), "GAME")));
  h.Key(ui::FKey(5));
  // Binary (raw): up to the second option, tick it, back down to "Yes".
  h.Key(ui::Key::Up);
  h.Key(ui::KeyEvent::Char(U' '));
  h.Key(ui::Key::Down);
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_TRUE(h.Shows("GAME.C is cut short: 300 of 768 bytes present")) << h.Screen();
  EXPECT_EQ(ReadFileBytes(h.dir / "GAME.C"), fixtures::Counting(300, 50));
  EXPECT_EQ(ReadFileBytes(h.dir / "cut.trd"), CutTRD()) << "a copy out writes nothing into the image";
}

TEST(CutImageInPanels, ADeleteIsAskedAboutAndNoLeavesTheImageAsItWas) {
  AppHarness h;
  StartOnCutImage(h);
  ASSERT_TRUE(h.Left().SelectByID(RowIDOf(h.Left(), "FIRST")));
  h.Key(ui::FKey(8));
  Yes(h);  // "Delete FIRST.C?"
  ASSERT_TRUE(h.Shows(kQuestion)) << h.Screen();
  Yes(h);  // Enter: "No" has the focus
  EXPECT_FALSE(h.Shows(kQuestion)) << h.Screen();
  h.Pump();
  EXPECT_EQ(ReadFileBytes(h.dir / "cut.trd"), CutTRD());

  h.Key(ui::FKey(8));
  Yes(h);
  ASSERT_TRUE(h.Shows(kQuestion)) << h.Screen();
  h.Key(ui::Key::Left);
  h.Key(ui::Key::Enter);  // "Yes"
  ASSERT_TRUE(h.PumpUntil([&] { return ReadFileBytes(h.dir / "cut.trd") != CutTRD(); }, std::chrono::seconds(30)));
  auto files = ParseTRD(ReadFileBytes(h.dir / "cut.trd"));
  ASSERT_TRUE(files) << files.error().message;
  ASSERT_EQ(files->Files.size(), 1u);
  EXPECT_EQ(files->Files[0].FileName[0], 'G');
}

TEST(CutImageInPanels, ACopyIntoTheImageIsAskedAboutBeforeAnythingIsWritten) {
  AppHarness h;
  h.dir.Write("new.bin", Bytes(100, 7));
  StartOnCutImage(h);
  Activate(h, 1);
  ASSERT_TRUE(h.Right().SelectByID(h.dir / "new.bin"));
  h.Key(ui::FKey(5));
  Yes(h);  // "Copy new.bin to ...?"
  ASSERT_TRUE(h.PumpUntil([&] { return h.Shows(kQuestion); }, std::chrono::seconds(30))) << h.Screen();
  Yes(h);  // "No"
  ASSERT_TRUE(WaitBatch(h));
  h.Pump();
  EXPECT_FALSE(h.Shows(kQuestion));
  EXPECT_EQ(ReadFileBytes(h.dir / "cut.trd"), CutTRD());
  EXPECT_TRUE(PathExists(h.dir / "new.bin"));
}

}  // namespace
}  // namespace tolvane::testing
