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

// Lives under "/mem", so GetPath in ContractConstants reports that directory rather than the
// tape's own path.
constexpr const char* kTape = "/mem/game.tzx";

// A 24-byte block: ID, 2-byte pause, 2-byte length 19, then flag, 17-byte header and checksum; the
// row IDs and sizes below count on that.
const Bytes kHeader =
    TzxStandardData(1000, TapeData(0x00, TapeHeader(kTapeBytes, "hello", 6912, 16384, 32768)));
// Flag, 6912 data bytes and checksum give a length field of 6914 and a block of 5 + 6914 = 6919
// bytes.
const Bytes kScreen = TzxStandardData(2000, TapeData(0xFF, Counting(6912)));
const Bytes kPause = TzxBlock(0x20, Bytes{0x01, 0x41});  // 16641 ms

// Holds an in-memory parent that owns the tape bytes and the TZX source opened on it; file() shows
// the bytes after a write, and rows() and item() turn a display row index into a loaded item,
// failing the test on any error.
struct Fixture {
  std::shared_ptr<MemSource> parent = std::make_shared<MemSource>();
  std::shared_ptr<TZXDataSource> src;
  explicit Fixture(Bytes tape) {
    // The tape is kept in the parent under kTape, and the source reads and writes it through the
    // parent.
    parent->Files[kTape] = std::move(tape);
    src = NewTZXDataSource(kTape, parent);
  }
  const Bytes& file() { return parent->Files[kTape]; }
  std::vector<DisplayRow> rows() {
    auto r = src->GetDisplayRows();
    EXPECT_TRUE(r) << r.error().message;
    // On error an empty list comes back, so a later rows().at() throws instead of reading past the
    // end.
    return r ? *r : std::vector<DisplayRow>{};
  }
  std::shared_ptr<TZXItem> item(std::size_t row) {
    auto it = src->GetItem(rows().at(row).ID);
    EXPECT_TRUE(it) << it.error().message;
    // Null when the item is not a TZXItem, and callers dereference it without a check.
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
  // The name gives the same block ID in decimal, 16.
  EXPECT_EQ(rows[0].Name, "Standard Data (ID 16)");
  ASSERT_EQ(rows[0].Cells.size(), 2u);
  EXPECT_EQ(rows[0].Cells[0].Text, "24");
  EXPECT_EQ(rows[0].Cells[0].Align, Align::Right);
  // The header name is padded with spaces to ten characters, as a tape header stores it.
  EXPECT_EQ(rows[0].Cells[1].Text, "Header: hello     ");
  EXPECT_EQ(rows[1].Cells[0].Text, "6919");
  // 6055 ms for the header block plus 24050 ms for the screen block is 30105 ms, shown as 00:30
  // with the leftover milliseconds dropped.
  EXPECT_EQ(f.src->GetStatusLine(0), "TZX v1.20 | Blocks: 2 | Time: 00:30");
  // A nonzero argument adds the selection count, and 0 leaves it off.
  EXPECT_EQ(f.src->GetStatusLine(1), "TZX v1.20 | Blocks: 2 | Time: 00:30 | Selected: 1");
}

TEST(TZXSource, StatusTimeCountsWholeMinutes) {
  Fixture f(TzxFile(1, 5, {kHeader, kScreen, kPause, kPause}));
  ASSERT_EQ(f.rows().size(), 4u);
  // 6055 + 24050 + 2 * 16641 = 63387 ms
  EXPECT_EQ(f.src->GetStatusLine(0), "TZX v1.05 | Blocks: 4 | Time: 01:03");
  // After invalidate() the status line reads an empty list and does not reload the blocks.
  f.src->invalidate();
  EXPECT_EQ(f.src->GetStatusLine(0), "TZX v1.05 | Blocks: 0 | Time: 00:00");
}

TEST(TZXSource, ContractConstants) {
  Fixture f(TzxFile(1, 20, {}));
  EXPECT_EQ(f.src->GetType(), "tzx");
  EXPECT_EQ(f.src->GetPath(), "/mem");
  EXPECT_EQ(f.src->GetParentSource(), f.parent);
  const auto cols = f.src->GetColumns();
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].Title, "Block Type");
  EXPECT_EQ(cols[1].Title, "Length");
  EXPECT_EQ(cols[2].Title, "Details");
  EXPECT_EQ(cols[2].Width, 0);
  // Items cannot be entered, and whole-file reads and writes are not offered here; each call
  // returns a fixed error.
  EXPECT_EQ(f.src->NavigateInto("0_10").error().message, "item not navigable");
  EXPECT_EQ(f.src->ReadFile("x", 1 << 20).error().message, "ReadFile not applicable for TZX nested");
  EXPECT_EQ(f.src->WriteFile("x", {}).error().message, "WriteFile not applicable for TZX nested");
  EXPECT_EQ(f.src->GetItem("0_10").error().message, "item not found: 0_10");
  // A null parent does not stop construction; the error only shows once the rows are read.
  EXPECT_EQ(NewTZXDataSource(kTape, nullptr)->GetDisplayRows().error().message, "parent panel is nil");
}

TEST(TZXSource, GetItemsKeepsOrderAndFailsOnAnyUnknownId) {
  Fixture f(TzxFile(1, 20, {kHeader, kScreen, kPause}));
  const auto r = f.rows();
  // The IDs are asked for in reverse, which shows that the result follows tape order.
  auto items = f.src->GetItems({r[2].ID, r[0].ID});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0]->String(), "hello.Bytes") << "tape order; a header block is named after its file";
  EXPECT_EQ((*items)[1]->String(), "Block 32 (Pause)");
  // One unknown ID fails the whole call with the same changed-on-disk message that a stale ID
  // gets.
  EXPECT_EQ(f.src->GetItems({r[0].ID, "7_20"}).error().message,
            "7_20 has changed on disk since it was listed; nothing was written");
}

TEST(TZXItem, Metadata) {
  // A header with an empty name, which checks the fallback name used below.
  const Bytes unnamed = TzxStandardData(0, TapeData(0x00, TapeHeader(kTapeBytes, "", 1, 0, 32768)));
  Fixture f(TzxFile(1, 20, {kHeader, kScreen, kPause, unnamed}));
  const auto hdr = f.item(0)->GetMetadata();
  ASSERT_TRUE(hdr.FS && hdr.ZX);
  EXPECT_EQ(hdr.FS->BaseName, "hello");
  EXPECT_EQ(hdr.FS->Ext, ".tap");
  // Equals the header block's 24 bytes.
  EXPECT_EQ(hdr.FS->Size, 24);
  // The ZX data comes from the data block that follows the header.
  EXPECT_EQ(hdr.ZX->Data, Counting(6912));
  // A data block with no header of its own is named after its block ID in decimal.
  EXPECT_EQ(f.item(1)->GetMetadata().FS->BaseName, "BLOCK16");
  const auto pause = f.item(2)->GetMetadata();
  EXPECT_FALSE(pause.ZX);
  EXPECT_EQ(pause.FS->BaseName, "block_32");
  EXPECT_EQ(pause.FS->Ext, ".bin");
  EXPECT_EQ(f.item(3)->GetMetadata().FS->BaseName, "unnamed_16");
  EXPECT_EQ(*ReadItemBytes(*f.item(2), 64 << 20), kPause) << "a block reads as its whole bytes, ID first";
  EXPECT_EQ(*ReadItemBytes(*f.item(1), 64 << 20), Concat({{0xFF}, Counting(6912)}))
      << "a data block reads as its flag and data";

  TZXItem empty;
  EXPECT_EQ(empty.GetReader().error().message, "EOF");
  EXPECT_EQ(empty.Write(Bytes{}).error().message, "no editable data in this block");
}

// F4 opens a data block as flag and data; the edit lands between the block's own
// fields with a checksum that is right again, and never changes the block's ID.
TEST(TZXItem, HexEditOfADataBlockKeepsItsFieldsAndMendsTheChecksum) {
  Fixture f(TzxFile(1, 20, {kHeader, kScreen, kPause}));
  auto screen = f.item(1);
  // RawData is the flag followed by the data, without the checksum, so index 1 is the first data
  // byte and back() is the last.
  Bytes edited = screen->RawData;
  edited[1] ^= 0xFF;
  edited.back() = 0x00;
  ASSERT_TRUE(screen->Write(edited));
  Bytes changed = Counting(6912);
  changed.front() ^= 0xFF;
  changed.back() = 0x00;
  // The expected bytes rebuild the block from the changed data, so this comparison also covers the
  // checksum written for the edit.
  EXPECT_EQ(f.file(), TzxFile(1, 20, {kHeader, TzxStandardData(2000, TapeData(0xFF, changed)), kPause}));
  EXPECT_EQ(f.src->GetStatusLine(0), "TZX v1.20 | Blocks: 0 | Time: 00:00") << "a write drops the loaded list";

  const Bytes before = f.file();
  auto pause = f.item(2);
  // A block that is not a data block is edited as its whole bytes, 3 for a pause, so the size must
  // match exactly.
  EXPECT_EQ(pause->Write(Bytes{0x20, 0x01}).error().message, "data size mismatch: expected 3, got 2");
  // The first byte is the block ID, and changing it to 0x21 is refused.
  EXPECT_EQ(pause->Write(Bytes{0x21, 0x01, 0x41}).error().message, "the block's ID and length fields cannot be edited");
  EXPECT_EQ(f.file(), before);
  // Bytes 0x10 and 0x27 read little-endian give 10000, which the row then shows as the pause
  // length.
  ASSERT_TRUE(pause->Write(Bytes{0x20, 0x10, 0x27})) << "a pause's duration is its contents";
  EXPECT_EQ(f.rows().at(2).Cells[1].Text, "10000 ms");

  TZXItem copy = *f.item(1);
  // Clearing Writer leaves the copy with no way to save.
  copy.Writer = {};
  EXPECT_EQ(copy.Write(copy.RawData).error().message, "item is read-only");
}

TEST(TZXItem, EditOfAFileThatShrankIsRefused) {
  Fixture f(TzxFile(1, 20, {kHeader, kPause}));
  // The item is loaded while the tape holds two blocks, and then the pause is removed from the
  // file without the source knowing.
  auto pause = f.item(1);
  f.parent->Files[kTape] = TzxFile(1, 20, {kHeader});
  EXPECT_EQ(pause->Write(Bytes{0x20, 0, 0}).error().message,
            "Block 32 (Pause) has changed on disk since it was listed; nothing was written");
  // The refused write leaves the shorter file untouched.
  EXPECT_EQ(f.file(), TzxFile(1, 20, {kHeader}));
}

TEST(TZXSource, DeleteKeepsOrFixesTheVersion) {
  struct Case {
    const char* what;
    std::uint8_t major, minor;
    Bytes header;  // the file header expected after deleting the only block
  };
  // A version whose major has more than one digit or whose minor has more than two is saved as
  // 1.13; the other versions are kept.
  const Case cases[] = {
      {"1.20 is kept", 1, 20, TzxFile(1, 20, {})},
      {"1.05 is kept", 1, 5, TzxFile(1, 5, {})},
      {"10.20 does not read as d.dd", 10, 20, TzxFile(1, 13, {})},
      {"1.100 does not read as d.dd", 1, 100, TzxFile(1, 13, {})},
  };
  for (const auto& c : cases) {
    // The tape holds only a pause, so after the delete only the 10-byte file header is left.
    Fixture f(TzxFile(c.major, c.minor, {kPause}));
    ASSERT_TRUE(f.src->DeleteItems({f.rows().at(0).ID})) << c.what;
    EXPECT_EQ(f.file(), c.header) << c.what;
  }
}

TEST(TZXSource, DeleteKeepsOtherBlocksAndWritesNothingForAnUnknownID) {
  Fixture f(TzxFile(1, 20, {kHeader, kPause, kScreen}));
  const auto r = f.rows();
  // The known ID r[1] comes first, yet the unknown ID still stops the whole delete.
  EXPECT_EQ(f.src->DeleteItems({r[1].ID, "9_20"}).error().message,
            "9_20 has changed on disk since it was listed; nothing was written");
  // Writes counts the saves made through the parent, so zero means the file was not touched.
  EXPECT_EQ(f.parent->Writes, 0);
  ASSERT_TRUE(f.src->DeleteItems({r[1].ID}));
  EXPECT_EQ(f.file(), TzxFile(1, 20, {kHeader, kScreen}));
}

TEST(TZXSource, ImportHostFileAppendsHeaderAndDataBlocks) {
  Fixture f(TzxFile(1, 20, {kPause}));
  ASSERT_TRUE(f.src->ImportItem(hostFile("abc", "", Bytes{1, 2, 3})));
  // ID 0x10, pause 0x03E8 = 1000 ms and length 19, then a bytes header (type 3) named "abc" with
  // length 3, start 0 and 32768.
  const Bytes expectHeader =
      Concat({{0x10, 0xE8, 0x03, 19, 0x00}, TapeData(0x00, TapeHeader(3, "abc", 3, 0, 32768))});
  // The length of 5 covers the flag, three data bytes and the checksum; the checksum is the XOR of
  // the flag and the data.
  const Bytes expectData = {0x10, 0xE8, 0x03, 5, 0x00, 0xFF, 1, 2, 3, 0xFF ^ 1 ^ 2 ^ 3};
  EXPECT_EQ(expectHeader.size(), 24u);
  EXPECT_EQ(f.file(), Concat({TzxFile(1, 20, {kPause}), expectHeader, expectData}));
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 3u);
  // New blocks are appended after the existing pause, so the imported header is row 1.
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
  // The TAP header item is imported whole, so both its header and its data block land in the TZX.
  ASSERT_TRUE(tzx->ImportItem(**tap->GetItem(rows->at(0).ID)));
  EXPECT_EQ(parent->Files["t.tzx"],
            TzxFile(1, 20,
                    {TzxStandardData(1000, TapeData(0x00, TapeHeader(kTapeProgram, "prog", 6, 10, 4))),
                     TzxStandardData(1000, TapeData(0xFF, Counting(6)))}));
  auto item = std::dynamic_pointer_cast<TZXItem>(*tzx->GetItem(tzx->GetDisplayRows()->at(0).ID));
  ASSERT_TRUE(item);
  // Read back from the TZX, the header item gives those fields as metadata, together with the data
  // block's bytes.
  EXPECT_EQ(item->Metadata.ZX->AutostartLine, 10);
  EXPECT_EQ(item->Metadata.ZX->Start, 4);
  EXPECT_EQ(item->Metadata.ZX->Data, Counting(6));
}

TEST(TZXSource, ImportOfATRDOSProgramWritesAHeader) {
  Fixture f(TzxFile(1, 20, {}));
  Bytes data = Counting(150);
  data.insert(data.end(), {0x80, 0xAA, 10, 0});
  data.resize(256);
  ASSERT_TRUE(f.src->ImportItem(trdosFile("vars", 'B', 150, 100, data)));
  // Only the 150 program bytes reach the data block; the trailing line becomes the autostart and
  // 100 becomes the second parameter of a program header (type 0).
  EXPECT_EQ(f.file(), TzxFile(1, 20,
                              {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "vars", 150, 10, 100))),
                               TzxStandardData(1000, TapeData(0xFF, Counting(150)))}));
}

TEST(TZXSource, RefusedImportsWriteNothing) {
  Fixture f(TzxFile(1, 20, {}));
  EXPECT_EQ(f.src->ImportItem(hostFile("dir", "", {}, true)).error().message, kErrDirectoryNotAllowed);
  EXPECT_EQ(f.src->ImportItem(hostFile("big", ".code", Bytes(65515, 0))).error().message, kErrTooLarge);
  // Version 0.01 with an unknown block 0x60 fails to parse, so the import stops before any save.
  Fixture broken(TzxFile(0, 1, {TzxBlock(0x60, Bytes{})}));
  EXPECT_EQ(broken.src->ImportItem(hostFile("a", ".scr", Counting(3))).error().message,
            "error reading block 60 at index 0: unknown block ID 60 and major version < 1.00");
  EXPECT_EQ(f.parent->Writes + broken.parent->Writes, 0);
  // When the parent fails its writes, the error names the path and the file keeps its old bytes.
  f.parent->FailWrites = true;
  EXPECT_EQ(f.src->ImportItem(hostFile("a", ".scr", Counting(3))).error().message,
            "failed to save TZX: write /mem/game.tzx: no space left on device");
  EXPECT_EQ(f.file(), TzxFile(1, 20, {}));
}

TEST(TZXSource, FactoryValidatesBeforeOpening) {
  auto registry = NewExtensionRegistry();
  registry->Register(".tzx", OpenTZX);
  // Get returns a pointer to the registered factory.
  const DataSourceFactory* open = registry->Get(".tzx");
  ASSERT_NE(open, nullptr);
  auto parent = std::make_shared<MemSource>();
  // Seven bytes, which is shorter than the 10-byte TZX header.
  parent->Files["/mem/short.tzx"] = ToBytes("ZXTape!");
  // The file is long enough, but one signature byte differs.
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
