// TAPConverter and TZXConverter: host files by extension, TR-DOS files, tape items, size limits.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "formats/tzx.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "tape/tap_converter.hpp"
#include "tape/tzx_converter.hpp"
#include "tape_test_items.hpp"

namespace tolvane {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::MemItem;
using fixtures::MemSource;
using fixtures::TapBlock;
using fixtures::TapeData;
using fixtures::TapeHeader;
using fixtures::TapHeaderBlock;
using fixtures::TapHeaderFile;
using fixtures::TzxFile;
using fixtures::TzxStandardData;
using testitems::hostFile;
using testitems::sectorPadded;
using testitems::trdosFile;

// Copies the whole fixed-width name field, so padding counts: a file named "prog" must come back
// as "prog" followed by six spaces, and each expected name below is ten characters.
std::string nameOf(const ZXMetadata& zx) { return std::string(zx.FileName.begin(), zx.FileName.end()); }

Bytes withMarker(Bytes data, std::uint16_t line) {
  data.insert(data.end(),
              {0x80, 0xAA, static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line >> 8)});
  return data;
}

// One expected tape entry: the name as the padded ten-character field, tape type, start, length,
// autostart line, and the data once any marker or sector padding is gone.
struct Expect {
  const char* name;
  std::uint8_t type;
  std::uint16_t start;
  std::uint16_t length;
  std::uint16_t autostart;
  Bytes data;
};

// Checks a converted item field by field; every conversion must clear the TR-DOS letter (FileExt
// 0), report HasData even for an empty body, and leave Index at -1.
void expectEntry(const TAPItem& item, const Expect& e, const std::string& what) {
  ASSERT_TRUE(item.Metadata.ZX) << what;
  const ZXMetadata& zx = *item.Metadata.ZX;
  EXPECT_EQ(nameOf(zx), e.name) << what;
  EXPECT_EQ(zx.FileType, e.type) << what;
  EXPECT_EQ(zx.FileExt, 0) << what;
  EXPECT_EQ(zx.Start, e.start) << what;
  EXPECT_EQ(zx.Length, e.length) << what;
  EXPECT_EQ(zx.AutostartLine, e.autostart) << what;
  EXPECT_EQ(zx.Data, e.data) << what;
  EXPECT_TRUE(item.HasData) << what;
  EXPECT_EQ(item.Index, -1) << what;
}

TEST(TAPConverter, HostFilesTakeTypeAndStartFromTheExtension) {
  const Bytes prog = Counting(40);
  struct Case {
    MemItem item;
    Expect want;
  };
  // Names longer than ten characters are cut to ten. The "tiny" body holds only three of the four
  // marker bytes, so it stays as data with no autostart line; every case without a full marker
  // expects 32768 there.
  const Case cases[] = {
      {hostFile("screen", ".scr", Counting(6912)), {"screen    ", 3, 16384, 6912, 32768, Counting(6912)}},
      {hostFile("SCREEN", ".SCR", Counting(10)), {"SCREEN    ", 3, 16384, 10, 32768, Counting(10)}},
      {hostFile("prog", ".bas", withMarker(prog, 10)), {"prog      ", 0, 40, 40, 10, prog}},
      {hostFile("plain", ".bas", prog), {"plain     ", 0, 40, 40, 32768, prog}},
      {hostFile("hello", ".Program", prog), {"hello     ", 0, 40, 40, 32768, prog}},
      {hostFile("tiny", ".bas", Bytes{0x80, 0xAA, 1}), {"tiny      ", 0, 3, 3, 32768, Bytes{0x80, 0xAA, 1}}},
      {hostFile("c", ".code", Counting(3)), {"c         ", 3, 0, 3, 32768, Counting(3)}},
      {hostFile("b", ".bytes", Counting(3)), {"b         ", 3, 0, 3, 32768, Counting(3)}},
      {hostFile("n", ".num array", Counting(3)), {"n         ", 1, 0, 3, 32768, Counting(3)}},
      {hostFile("s", ".char array", Counting(3)), {"s         ", 2, 0, 3, 32768, Counting(3)}},
      {hostFile("Raw Data", ".raw data", Counting(3)), {"Raw Data  ", 255, 0, 3, 32768, Counting(3)}},
      {hostFile("averyverylongname", ".bin", Counting(3)), {"averyveryl", 3, 0, 3, 32768, Counting(3)}},
      {hostFile("noext", "", Bytes{}), {"noext     ", 3, 0, 0, 32768, Bytes{}}},
  };
  for (const auto& c : cases) {
    auto r = TAPConverter::Convert(c.item);
    ASSERT_TRUE(r) << c.item.String() << ": " << r.error().message;
    expectEntry(*r, c.want, c.item.String());
    // Conversion adds ZX metadata without dropping the item's FS metadata.
    EXPECT_EQ(r->Metadata.FS->BaseName, c.item.GetMetadata().FS->BaseName) << "the host view is kept";
  }
}

// On disk Start holds program plus variables and Length the program alone; conversion swaps them
// into tape order, strips the marker and the sector padding, and keeps Start for the other
// letters.
TEST(TAPConverter, TRDOSFilesFollowTheirTypeLetter) {
  const Bytes prog = Counting(100);
  const Bytes progVars = Counting(150);
  struct Case {
    const char* what;
    MemItem item;
    Expect want;
  };
  // In "vars", Start 150 and Length 100 become start 100 (the program) and length 150 (the whole
  // body), and the marker's 9999 becomes the autostart line. In "cut" both fields exceed the 256
  // bytes held and both are clipped to 256; in "zero" a length of 0 is replaced by the 7 bytes
  // held, which are not sector-padded.
  const Case cases[] = {
      {"code keeps its address",
       trdosFile("loader", 'C', 32768, 300, sectorPadded(Counting(300))),
       {"loader    ", 3, 32768, 300, 32768, Counting(300)}},
      {"D is a number array",
       trdosFile("nums", 'D', 0xC100, 20, sectorPadded(Counting(20))),
       {"nums      ", 1, 0xC100, 20, 32768, Counting(20)}},
      {"lower-case b is a program",
       trdosFile("p", 'b', 100, 100, sectorPadded(prog)),
       {"p         ", 0, 100, 100, 32768, prog}},
      {"program with autostart",
       trdosFile("run", 'B', 100, 100, sectorPadded(withMarker(prog, 10))),
       {"run       ", 0, 100, 100, 10, prog}},
      {"program with variables and autostart",
       trdosFile("vars", 'B', 150, 100, sectorPadded(withMarker(progVars, 9999))),
       {"vars      ", 0, 100, 150, 9999, progVars}},
      {"program with variables, no autostart",
       trdosFile("vars2", 'B', 150, 100, sectorPadded(progVars)),
       {"vars2     ", 0, 100, 150, 32768, progVars}},
      {"length 0 takes the data length",
       trdosFile("zero", 'C', 5, 0, Counting(7)),
       {"zero      ", 3, 5, 7, 32768, Counting(7)}},
      {"program longer than its data",
       trdosFile("cut", 'B', 300, 280, Counting(256)),
       {"cut       ", 0, 256, 256, 32768, Counting(256)}},
  };
  for (const auto& c : cases) {
    auto r = TAPConverter::Convert(c.item);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    expectEntry(*r, c.want, c.what);
  }
}

TEST(TAPConverter, TapeStyleMetadataIsKept) {
  // A +3DOS file carries the tape header's meaning and no TR-DOS letter.
  auto zx = std::make_shared<ZXMetadata>();
  const std::string name = "plus3prog ";
  std::copy(name.begin(), name.end(), zx->FileName.begin());
  zx->FileType = 0;
  zx->Start = 30;
  zx->Length = 50;
  zx->AutostartLine = 20;
  zx->Data = Counting(50);
  ItemMetadata md;
  md.ZX = zx;
  // The item's own bytes are empty: the body comes from ZX->Data, and with no TR-DOS letter set,
  // start, length and autostart line pass through as they are.
  auto r = TAPConverter::Convert(MemItem("plus3", {}, md));
  ASSERT_TRUE(r);
  expectEntry(*r, {"plus3prog ", 0, 30, 50, 20, Counting(50)}, "+3DOS program");
}

// Each limit is tested at the largest accepted size and one byte beyond; host and TR-DOS files
// have different limits, and TZXConverter must accept and refuse the same items with the same
// messages as TAPConverter.
TEST(TAPConverter, RefusalsAndLimits) {
  struct Case {
    const char* what;
    MemItem item;
    const char* error;  // nullptr: accepted
  };
  // A directory is refused by its FS flag, and an item carrying neither FS nor ZX metadata is
  // refused as unsupported.
  const Case cases[] = {
      {"65514-byte host file", hostFile("big", ".code", Bytes(65514, 1)), nullptr},
      {"65515-byte host file", hostFile("big", ".code", Bytes(65515, 1)), kErrTooLarge},
      {"directory", hostFile("dir", "", {}, true), kErrDirectoryNotAllowed},
      {"no metadata", MemItem("x", Counting(3)), kErrUnsupportedItem},
      {"65533 bytes of TR-DOS code", trdosFile("c", 'C', 0, 65533, Bytes(65533, 1)), nullptr},
      {"65534 bytes of TR-DOS code", trdosFile("c", 'C', 0, 65534, Bytes(65534, 1)), kErrTooLarge},
  };
  for (const auto& c : cases) {
    const auto r = TAPConverter::Convert(c.item);
    if (c.error == nullptr) {
      // gtest evaluates the streamed r.error() only when the expectation fails, so it is never
      // read from a successful result.
      EXPECT_TRUE(r) << c.what << ": " << r.error().message;
      auto tzx = TZXConverter::Convert(c.item);
      EXPECT_TRUE(tzx) << c.what << ": " << tzx.error().message;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
      auto tzx = TZXConverter::Convert(c.item);
      ASSERT_FALSE(tzx) << c.what;
      EXPECT_EQ(tzx.error().message, c.error) << c.what;
    }
  }
}

// Has the FS metadata of a three-byte .scr host file but a reader that always fails, so conversion
// reaches the read step and gets an error there.
class BrokenReaderItem : public MemItem {
 public:
  BrokenReaderItem() : MemItem("broken", {}, md()) {}
  Result<std::unique_ptr<ByteReader>> GetReader() const override { return Fail("permission denied"); }

 private:
  static ItemMetadata md() {
    ItemMetadata m;
    m.FS = FSMetadata{3, false, "broken", ".scr"};
    return m;
  }
};

// The reader's message comes back prefixed with "failed to read source: ", not replaced.
TEST(TAPConverter, ReadErrorsAreWrapped) {
  EXPECT_EQ(TAPConverter::Convert(BrokenReaderItem()).error().message,
            "failed to read source: permission denied");
}

// Importing into an empty TAP appends the header block and then the data block, with 16384 as
// parameter 1 and 32768 as parameter 2.
TEST(TAPImport, HostScreenAppendsHeaderAndData) {
  auto parent = std::make_shared<MemSource>();
  parent->Files["t.tap"] = {};
  auto tap = NewTAPDataSource("t.tap", parent);
  ASSERT_TRUE(tap->ImportItem(hostFile("screen", ".scr", Counting(6912))));
  EXPECT_EQ(parent->Files["t.tap"], TapHeaderFile(kTapeBytes, "screen", 16384, 32768, Counting(6912)));
  EXPECT_EQ(tap->ImportItem(hostFile("big", ".scr", Bytes(65515, 0))).error().message, kErrTooLarge);
  // Only the first import reached the parent: the refused oversized import wrote nothing.
  EXPECT_EQ(parent->Writes, 1);
}

TEST(TAPImport, CopyingEveryItemOfATapeReproducesIt) {
  // The tape mixes a program, a header followed by an unrelated 0x42-flagged block, a char array
  // and a code file with no data bytes; importing every listed item in order into an empty TAP
  // must give the same bytes.
  const Bytes tape = Concat({
      TapHeaderFile(kTapeProgram, "loader", 10, 20, Counting(24)),
      TapHeaderBlock(kTapeBytes, "lonely", 9, 0, 32768),
      TapBlock(0x42, Counting(300)),
      TapHeaderFile(kTapeCharArray, "chars", 0xC200, 32768, Counting(5)),
      TapHeaderFile(kTapeBytes, "empty", 0, 32768, Bytes{}),
  });
  auto parent = std::make_shared<MemSource>();
  parent->Files["a.tap"] = tape;
  parent->Files["b.tap"] = {};
  auto a = NewTAPDataSource("a.tap", parent);
  auto b = NewTAPDataSource("b.tap", parent);
  std::vector<std::string> ids;
  const auto rows = a->GetDisplayRows();
  ASSERT_TRUE(rows);
  for (const auto& row : *rows) ids.push_back(row.ID);
  const auto items = a->GetItems(ids);
  ASSERT_TRUE(items);
  for (const auto& item : *items) ASSERT_TRUE(b->ImportItem(*item));
  EXPECT_EQ(parent->Files["b.tap"], tape);
}

// Only blocks that carry tape data become tape blocks, with their bytes as they are
// (a wrong checksum included); the others are refused rather than made into files.
TEST(TAPImport, TZXBlocksBecomeTapeFiles) {
  // TapeHeader takes type, name, length and the two parameters, so this header announces 6 bytes
  // with parameters 1 and 4; TapHeaderFile below takes the parameters and the data and derives the
  // length.
  const Bytes header = TzxStandardData(1000, TapeData(0x00, TapeHeader(kTapeProgram, "demo", 6, 1, 4)));
  const Bytes data = TzxStandardData(1000, TapeData(0xFF, Counting(6)));
  Bytes turbo = TapeData(0xFF, Counting(5));
  // Flips bits of the last byte, the checksum, so it no longer matches; the TAP result must keep
  // this byte rather than recompute it.
  turbo.back() ^= 0x5A;
  // Blocks with TZX IDs 0x20, 0x30, 0x5A and 0x15 (a pause, a text description, a glue block and a
  // direct recording) carry no tape data block, and each import must be refused.
  const Bytes noData[] = {fixtures::TzxBlock(0x20, Bytes{0, 0}), fixtures::TzxBlock(0x30, Bytes{2, 'h', 'i'}),
                          fixtures::TzxBlock(0x5A, ToBytes("XTape!\x1A\x01\x14")),
                          fixtures::TzxBlock(0x15, Concat({Bytes{79, 0, 0, 0, 8, 4, 0, 0}, Counting(4)}))};
  auto parent = std::make_shared<MemSource>();
  // The first header is followed by its data, but the second is followed by the pure-data block,
  // so the second header stands alone.
  parent->Files["t.tzx"] = TzxFile(1, 20,
                                   {header, data, header, fixtures::TzxPureData(0, TapeData(0x42, Counting(80))),
                                    fixtures::TzxTurboData(0, turbo), noData[0], noData[1], noData[2], noData[3]});
  parent->Files["t.tap"] = {};
  auto tzx = NewTZXDataSource("t.tzx", parent);
  auto tap = NewTAPDataSource("t.tap", parent);
  const auto rows = tzx->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 9u);
  for (std::size_t i = 0; i < rows->size(); ++i) {
    const Status st = tap->ImportItem(**tzx->GetItem((*rows)[i].ID));
    // Rows 0 to 4 carry tape bytes; rows 5 to 8 are the four blocks without data.
    if (i < 5) {
      ASSERT_TRUE(st) << i << ": " << st.error().message;
    } else {
      ASSERT_FALSE(st) << i;
      EXPECT_EQ(st.error().message, "the block holds no data") << i;
    }
  }
  // Row 0 yields header and data and row 1 the same data again, so that data block appears twice
  // in the TAP: once after its header and once on its own.
  EXPECT_EQ(parent->Files["t.tap"],
            Concat({TapHeaderFile(kTapeProgram, "demo", 1, 4, Counting(6)),  // header with its data
                    TapBlock(0xFF, Counting(6)),                             // the data block on its own
                    TapHeaderBlock(kTapeProgram, "demo", 6, 1, 4),           // a header without data
                    TapBlock(0x42, Counting(80)),                            // pure data: 82 bytes, headerless
                    fixtures::TapBlockWithChecksum(0xFF, Counting(5), turbo.back())}));
}

// Into a TZX a block goes as it is: turbo and pure data keep their timings, a header
// brings its data block, and info and control blocks come along too.
TEST(TZXImport, TZXBlocksArriveAsTheyAre) {
  // The distinct first arguments of the standard and turbo blocks (1500, 700, 300) let the byte
  // comparison below show that blocks are copied as they are rather than rebuilt.
  const Bytes header = TzxStandardData(1500, TapeData(0x00, TapeHeader(kTapeBytes, "code", 3, 32768, 32768)));
  const Bytes data = TzxStandardData(700, TapeData(0xFF, Counting(3)));
  const Bytes blocks[] = {fixtures::TzxTurboData(300, TapeData(0xFF, Counting(9))),
                          fixtures::TzxPureData(0, TapeData(0x42, Counting(4))), fixtures::TzxBlock(0x20, Bytes{0, 0}),
                          fixtures::TzxBlock(0x30, Bytes{2, 'h', 'i'})};
  auto parent = std::make_shared<MemSource>();
  parent->Files["a.tzx"] = TzxFile(1, 20, {header, data, blocks[0], blocks[1], blocks[2], blocks[3]});
  // The empty target has the same TZX version as the source, so the whole files, file header
  // included, can be compared.
  parent->Files["b.tzx"] = TzxFile(1, 20, {});
  auto a = NewTZXDataSource("a.tzx", parent);
  auto b = NewTZXDataSource("b.tzx", parent);
  const auto rows = a->GetDisplayRows();
  ASSERT_TRUE(rows);
  // Row 1, the data block, is skipped because importing the header at row 0 already brings it;
  // copying it as well would write it twice.
  for (std::size_t i : {0u, 2u, 3u, 4u, 5u}) ASSERT_TRUE(b->ImportItem(**a->GetItem((*rows)[i].ID))) << i;
  EXPECT_EQ(parent->Files["b.tzx"], parent->Files["a.tzx"]);
}

}  // namespace
}  // namespace tolvane
