// Tape images to host directories and host files into tapes: raw blocks only, duplicate
// names of one batch numbered instead of overwriting each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panel.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "ops/copy_plan.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::PathExists;
using fixtures::ReadFileBytes;
using fixtures::TapBlock;
using fixtures::TapHeaderFile;

// A header file CODE and two blocks without header, which all share one host name.
Bytes ThreeBlocks() {
  // Checks copies and moves between tape images and host directories through the app harness. Tape
  // blocks leave a TAP as raw files, with no format choice offered, and blocks of one batch that
  // share a host name get numbered names. A move deletes only the moved blocks, host files enter a
  // TAP as tape data, and the TZX blocks a TAP cannot keep are reported. ThreeBlocks builds the
  // shared tape, and Items reads a panel's rows back as items, so tests can mark rows by ID and
  // compare names and data.
  return Concat({TapHeaderFile(3, "CODE", 32768, 0, Counting(100, 1)), TapBlock(0xFF, Counting(20, 50)),
                 TapBlock(0xFF, Counting(30, 90))});
}

// Asks the panel's source for its display rows, then for the items with those IDs, so the result
// follows row order. A failed call is recorded and yields an empty vector.
std::vector<ItemPtr> Items(Panel& p) {
  auto rows = p.GetSource()->GetDisplayRows();
  EXPECT_TRUE(rows);
  std::vector<std::string> ids;
  for (const auto& r : *rows) ids.push_back(r.ID);
  auto items = p.GetSource()->GetItems(ids);
  EXPECT_TRUE(items);
  return items ? *items : std::vector<ItemPtr>{};
}

TEST(ExportFromTAP, NoChoiceIsOfferedAndBlocksAreWrittenRawUnderTheirNames) {
  AppHarness h;
  h.dir.Write("game.tap", ThreeBlocks());
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "game.tap");
  auto items = Items(h.Left());
  ASSERT_EQ(items.size(), 3u);
  // code is the name of the header file. raw is the name the two headerless blocks share, and that
  // shared name is the clash the batch must resolve.
  const std::string code = items[0]->String();
  const std::string raw = items[1]->String();
  ASSERT_EQ(items[2]->String(), raw) << "blocks without header share a name";

  Mark(h, {items[0]->ID(), items[1]->ID(), items[2]->ID()});
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy 3 items to " + out + "?")) << h.Screen();
  // Tape sources offer no Hobeta or raw option, unlike TRD sources.
  EXPECT_FALSE(h.Shows("Hobeta"));
  EXPECT_FALSE(h.Shows("Binary (Raw)"));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));

  // Each host file must hold only its block's payload: Counting(100, 1) for CODE, and Counting(20,
  // 50) for the first headerless block.
  EXPECT_EQ(ReadFileBytes(out + "/" + code), Counting(100, 1));
  EXPECT_EQ(ReadFileBytes(out + "/" + raw), Counting(20, 50));
  // The second block keeps its own file beside the first one.
  const std::string second = NumberedName(raw, 2);
  EXPECT_EQ(ReadFileBytes(out + "/" + second), Counting(30, 90));
  // The renamed block is reported in the summary rather than silently overwriting the first one.
  EXPECT_TRUE(h.Shows("Saved under other names:")) << h.Screen();
  EXPECT_TRUE(h.Shows(raw + ": saved as " + second));
}

// raw and its number-2 name both already exist in out. The question covers only raw, and the
// second block moves on to number 3 instead of overwriting number 2.
TEST(ExportFromTAP, ANumberedNameSkipsFilesThatExistAndOnlyTheRealNameIsAskedAbout) {
  AppHarness h;
  h.dir.Write("game.tap", ThreeBlocks());
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 0, h.dir / "game.tap");
  auto items = Items(h.Left());
  const std::string raw = items[1]->String();
  h.dir.Write("out/" + raw, "old first");
  h.dir.Write("out/" + NumberedName(raw, 2), "old second");
  Enter(h, 1, out);
  Activate(h, 0);

  Mark(h, {items[1]->ID(), items[2]->ID()});
  h.Key(ui::FKey(5));
  Yes(h);
  // The question wraps in the dialog; it names the one file, not the numbered one.
  ASSERT_TRUE(h.Shows("File " + raw + " already exists in destination.")) << h.Screen();
  EXPECT_TRUE(h.Shows("Overwrite?"));
  EXPECT_FALSE(h.Shows("The following"));
  // Yes overwrites raw with the first block's payload.
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(ReadFileBytes(out + "/" + raw), Counting(20, 50));
  Bytes kept = ReadFileBytes(out + "/" + NumberedName(raw, 2));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old second");
  // Number 2 is taken, so the second block lands under number 3.
  EXPECT_EQ(ReadFileBytes(out + "/" + NumberedName(raw, 3)), Counting(30, 90));
}

// Blocks 0 and 2 are moved. Only the middle block, holding Counting(20, 50), may remain on the
// tape, and both moved blocks must exist in out.
TEST(MoveOutOfTAP, BlocksLeaveTheTapeFromTheLastOneUp) {
  AppHarness h;
  h.dir.Write("game.tap", ThreeBlocks());
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "game.tap");
  auto items = Items(h.Left());
  Mark(h, {items[0]->ID(), items[2]->ID()});
  h.Key(ui::FKey(6));
  ASSERT_TRUE(h.Shows("Move 2 items to " + out + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  auto left = Items(h.Left());
  ASSERT_EQ(left.size(), 1u);
  // ZX metadata is optional, so it is checked before its Data is read.
  ASSERT_TRUE(left[0]->GetMetadata().ZX);
  EXPECT_EQ(left[0]->GetMetadata().ZX->Data, Counting(20, 50));
  EXPECT_TRUE(PathExists(out + "/" + items[0]->String()));
  EXPECT_TRUE(PathExists(out + "/" + items[2]->String()));
}

// The tape starts empty. After the copy, some row of the right panel must carry exactly prog.bin's
// 40 bytes.
TEST(CopyIntoTAP, HostFilesArriveAsTapeFiles) {
  AppHarness h;
  h.dir.Write("tape.tap", Bytes{});
  h.dir.Write("sub/prog.bin", Counting(40, 7));
  h.Start();
  Enter(h, 0, h.dir / "sub");
  Enter(h, 1, h.dir / "tape.tap");
  Activate(h, 0);
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "sub/prog.bin"));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy prog.bin to " + (h.dir / "tape.tap") + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  auto items = Items(h.Right());
  ASSERT_FALSE(items.empty());
  bool found = false;
  // Searches every row, because the check is on data, not on a row position.
  for (const auto& it : items) {
    auto md = it->GetMetadata();
    if (md.ZX && md.ZX->Data == Counting(40, 7)) found = true;
  }
  EXPECT_TRUE(found);
}

// Every row of a TZX copied into a TAP: the blocks that hold no data stay behind and the
// turbo block loses its timings, and the summary says both.
TEST(CopyFromTZX, TheSummarySaysWhatATAPCannotKeep) {
  // Of the four blocks, the summary counts two as holding no data. The standard and turbo data
  // blocks both end up in the TAP.
  AppHarness h;
  h.dir.Write("g.tzx", fixtures::TzxFile(1, 20,
                                         {fixtures::TzxBlock(0x30, Bytes{4, 'D', 'e', 'm', 'o'}),
                                          fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, Counting(5))),
                                          fixtures::TzxTurboData(0, fixtures::TapeData(0xFF, Counting(9))),
                                          fixtures::TzxBlock(0x20, Bytes{0xE8, 0x03})}));
  h.dir.Write("t.tap", Bytes{});
  h.Start();
  Enter(h, 0, h.dir / "g.tzx");
  Enter(h, 1, h.dir / "t.tap");
  Activate(h, 0);
  h.Key(ui::KeyEvent::Char(U'*'));
  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_TRUE(h.Shows("2 blocks that hold no data were left out")) << h.Screen();
  // The box wraps this line at its width.
  EXPECT_TRUE(h.Shows("1 turbo or pure data block was written with standard")) << h.Screen();
  // The TAP holds just the two data blocks in order, each as a plain TAP block with flag 0xFF and
  // its payload.
  EXPECT_EQ(ReadFileBytes(h.dir / "t.tap"), Concat({TapBlock(0xFF, Counting(5)), TapBlock(0xFF, Counting(9))}));
}

}  // namespace
}  // namespace tolvane::testing
