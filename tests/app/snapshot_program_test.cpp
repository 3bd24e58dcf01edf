// A snapshot's "BASIC program" in the application: F3 lists it, F5 copies it
// onto a tape as a Program with its variables and no autostart line.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "formats/tap.hpp"
#include "transfer_test_helpers.hpp"
#include "viewer_support.hpp"

namespace tolvane::testing {
namespace {

// 10 PRINT "hi", then the number variable a.
const Bytes kProgram = PrintHiProgram();
const Bytes kVars = {0x61, 0x00, 0x00, 0x05, 0x00, 0x00};

Bytes GameSNA() {
  Bytes sna = fixtures::SNA48();
  const Bytes ram = fixtures::RAMWithBasic(kProgram, kVars);
  std::copy(ram.begin(), ram.end(), sna.begin() + 27);
  return sna;
}

TEST(SnapshotProgramApp, ListsAsBasicAndCopiesOntoATapeAsAProgram) {
  AppHarness h;
  h.dir.Write("game.sna", GameSNA());
  h.dir.Write("out.tap", fixtures::TapHeaderFile(3, "first", 32768, 0, Bytes{1, 2, 3}));
  h.Start();
  Enter(h, 1, h.dir / "out.tap");
  Enter(h, 0, h.dir / "game.sna");
  ASSERT_EQ(h.Active().GetType(), "sna");
  ASSERT_TRUE(h.Active().SelectByID("basic_program")) << h.Screen();
  EXPECT_TRUE(h.Shows("BASIC program"));

  h.Key(ui::FKey(3));
  TextViewer* v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Basic);
  EXPECT_EQ(v->TextArea()->GetText(), "10 PRINT \"hi\"\n");
  h.Key(ui::Key::Escape);

  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  auto tape = ParseTAP(fixtures::ReadFileBytes(h.dir / "out.tap"));
  ASSERT_TRUE(tape);
  ASSERT_EQ(tape->size(), 2u);
  const TAPEntry& e = tape->back();
  EXPECT_EQ(e.FileType, kTapeProgram);
  EXPECT_EQ(std::string(e.FileName.begin(), e.FileName.end()), "game      ");
  EXPECT_EQ(e.AutostartLine, 0x8000);
  EXPECT_EQ(e.Start, kProgram.size()) << "the program's own length, without its variables";
  Bytes both = kProgram;
  both.insert(both.end(), kVars.begin(), kVars.end());
  EXPECT_EQ(e.Data, both);
}

}  // namespace
}  // namespace tolvane::testing
