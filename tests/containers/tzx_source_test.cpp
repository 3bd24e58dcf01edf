// TZX source: block rows, status line, in-place block edits, delete with version, imports, factory.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "sources/extension_registry.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "tape/tzx_item.hpp"
#include "tape_test_items.hpp"

namespace tolvane {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::MemSource;
using fixtures::TapeData;
using fixtures::TapeHeader;
using fixtures::TzxBlock;
using fixtures::TzxFile;
using fixtures::TzxStandardData;
using testitems::hostFile;
using testitems::trdosFile;

constexpr const char* kTape = "/mem/game.tzx";

const Bytes kHeader =
    TzxStandardData(1000, TapeData(0x00, TapeHeader(kTapeBytes, "hello", 6912, 16384, 32768)));
const Bytes kScreen = TzxStandardData(2000, TapeData(0xFF, Counting(6912)));
const Bytes kPause = TzxBlock(0x20, Bytes{0x01, 0x41});  // 16641 ms

struct Fixture : fixtures::MemImage<TZXDataSource> {
  explicit Fixture(Bytes tape) : MemImage(kTape, std::move(tape), NewTZXDataSource) {}
  std::vector<DisplayRow> rows() {
    auto r = source->GetDisplayRows();
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : std::vector<DisplayRow>{};
  }
  std::shared_ptr<TZXItem> item(std::size_t row) {
    auto it = source->GetItem(rows().at(row).ID);
    EXPECT_TRUE(it) << it.error().message;
    return std::dynamic_pointer_cast<TZXItem>(*it);
  }
};

TEST(TZXSource, RowsAndStatusLine) {
  Fixture f(TzxFile(1, 20, {kHeader, kScreen}));
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 2u);
  // Position, block ID, offset, size and a hash of the bytes: one block, never its successor.
  EXPECT_TRUE(rows[0].ID.starts_with("0_10_10_24_")) << rows[0].ID;
  EXPECT_TRUE(rows[1].ID.starts_with("1_10_34_6919_")) << rows[1].ID;
  EXPECT_EQ(rows[0].Name, "Standard Data (ID 16)");
  ASSERT_EQ(rows[0].Cells.size(), 2u);
  EXPECT_EQ(rows[0].Cells[0].Text, "24");
  EXPECT_EQ(rows[0].Cells[0].Align, Align::Right);
  EXPECT_EQ(rows[0].Cells[1].Text, "Header: hello     ");
  EXPECT_EQ(rows[1].Cells[0].Text, "6919");
  EXPECT_EQ(f.source->GetStatusLine(0), "TZX v1.20 | Blocks: 2 | Time: 00:30");
  EXPECT_EQ(f.source->GetStatusLine(1), "TZX v1.20 | Blocks: 2 | Time: 00:30 | Selected: 1");
}

TEST(TZXSource, StatusTimeCountsWholeMinutes) {
  Fixture f(TzxFile(1, 5, {kHeader, kScreen, kPause, kPause}));
  ASSERT_EQ(f.rows().size(), 4u);
  // 6055 + 24050 + 2 * 16641 = 63387 ms
  EXPECT_EQ(f.source->GetStatusLine(0), "TZX v1.05 | Blocks: 4 | Time: 01:03");
  f.source->invalidate();
  EXPECT_EQ(f.source->GetStatusLine(0), "TZX v1.05 | Blocks: 0 | Time: 00:00");
}

TEST(TZXSource, ContractConstants) {
  Fixture f(TzxFile(1, 20, {}));
  EXPECT_EQ(f.source->GetType(), "tzx");
  EXPECT_EQ(f.source->GetPath(), "/mem");
  EXPECT_EQ(f.source->GetParentSource(), f.parent);
  const auto cols = f.source->GetColumns();
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].Title, "Block Type");
  EXPECT_EQ(cols[1].Title, "Length");
  EXPECT_EQ(cols[2].Title, "Details");
  EXPECT_EQ(cols[2].Width, 0);
  auto nav = f.source->NavigateInto("0_10");
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->Source, nullptr);
  EXPECT_EQ(f.source->ReadFile("x", 1 << 20).error().message,
            "ReadFile not applicable for TZX nested blocks");
  EXPECT_EQ(f.source->WriteFile("x", {}).error().message, "WriteFile not applicable for TZX nested blocks");
  EXPECT_EQ(f.source->GetItem("0_10").error().message, "item not found");
  EXPECT_EQ(NewTZXDataSource(kTape, nullptr)->GetDisplayRows().error().message, "parent panel is nil");
}

TEST(TZXSource, GetItemsKeepsOrderAndFailsOnAnyUnknownId) {
  Fixture f(TzxFile(1, 20, {kHeader, kScreen, kPause}));
  const auto r = f.rows();
  auto items = f.source->GetItems({r[2].ID, r[0].ID});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0]->String(), "Block 32 (Pause)");
  EXPECT_EQ((*items)[1]->String(), "hello.Bytes") << "a header block is named after its file";
  EXPECT_EQ(f.source->GetItems({r[0].ID, "7_20"}).error().message, "item not found");
}

TEST(TZXItem, Metadata) {
  const Bytes unnamed = TzxStandardData(0, TapeData(0x00, TapeHeader(kTapeBytes, "", 1, 0, 32768)));
  Fixture f(TzxFile(1, 20, {kHeader, kScreen, kPause, unnamed}));
  const auto hdr = f.item(0)->GetMetadata();
  ASSERT_TRUE(hdr.FS && hdr.ZX);
  EXPECT_EQ(hdr.FS->BaseName, "hello");
  EXPECT_EQ(hdr.FS->Ext, ".tap");
  EXPECT_EQ(hdr.FS->Size, 24);
  EXPECT_EQ(hdr.ZX->Data, Counting(6912));
  EXPECT_EQ(f.item(1)->GetMetadata().FS->BaseName, "BLOCK16");
  const auto pause = f.item(2)->GetMetadata();
  EXPECT_FALSE(pause.ZX);
  EXPECT_EQ(pause.FS->BaseName, "block_32");
  EXPECT_EQ(pause.FS->Ext, ".bin");
  EXPECT_EQ(f.item(3)->GetMetadata().FS->BaseName, "unnamed_16");
  EXPECT_EQ(*ReadItemBytes(*f.item(2), 64 << 20), kPause) << "a block reads as its whole bytes, ID first";

  TZXItem empty;
  EXPECT_EQ(empty.GetReader().error().message, "EOF");
  EXPECT_EQ(empty.Write(Bytes{}).error().message, "no editable data in this block");
}

TEST(TZXItem, HexEditOfTheIdByteChangesTheBlockKind) {
  Fixture f(TzxFile(1, 20, {kHeader, kPause}));
  auto pause = f.item(1);
  EXPECT_EQ(pause->Write(Bytes{0x20, 0x01}).error().message, "data size mismatch: expected 3, got 2");
  ASSERT_TRUE(pause->Write(Bytes{0x21, 0x01, 0x41}));
  EXPECT_EQ(f.source->GetStatusLine(0), "TZX v1.20 | Blocks: 0 | Time: 00:00")
      << "a write drops the loaded list";
  EXPECT_EQ(f.Image(), TzxFile(1, 20, {kHeader, TzxBlock(0x21, Bytes{0x01, 0x41})}));
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Name, "Group Start (ID 33)");
  EXPECT_EQ(rows[1].Cells[1].Text, "A");

  TZXItem copy = *f.item(1);
  copy.OnWrite = nullptr;
  EXPECT_EQ(copy.Write(copy.RawData).error().message, "item is read-only");
}

TEST(TZXItem, EditOfAFileThatShrankIsRefused) {
  Fixture f(TzxFile(1, 20, {kHeader, kPause}));
  auto pause = f.item(1);
  f.parent->Files[kTape] = TzxFile(1, 20, {kHeader});
  EXPECT_EQ(pause->Write(Bytes{0x20, 0, 0}).error().message,
            "Block 32 (Pause) has changed on disk since it was listed; nothing was written");
  EXPECT_EQ(f.Image(), TzxFile(1, 20, {kHeader}));
}

TEST(TZXSource, DeleteKeepsOrFixesTheVersion) {
  struct Case {
    const char* what;
    std::uint8_t major, minor;
    Bytes header;  // the file header expected after deleting the only block
  };
  const Case cases[] = {
      {"1.20 is kept", 1, 20, TzxFile(1, 20, {})},
      {"1.05 is kept", 1, 5, TzxFile(1, 5, {})},
      {"10.20 does not read as d.dd", 10, 20, TzxFile(1, 13, {})},
      {"1.100 does not read as d.dd", 1, 100, TzxFile(1, 13, {})},
  };
  for (const auto& c : cases) {
    Fixture f(TzxFile(c.major, c.minor, {kPause}));
    ASSERT_TRUE(f.source->DeleteItems({f.rows().at(0).ID})) << c.what;
    EXPECT_EQ(f.Image(), c.header) << c.what;
  }
}

TEST(TZXSource, DeleteKeepsOtherBlocksAndWritesNothingForAnUnknownID) {
  Fixture f(TzxFile(1, 20, {kHeader, kPause, kScreen}));
  const auto r = f.rows();
  EXPECT_EQ(f.source->DeleteItems({r[1].ID, "9_20"}).error().message,
            "9_20 has changed on disk since it was listed; nothing was written");
  EXPECT_EQ(f.parent->Writes, 0);
  ASSERT_TRUE(f.source->DeleteItems({r[1].ID}));
  EXPECT_EQ(f.Image(), TzxFile(1, 20, {kHeader, kScreen}));
}

TEST(TZXSource, ImportHostFileAppendsHeaderAndDataBlocks) {
  Fixture f(TzxFile(1, 20, {kPause}));
  ASSERT_TRUE(f.source->ImportItem(hostFile("abc", "", Bytes{1, 2, 3})));
  const Bytes expectHeader =
      Concat({{0x10, 0xE8, 0x03, 19, 0x00}, TapeData(0x00, TapeHeader(3, "abc", 3, 0, 32768))});
  const Bytes expectData = {0x10, 0xE8, 0x03, 5, 0x00, 0xFF, 1, 2, 3, 0xFF ^ 1 ^ 2 ^ 3};
  EXPECT_EQ(expectHeader.size(), 24u);
  EXPECT_EQ(f.Image(), Concat({TzxFile(1, 20, {kPause}), expectHeader, expectData}));
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].Cells[1].Text, "Header: abc       ");
}

TEST(TZXSource, ImportOfATapeFileKeepsItsHeader) {
  auto parent = std::make_shared<MemSource>();
  parent->Files["t.tap"] = fixtures::TapHeaderFile(kTapeProgram, "prog", 10, 4, Counting(6));
  parent->Files["t.tzx"] = TzxFile(1, 20, {});
  auto tap = NewTAPDataSource("t.tap", parent);
  auto tzx = NewTZXDataSource("t.tzx", parent);
  const auto rows = tap->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_TRUE(tzx->ImportItem(**tap->GetItem(rows->at(0).ID)));
  EXPECT_EQ(parent->Files["t.tzx"],
            TzxFile(1, 20,
                    {TzxStandardData(1000, TapeData(0x00, TapeHeader(kTapeProgram, "prog", 6, 10, 4))),
                     TzxStandardData(1000, TapeData(0xFF, Counting(6)))}));
  auto item = std::dynamic_pointer_cast<TZXItem>(*tzx->GetItem(tzx->GetDisplayRows()->at(0).ID));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Metadata.ZX->AutostartLine, 10);
  EXPECT_EQ(item->Metadata.ZX->Start, 4);
  EXPECT_EQ(item->Metadata.ZX->Data, Counting(6));
}

TEST(TZXSource, ImportOfATRDOSProgramWritesAHeader) {
  Fixture f(TzxFile(1, 20, {}));
  Bytes data = Counting(150);
  data.insert(data.end(), {0x80, 0xAA, 10, 0});
  data.resize(256);
  ASSERT_TRUE(f.source->ImportItem(trdosFile("vars", 'B', 150, 100, data)));
  EXPECT_EQ(f.Image(), TzxFile(1, 20,
                               {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "vars", 150, 10, 100))),
                                TzxStandardData(1000, TapeData(0xFF, Counting(150)))}));
}

TEST(TZXSource, RefusedImportsWriteNothing) {
  Fixture f(TzxFile(1, 20, {}));
  EXPECT_EQ(f.source->ImportItem(hostFile("dir", "", {}, true)).error().message, kErrDirectoryNotAllowed);
  EXPECT_EQ(f.source->ImportItem(hostFile("big", ".code", Bytes(65515, 0))).error().message, kErrTooLarge);
  Fixture broken(TzxFile(0, 1, {TzxBlock(0x60, Bytes{})}));
  EXPECT_EQ(broken.source->ImportItem(hostFile("a", ".scr", Counting(3))).error().message,
            "error reading block 60 at index 0: unknown block ID 60 and major version < 1.00");
  EXPECT_EQ(f.parent->Writes + broken.parent->Writes, 0);
  f.parent->FailWrites = true;
  EXPECT_EQ(f.source->ImportItem(hostFile("a", ".scr", Counting(3))).error().message,
            "failed to save TZX: write /mem/game.tzx: no space left on device");
  EXPECT_EQ(f.Image(), TzxFile(1, 20, {}));
}

TEST(TZXSource, FactoryValidatesBeforeOpening) {
  auto registry = NewExtensionRegistry();
  registry->Register(".tzx", OpenTZX);
  const DataSourceFactory* open = registry->Get(".tzx");
  ASSERT_NE(open, nullptr);
  auto parent = std::make_shared<MemSource>();
  parent->Files["/mem/short.tzx"] = ToBytes("ZXTape!");
  parent->Files["/mem/sig.tzx"] = ToBytes("ZXTapf!\x1A\x01\x14");
  parent->Files["/mem/ok.tzx"] = TzxFile(1, 20, {kPause});
  EXPECT_EQ((*open)("/mem/short.tzx", parent).error().message, "invalid TZX image: file too small");
  EXPECT_EQ((*open)("/mem/sig.tzx", parent).error().message,
            "invalid TZX image: invalid TZX signature");
  auto src = (*open)("/mem/ok.tzx", parent);
  ASSERT_TRUE(src);
  EXPECT_EQ((*src)->GetType(), "tzx");
  EXPECT_EQ((*src)->GetDisplayRows()->size(), 1u);
}

}  // namespace
}  // namespace tolvane
