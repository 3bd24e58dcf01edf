// Programs between tapes and TR-DOS images: the two lengths and the autostart line in both directions.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::MemSource;
using fixtures::TapeData;
using fixtures::TapeHeader;
using fixtures::TapHeaderBlock;
using fixtures::TapHeaderFile;
using fixtures::TzxFile;
using fixtures::TzxStandardData;

// Copies every item of `from`, in listing order, into `to`.
void copyAll(DataSource& from, DataSource& to) {
  const auto rows = from.GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  for (const auto& row : *rows) {
    auto item = from.GetItem(row.ID);
    ASSERT_TRUE(item) << item.error().message;
    // A failed ASSERT returns from this helper only, so the copy stops but the calling test
    // carries on and fails at its later checks.
    auto ok = to.ImportItem(**item);
    ASSERT_TRUE(ok) << row.ID << ": " << ok.error().message;
  }
}

// Expects exactly one listed item; returns null when the listing fails or is empty, and otherwise
// the ZX metadata of the first row, even when there are more.
std::shared_ptr<ZXMetadata> onlyFileOf(DataSource& src) {
  const auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows && rows->size() == 1);
  if (!rows || rows->empty()) return nullptr;
  return (*src.GetItem(rows->front().ID))->GetMetadata().ZX;
}

// A program of 100 bytes and 50 bytes of variables that autostarts at line 10: on tape the
// header's length is 150, parameter 1 the line and parameter 2 the program alone.
const Bytes kProgVars = Counting(150, 7);
const Bytes kDemoTape = TapHeaderFile(0, "demo", 10, 100, kProgVars);

TEST(TapeAndTRDOS, ProgramWithVariablesTravelsTAPToTRDAndBackUnchanged) {
  auto parent = std::make_shared<MemSource>();
  parent->Files["in.tap"] = kDemoTape;
  parent->Files["disk.trd"] = fixtures::MakeTRD({});
  parent->Files["out.tap"] = {};
  auto in = NewTAPDataSource("in.tap", parent);
  auto disk = NewTRDDataSource("disk.trd", parent);
  auto out = NewTAPDataSource("out.tap", parent);

  copyAll(*in, *disk);
  const auto onDisk = onlyFileOf(*disk);
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(onDisk->FileExt, 'B');
  EXPECT_EQ(onDisk->Start, 150) << "a TR-DOS start field holds program + variables";
  EXPECT_EQ(onDisk->Length, 100) << "a TR-DOS length field holds the program alone";
  EXPECT_EQ(onDisk->AutostartLine, 10);
  // Program and variables take 150 bytes and the marker 4 more, so 154 bytes of the 256-byte
  // sector are used and 102 zero bytes follow.
  EXPECT_EQ(onDisk->Data,
            Concat({kProgVars, {0x80, 0xAA, 10, 0}, Bytes(256 - 154, 0)}));  // marker, then sector padding

  // Going back, the disk fields swap again and the marker becomes parameter 1, so the output TAP
  // must match the input byte for byte.
  copyAll(*disk, *out);
  EXPECT_EQ(parent->Files["out.tap"], kDemoTape);
}

TEST(TapeAndTRDOS, ProgramTravelsTZXToSCLAndBackUnchanged) {
  const Bytes blocks[] = {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "demo", 150, 10, 100))),
                          TzxStandardData(1000, TapeData(0xFF, kProgVars)),
                          TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "nostart", 40, 32768, 40))),
                          TzxStandardData(1000, TapeData(0xFF, Counting(40)))};
  auto parent = std::make_shared<MemSource>();
  // Only the header blocks are copied: each brings its data part with it.
  parent->Files["in.tzx"] = TzxFile(1, 20, {blocks[0], blocks[1], blocks[2], blocks[3]});
  parent->Files["disk.scl"] = fixtures::MakeSCL({});
  parent->Files["out.tzx"] = TzxFile(1, 20, {});
  auto in = NewTZXDataSource("in.tzx", parent);
  auto disk = NewSCLDataSource("disk.scl", parent);
  auto out = NewTZXDataSource("out.tzx", parent);
  const auto inRows = in->GetDisplayRows();
  ASSERT_TRUE(inRows);
  for (std::size_t row : {0u, 2u}) ASSERT_TRUE(disk->ImportItem(**in->GetItem(inRows->at(row).ID)));
  const auto rows = disk->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // The second disk file is nostart: it has no variables, so both fields are 40.
  const auto second = (*disk->GetItem(rows->at(1).ID))->GetMetadata().ZX;
  EXPECT_EQ(second->Start, 40);
  EXPECT_EQ(second->Length, 40);
  EXPECT_EQ(second->AutostartLine, 32768);
  EXPECT_EQ(second->Data, Concat({Counting(40), Bytes(256 - 40, 0)}))
      << "no marker without an autostart line";

  copyAll(*disk, *out);
  // Copying back must rebuild both header-and-data pairs, in their original order, into a TZX
  // identical to the input.
  EXPECT_EQ(parent->Files["out.tzx"], parent->Files["in.tzx"]);
}

TEST(TapeAndTRDOS, TRDOSProgramFromADiskBecomesATapeProgram) {
  const Bytes program = Counting(80, 1);
  const Bytes variables = Counting(20, 200);
  auto parent = std::make_shared<MemSource>();
  parent->Files["disk.trd"] = fixtures::MakeTRD({
      fixtures::FileSpec("withvars", 'B', 100, 80, fixtures::BasicBody(program, variables, 1)),
      fixtures::FileSpec("novars", 'B', 80, 80, fixtures::BasicBody(program, {}, std::nullopt)),
      fixtures::FileSpec("code", 'C', 40000, 30, Counting(30)),
      fixtures::FileSpec("array", 'D', 0xC100, 12, Counting(12)),
  });
  parent->Files["out.tap"] = {};
  auto disk = NewTRDDataSource("disk.trd", parent);
  auto out = NewTAPDataSource("out.tap", parent);
  copyAll(*disk, *out);
  // On tape a program takes its line as parameter 1 (32768 without one), its program length as
  // parameter 2 and its data without marker or padding; code keeps its start, and letter D becomes
  // type 1.
  EXPECT_EQ(parent->Files["out.tap"], Concat({
                                          TapHeaderFile(0, "withvars", 1, 80, Concat({program, variables})),
                                          TapHeaderFile(0, "novars", 32768, 80, program),
                                          TapHeaderFile(3, "code", 40000, 32768, Counting(30)),
                                          TapHeaderFile(1, "array", 0xC100, 32768, Counting(12)),
                                      }));
}

TEST(TapeAndTRDOS, TapeFilesOfOtherKindsKeepTheirFieldsOnDisk) {
  auto parent = std::make_shared<MemSource>();
  const Bytes tzxHeaderAlone =
      TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "lonely", 9, 30000, 32768)));
  parent->Files["in.tap"] = Concat({TapHeaderFile(3, "screen", 16384, 32768, Counting(6912)),
                                    TapHeaderFile(2, "chars", 0xC200, 32768, Counting(5))});
  parent->Files["in.tzx"] = TzxFile(1, 20, {tzxHeaderAlone});
  parent->Files["disk.trd"] = fixtures::MakeTRD({});
  auto tap = NewTAPDataSource("in.tap", parent);
  auto tzx = NewTZXDataSource("in.tzx", parent);
  auto disk = NewTRDDataSource("disk.trd", parent);
  // The TAP items are imported first, so the TZX item is the third row.
  copyAll(*tap, *disk);
  copyAll(*tzx, *disk);
  const auto rows = disk->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  struct Want {
    std::uint8_t letter;
    std::uint16_t start, length;
    std::size_t dataSize;
  };
  // The screen's 6912 bytes fill exactly 27 sectors and the 5-byte char array one sector; the char
  // array (type 2) takes letter D like number arrays, and the header-only TZX item becomes a C
  // file of length 9 with no data.
  const Want want[] = {{'C', 16384, 6912, 27 * 256}, {'D', 0xC200, 5, 256}, {'C', 30000, 9, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto zx = (*disk->GetItem(rows->at(i).ID))->GetMetadata().ZX;
    EXPECT_EQ(zx->FileExt, want[i].letter) << i;
    EXPECT_EQ(zx->Start, want[i].start) << i;
    EXPECT_EQ(zx->Length, want[i].length) << i;
    EXPECT_EQ(zx->Data.size(), want[i].dataSize) << i << ": a header without data brings no bytes";
  }
}

}  // namespace
}  // namespace tolvane
