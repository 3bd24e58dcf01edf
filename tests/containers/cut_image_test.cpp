// Images cut short (a download or copy that stopped part way): the item that reaches
// past the end lists marked with what is present, reads as exactly those bytes, and
// every write into the image is refused with the file unchanged until the user
// accepts that the missing part is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/sna.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "formats/tzx.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::MemItem;
using fixtures::MemSource;

using Opener = std::function<SourcePtr(const std::string&, SourcePtr)>;

template <class F>
Opener opener(F make) {
  return [make](const std::string& path, SourcePtr parent) -> SourcePtr { return make(path, std::move(parent)); };
}

// One format: a whole image, where to cut it, and the item the cut falls into.
struct CutCase {
  const char* format;
  const char* path;
  Opener open;
  Bytes whole;
  std::size_t keep;     // bytes of the image left
  std::string cutItem;    // its name
  Bytes itemData;         // the start of its data as a copy out gives it
  std::size_t present;    // bytes of it still in the image
  std::size_t wholeSize;  // bytes it has in a whole image
  bool writable;          // has any write at all (DSK has none)
};

// The offset of `needle` in `hay`; fails the test when it is not there.
std::size_t offsetOf(const Bytes& hay, const Bytes& needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  EXPECT_NE(it, hay.end());
  return static_cast<std::size_t>(it - hay.begin());
}

std::vector<CutCase> cutCases() {
  std::vector<CutCase> cases;
  {
    // GAME.C lies in sectors 18-20; the image ends 300 bytes into it.
    const Bytes trd = fixtures::MakeTRD({fixtures::CodeFile("FIRST", 2, 1), fixtures::CodeFile("GAME", 3, 50)});
    cases.push_back({"TRD", "/mem/cut.trd", opener(NewTRDDataSource), trd, 18 * 256 + 300, "GAME.C",
                     Counting(768, 50), 300, 768, true});
  }
  {
    const Bytes scl = fixtures::MakeSCL({fixtures::CodeFile("FIRST", 1, 1), fixtures::CodeFile("GAME", 3, 50)});
    cases.push_back({"SCL", "/mem/cut.scl", opener(NewSCLDataSource), scl, 9 + 2 * 14 + 256 + 300, "GAME.C",
                     Counting(768, 50), 300, 768, true});
  }
  const Bytes game = Counting(500, 9);
  {
    const Bytes tap = Concat({fixtures::TapHeaderFile(3, "first", 32768, 32768, Counting(10, 1)),
                              fixtures::TapHeaderFile(3, "game", 40000, 32768, game)});
    cases.push_back({"TAP", "/mem/cut.tap", opener(NewTAPDataSource), tap, offsetOf(tap, game) + 200,
                     "game.Bytes", game, 200, 500, true});
  }
  {
    const Bytes tzx = fixtures::TzxFile(
        1, 20,
        {fixtures::TzxStandardData(1000, fixtures::TapeData(0x00, fixtures::TapeHeader(3, "first", 10, 1, 32768))),
         fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, Counting(10, 1))),
         fixtures::TzxStandardData(1000, fixtures::TapeData(0x00, fixtures::TapeHeader(3, "game", 500, 1, 32768))),
         fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, game))});
    cases.push_back({"TZX", "/mem/cut.tzx", opener(NewTZXDataSource), tzx, offsetOf(tzx, game) + 200, "game.Bytes",
                     game, 200, 500, true});
  }
  {
    fixtures::CPMDiskWriter disk(fixtures::CPMDiskSpec{});
    const Bytes data = Counting(2000, 3);
    disk.AddFile({0, "GAME", "BIN", data});
    const Bytes dsk = disk.Image();
    // CP/M counts whole records of 128 bytes: the file is 2048 bytes long.
    cases.push_back({"DSK", "/mem/cut.dsk", opener(NewDSKDataSource), dsk,
                     offsetOf(dsk, Bytes(data.begin(), data.begin() + 64)) + 600, "GAME.BIN", data, 600, 2048, false});
  }
  {
    // Port 0x10 pages bank 0 in: banks 1, 3, 4, 6 and 7 follow the RAM dump.
    const Bytes sna = fixtures::SNA128(kSNA128KSmallSize);
    cases.push_back({"SNA", "/mem/cut.sna", opener(NewSNADataSource), sna, 49183 + 2 * 16384 + 1000,
                     "RAM bank 4", fixtures::SNABankPattern(4), 1000, 16384, true});
  }
  {
    const Bytes page4 = fixtures::Z80PagePattern(4);
    const Bytes z80 =
        fixtures::Z80V23({.version = 3}, {{8, fixtures::Z80PagePattern(8), false}, {4, page4, false}});
    cases.push_back({"Z80", "/mem/cut.z80", opener(NewZ80DataSource), z80, z80.size() - 16384 + 5000, "RAM bank 2",
                     page4, 5000, 16384, true});
  }
  return cases;
}

struct Listed {
  std::vector<DisplayRow> rows;
  std::vector<ItemPtr> items;
};

Listed listAll(DataSource& src) {
  Listed out;
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  if (!rows) return out;
  out.rows = *rows;
  std::vector<std::string> ids;
  for (const auto& r : out.rows) ids.push_back(r.ID);
  auto items = src.GetItems(ids);
  EXPECT_TRUE(items) << items.error().message;
  if (items) out.items = *items;
  return out;
}

ItemPtr named(const Listed& l, const std::string& name) {
  for (const auto& item : l.items) {
    if (item->String() == name) return item;
  }
  ADD_FAILURE() << "no item " << name;
  return nullptr;
}

// Every kind of write the source offers, aimed at its first item.
std::vector<std::pair<std::string, Status>> tryWrites(DataSource& src, const Listed& l) {
  std::vector<std::pair<std::string, Status>> out;
  const ItemPtr& first = l.items.front();
  auto bytes = ReadItemBytes(*first, 1 << 20);
  EXPECT_TRUE(bytes);
  if (bytes) out.emplace_back("edit", first->Write(*bytes));
  if (src.GetType() == "sna" || src.GetType() == "z80") return out;
  out.emplace_back("delete", src.DeleteItems({first->ID()}));
  ItemMetadata md;
  md.FS = FSMetadata{300, false, "new", ".bin"};
  out.emplace_back("import", src.ImportItem(MemItem("new.bin", Bytes(300, 0x5A), md)));
  if (auto* zx = dynamic_cast<ZXRenamer*>(&src)) {
    out.emplace_back("rename", zx->RenameZX(first->ID(), {'N', 'E', 'W', ' ', ' ', ' ', ' ', ' '}, 'C'));
  }
  if (auto* str = dynamic_cast<StringRenamer*>(&src)) out.emplace_back("rename", str->RenameItem(first->ID(), "new"));
  return out;
}

TEST(CutImage, ListsTheCutItemMarkedReadsWhatIsPresentAndRefusesWrites) {
  for (const CutCase& c : cutCases()) {
    SCOPED_TRACE(c.format);
    ASSERT_LT(c.keep, c.whole.size());
    fixtures::MemImage<DataSource> m(c.path, Bytes(c.whole.begin(), c.whole.begin() + c.keep), c.open);
    DataSource& src = *m.source;
    const Listed l = listAll(src);
    ASSERT_FALSE(l.items.empty());

    const ItemPtr cut = named(l, c.cutItem);
    ASSERT_TRUE(cut);
    const auto md = cut->GetMetadata();
    ASSERT_TRUE(md.Cut);
    EXPECT_EQ(md.Cut->Present, c.present);
    EXPECT_EQ(md.Cut->Whole, c.wholeSize);
    EXPECT_EQ(CutShortNote(cut->String(), *md.Cut),
              fmt::format("{} is cut short: {} of {} bytes present", c.cutItem, c.present, c.wholeSize));
    // A copy out gets the bytes that are there, not zeros in their place.
    const Bytes present(c.itemData.begin(), c.itemData.begin() + static_cast<std::ptrdiff_t>(c.present));
    ASSERT_TRUE(md.ZX);
    EXPECT_EQ(md.ZX->Data, present);
    // A TZX block reads as its own bytes; its tape file is the ZX part.
    if (c.format != std::string("TZX")) {
      auto bytes = ReadItemBytes(*cut, 1 << 20);
      ASSERT_TRUE(bytes) << bytes.error().message;
      EXPECT_EQ(*bytes, present);
    }

    // The cut item shows in red, a whole one as usual; the status line says so.
    for (std::size_t i = 0; i < l.rows.size(); ++i) {
      const bool isCut = l.items[i]->GetMetadata().Cut.has_value();
      EXPECT_EQ(l.rows[i].CustomColor == colors::Red, isCut) << l.rows[i].Name;
    }
    EXPECT_NE(src.GetStatusLine(0).find("Cut short"), std::string::npos) << src.GetStatusLine(0);

    auto* guard = dynamic_cast<CutShortImage*>(&src);
    ASSERT_NE(guard, nullptr);
    const std::string path = c.path;
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(guard->UnacceptedCut(), name);
    if (!c.writable) continue;
    const Bytes before = m.Image();
    for (const auto& [what, st] : tryWrites(src, l)) {
      ASSERT_FALSE(st) << what;
      EXPECT_EQ(st.error().message, name + " is cut short; nothing was written") << what;
    }
    EXPECT_EQ(m.Image(), before);
    EXPECT_EQ(m.parent->Writes, 0);
  }
}

TEST(CutImage, AfterTheLossIsAcceptedAWriteGoesThroughAndLeavesAWholeImage) {
  for (const CutCase& c : cutCases()) {
    if (!c.writable) continue;
    SCOPED_TRACE(c.format);
    fixtures::MemImage<DataSource> m(c.path, Bytes(c.whole.begin(), c.whole.begin() + c.keep), c.open);
    DataSource& src = *m.source;
    const Listed l = listAll(src);
    ASSERT_FALSE(l.items.empty());
    auto* guard = dynamic_cast<CutShortImage*>(&src);
    ASSERT_NE(guard, nullptr);
    guard->AcceptLoss();
    EXPECT_EQ(guard->UnacceptedCut(), "");

    if (c.format == std::string("SNA") || c.format == std::string("Z80")) {
      // Snapshots only take edits: the first region, whole, is written back.
      auto bytes = ReadItemBytes(*l.items.front(), 1 << 20);
      ASSERT_TRUE(bytes);
      Bytes edited = *bytes;
      edited[0] ^= 0xFF;
      ASSERT_TRUE(l.items.front()->Write(edited));
      auto back = m.source->GetItem(l.items.front()->ID());
      ASSERT_TRUE(back);
      EXPECT_EQ(*ReadItemBytes(**back, 1 << 20), edited);
      // An SNA is written whole, what was missing as zeros; a Z80 keeps its cut last block.
      if (c.format == std::string("SNA")) {
        EXPECT_EQ(m.Image().size(), c.whole.size());
      }
      continue;
    }
    // Deleting every cut item leaves a whole image holding the rest.
    std::vector<std::string> cutIDs;
    for (const auto& item : l.items) {
      if (item->GetMetadata().Cut) cutIDs.push_back(item->ID());
    }
    ASSERT_TRUE(src.DeleteItems(cutIDs));
    auto fresh = c.open(c.path, m.parent);
    const Listed after = listAll(*fresh);
    EXPECT_EQ(after.items.size() + cutIDs.size(), l.items.size());
    EXPECT_EQ(dynamic_cast<CutShortImage*>(fresh.get())->UnacceptedCut(), "");
    EXPECT_EQ(fresh->GetStatusLine(0).find("Cut short"), std::string::npos) << fresh->GetStatusLine(0);
  }
}

// Images that end inside a part no item shows: every item is whole, but the image is
// still cut short, and writes into it are refused the same way.
TEST(CutImage, AnImageCutWhereNoItemShowsItIsStillCut) {
  const Bytes tap = fixtures::TapHeaderFile(3, "first", 32768, 32768, Counting(10, 1));
  const Bytes scl = fixtures::MakeSCL({fixtures::CodeFile("FIRST", 1, 1)});
  const Bytes tzx = fixtures::TzxFile(1, 20, {fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, Counting(10, 1)))});
  struct Case {
    const char* what;
    const char* path;
    Opener open;
    Bytes image;
    std::size_t items;
  } cases[] = {
      {"TAP: one byte of the next length word", "/mem/t.tap", opener(NewTAPDataSource), Concat({tap, {0x13}}), 1},
      {"TAP: a length word and nothing more", "/mem/t.tap", opener(NewTAPDataSource), Concat({tap, {0x13, 0x00}}), 1},
      {"TAP: only the checksum of the last block missing", "/mem/t.tap", opener(NewTAPDataSource),
       Bytes(tap.begin(), tap.end() - 1), 1},
      {"SCL: only the checksum missing", "/mem/t.scl", opener(NewSCLDataSource), Bytes(scl.begin(), scl.end() - 4),
       1},
      {"TZX: a block cut inside its length field", "/mem/t.tzx", opener(NewTZXDataSource),
       Concat({tzx, {0x10, 0xE8, 0x03, 0x13}}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::MemImage<DataSource> m(c.path, c.image, c.open);
    const Listed l = listAll(*m.source);
    ASSERT_EQ(l.items.size(), c.items);
    for (const auto& item : l.items) EXPECT_FALSE(item->GetMetadata().Cut);
    const std::string status = m.source->GetStatusLine(0);
    EXPECT_NE(status.find("Cut short"), std::string::npos) << status;
    ASSERT_FALSE(m.source->DeleteItems({l.items.front()->ID()}));
    EXPECT_EQ(m.Image(), c.image);
  }
}

// A TZX cut inside its last block gets new blocks after that block, never inside it.
TEST(CutImage, BlocksAddedToACutTapeStartABlockOfTheirOwn) {
  const Bytes data = Counting(300, 4);
  const Bytes whole = fixtures::TzxFile(1, 20, {fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, data))});
  fixtures::MemImage<TZXDataSource> m("/mem/t.tzx", Bytes(whole.begin(), whole.end() - 100), NewTZXDataSource);
  ASSERT_TRUE(m.source->GetDisplayRows());
  m.source->AcceptLoss();
  ItemMetadata md;
  md.FS = FSMetadata{50, false, "new", ".bin"};
  ASSERT_TRUE(m.source->ImportItem(MemItem("new.bin", Bytes(50, 0x5A), md)));
  auto blocks = ParseTZX(m.Image());
  ASSERT_TRUE(blocks) << blocks.error().message;
  ASSERT_GE(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0].FullBlockData.size(), whole.size() - 10) << "the cut block is as long as it says";
  for (const auto& b : *blocks) EXPECT_EQ(b.Missing, 0u);
  EXPECT_EQ(Bytes((*blocks)[0].FullBlockData.begin(), (*blocks)[0].FullBlockData.end() - 100),
            Bytes(whole.begin() + 10, whole.end() - 100));
}

}  // namespace
}  // namespace tolvane
