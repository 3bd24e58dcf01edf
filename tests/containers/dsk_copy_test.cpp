// +3DOS files copied out of a DSK image into TR-DOS images and tapes: a BASIC
// program keeps its variables, its program length and its autostart line.
#include <gtest/gtest.h>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "trdos/trdos_conversion.hpp"

namespace tolvane {
namespace {

using fixtures::CPMDiskSpec;
using fixtures::CPMDiskWriter;
using fixtures::Plus3DOSFile;

// 100 bytes of program followed by 30 bytes of variables.
Bytes programAndVariables() {
  // The program bytes run 1 to 100 and the variables 0xA0 to 0xBD, so the program stays
  // distinguishable from its variables in every copy; the total is 130 bytes.
  Bytes b;
  for (int i = 0; i < 100; ++i) b.push_back(static_cast<std::uint8_t>(i + 1));
  for (int i = 0; i < 30; ++i) b.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return b;
}

// Builds a +3DOS disk in memory with three files and opens it as a DSK source. The tests address
// these files by IDs that carry their index on the disk: dsk_0_PROG.BAS, dsk_1_NOAUTO.BAS and
// dsk_2_CODE.BIN.
struct Disk {
  std::shared_ptr<fixtures::MemSource> parent = std::make_shared<fixtures::MemSource>();
  std::shared_ptr<DSKDataSource> source;
  Disk() {
    CPMDiskWriter w{CPMDiskSpec{}};
    // For a program (type 0), the TAP test shows 20 arriving as parameter 1 (the autostart line)
    // and 100 as parameter 2 (the program length, without the 30 bytes of variables).
    w.AddFile({.name = "PROG", .ext = "BAS", .data = Plus3DOSFile(0, programAndVariables(), 20, 100)});
    // NOAUTO differs from PROG only in parameter 1. With 0x8000 there, the TR-DOS copy gets no
    // marker and the tape keeps 0x8000 as its autostart field.
    w.AddFile({.name = "NOAUTO", .ext = "BAS", .data = Plus3DOSFile(0, programAndVariables(), 0x8000, 100)});
    // A code file (type 3) loads at 30000. Its copies must report a length of 300, the body's
    // size.
    w.AddFile({.name = "CODE", .ext = "BIN", .data = Plus3DOSFile(3, Bytes(300, 0x3C), 30000, 0x8000)});
    parent->Files["/mem/plus3.dsk"] = w.Image();
    source = NewDSKDataSource("/mem/plus3.dsk", parent);
  }
  // On a failed lookup, this records a non-fatal failure naming the ID and returns null.
  ItemPtr Item(const std::string& id) {
    auto item = source->GetItem(id);
    EXPECT_TRUE(item) << id;
    return item ? *item : nullptr;
  }
};

Bytes withMarker(std::uint16_t line) {
  Bytes b = programAndVariables();
  b.insert(b.end(), {0x80, 0xAA, static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line >> 8)});
  return b;
}

// Checks the files in the order they were imported. Data is compared only as a prefix, because a
// TR-DOS file's data may run past its 134 meaningful bytes.
void expectTRDOSFiles(const std::vector<trdos::File>& files) {
  ASSERT_EQ(files.size(), 3u);
  const auto& prog = files[0];
  EXPECT_EQ(std::string(prog.FileName.begin(), prog.FileName.begin() + 8), "PROG    ");
  EXPECT_EQ(prog.FileExt, 'B');
  // 130 = 100 bytes of program + 30 bytes of variables.
  EXPECT_EQ(prog.Start, 130) << "start field: program and variables";
  EXPECT_EQ(prog.Length, 100) << "length field: the program alone";
  const Bytes want = withMarker(20);
  ASSERT_GE(prog.Data.size(), want.size());
  EXPECT_EQ(Bytes(prog.Data.begin(), prog.Data.begin() + want.size()), want);

  const auto& noAuto = files[1];
  EXPECT_EQ(noAuto.Start, 130);
  EXPECT_EQ(noAuto.Length, 100);
  // 130 bytes without a marker fill one 256-byte sector. The byte right after the variables is
  // zero, which shows no marker was written.
  EXPECT_EQ(noAuto.Data.size(), 256u);
  EXPECT_EQ(noAuto.Data[130], 0) << "no marker without an autostart line";

  const auto& code = files[2];
  EXPECT_EQ(code.FileExt, 'C');
  EXPECT_EQ(code.Start, 30000);
  EXPECT_EQ(code.Length, 300);
}

// Imports into an empty TRD, then parses the bytes the source wrote back to its parent. The check
// therefore covers the stored image, not the source's in-memory view.
TEST(DSKCopy, Plus3BasicIntoTRD) {
  Disk d;
  auto trdParent = std::make_shared<fixtures::MemSource>();
  trdParent->Files["/mem/out.trd"] = fixtures::MakeTRD({});
  auto trd = NewTRDDataSource("/mem/out.trd", trdParent);
  for (const auto& id : {"dsk_0_PROG.BAS", "dsk_1_NOAUTO.BAS", "dsk_2_CODE.BIN"}) {
    auto ok = trd->ImportItem(*d.Item(id));
    ASSERT_TRUE(ok) << id << ": " << ok.error().message;
  }
  auto image = ParseTRD(trdParent->Files["/mem/out.trd"]);
  ASSERT_TRUE(image);
  expectTRDOSFiles(image->Files);
}

TEST(DSKCopy, Plus3BasicIntoSCL) {
  Disk d;
  auto sclParent = std::make_shared<fixtures::MemSource>();
  sclParent->Files["/mem/out.scl"] = fixtures::MakeSCL({});
  auto scl = NewSCLDataSource("/mem/out.scl", sclParent);
  for (const auto& id : {"dsk_0_PROG.BAS", "dsk_1_NOAUTO.BAS", "dsk_2_CODE.BIN"}) {
    auto ok = scl->ImportItem(*d.Item(id));
    ASSERT_TRUE(ok) << id << ": " << ok.error().message;
  }
  auto image = ParseSCL(sclParent->Files["/mem/out.scl"]);
  ASSERT_TRUE(image);
  expectTRDOSFiles(*image);
}

// The tape starts as an empty file. Each import appends one header-and-data entry, so three
// entries come back in import order.
TEST(DSKCopy, Plus3BasicIntoTAP) {
  Disk d;
  auto tapParent = std::make_shared<fixtures::MemSource>();
  tapParent->Files["/mem/out.tap"] = {};
  auto tap = NewTAPDataSource("/mem/out.tap", tapParent);
  for (const auto& id : {"dsk_0_PROG.BAS", "dsk_1_NOAUTO.BAS", "dsk_2_CODE.BIN"}) {
    auto ok = tap->ImportItem(*d.Item(id));
    ASSERT_TRUE(ok) << id << ": " << ok.error().message;
  }
  auto entries = ParseTAP(tapParent->Files["/mem/out.tap"]);
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 3u);
  const auto& prog = (*entries)[0];
  // The tape name field holds ten characters, space-padded.
  EXPECT_EQ(std::string(prog.FileName.begin(), prog.FileName.end()), "PROG      ");
  EXPECT_EQ(prog.FileType, kTapeProgram);
  // On tape, Length is the whole 130-byte block, while Start carries the program length.
  EXPECT_EQ(prog.Length, 130);
  EXPECT_EQ(prog.Start, 100) << "parameter 2: the program alone";
  EXPECT_EQ(prog.AutostartLine, 20) << "parameter 1: the autostart line";
  ASSERT_TRUE(prog.Data);
  EXPECT_EQ(*prog.Data, programAndVariables()) << "no TR-DOS marker on tape";

  EXPECT_EQ((*entries)[1].AutostartLine, 0x8000);
  EXPECT_EQ((*entries)[1].Start, 100);

  const auto& code = (*entries)[2];
  EXPECT_EQ(code.FileType, kTapeBytes);
  EXPECT_EQ(code.Start, 30000);
  EXPECT_EQ(code.Length, 300);
  ASSERT_TRUE(code.Data);
  EXPECT_EQ(code.Data->size(), 300u);
}

// A Hobeta export holds the TR-DOS file the direct copy into a TRD image makes:
// start = program and variables, length = the program, the autostart marker after both.
TEST(DSKCopy, Plus3FilesExportedAsHobetaMatchTheDirectCopyIntoTRD) {
  // Each file goes both into the TRD image and through the Hobeta export, so entry i of the export
  // and file i of the image describe the same source file.
  Disk d;
  auto trdParent = std::make_shared<fixtures::MemSource>();
  trdParent->Files["/mem/out.trd"] = fixtures::MakeTRD({});
  auto trd = NewTRDDataSource("/mem/out.trd", trdParent);
  const char* ids[] = {"dsk_0_PROG.BAS", "dsk_1_NOAUTO.BAS", "dsk_2_CODE.BIN"};
  std::vector<trdos::File> exported;
  for (const auto* id : ids) {
    ASSERT_TRUE(trd->ImportItem(*d.Item(id))) << id;
    auto record = HobetaExportRecord(*d.Item(id));
    ASSERT_TRUE(record) << id << ": " << record.error().message;
    trdos::File f;
    f.FileName = (*record)->FileName;
    f.FileExt = (*record)->FileExt;
    f.Start = (*record)->Start;
    f.Length = (*record)->Length;
    f.Data = (*record)->Data;
    exported.push_back(std::move(f));
  }
  expectTRDOSFiles(exported);
  auto image = ParseTRD(trdParent->Files["/mem/out.trd"]);
  ASSERT_TRUE(image);
  for (std::size_t i = 0; i < exported.size(); ++i) {
    EXPECT_EQ(std::string(exported[i].FileName.begin(), exported[i].FileName.begin() + 8),
              std::string(image->Files[i].FileName.begin(), image->Files[i].FileName.begin() + 8));
    EXPECT_EQ(exported[i].Data, image->Files[i].Data) << ids[i];
  }
}

// A CP/M file of 128 KiB and more has no 16-bit length: no tape or TR-DOS destination
// takes it, and none cuts it to its length modulo 65536.
TEST(DSKCopy, FilesTooLongForALengthFieldAreRefusedEverywhere) {
  // An 80-track disk is used so the 131103-byte file fits. The last record's byte count is stored,
  // so the file length is exact rather than rounded up to 128.
  CPMDiskWriter w{CPMDiskSpec{.kind = fixtures::CPMDiskKind::CPCData, .tracks = 80}};
  // 131103 is just over 128 KiB. Taken modulo 65536 it is 31, so a destination that truncated the
  // length would accept a 31-byte file instead of refusing.
  Bytes big = fixtures::Counting(131103, 1);
  std::fill(big.begin() + 70000, big.end(), 0);
  w.AddFile({.name = "BIG", .ext = "DAT", .data = big, .recordLastRecordBytes = true});
  // This file is one byte over the tape block limit, the smallest size that must still be refused.
  w.AddFile({.name = "EDGE", .ext = "BIN", .data = Bytes(kMaxTapeBlockData + 1, 0x11), .recordLastRecordBytes = true});
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/cpc.dsk"] = w.Image();
  auto dsk = NewDSKDataSource("/mem/cpc.dsk", parent);
  auto item = dsk->GetItem("dsk_0_BIG.DAT");
  ASSERT_TRUE(item) << item.error().message;
  ASSERT_EQ((*item)->GetMetadata().ZX->Data.size(), 131103u);
  auto edge = dsk->GetItem("dsk_1_EDGE.BIN");
  ASSERT_TRUE(edge);

  parent->Files["/mem/out.tap"] = {};
  parent->Files["/mem/out.tzx"] = fixtures::TzxFile(1, 20, {});
  parent->Files["/mem/out.trd"] = fixtures::MakeTRD({});
  parent->Files["/mem/out.scl"] = fixtures::MakeSCL({});
  const std::vector<std::pair<std::string, SourcePtr>> destinations = {
      {"/mem/out.tap", NewTAPDataSource("/mem/out.tap", parent)},
      {"/mem/out.tzx", NewTZXDataSource("/mem/out.tzx", parent)},
      {"/mem/out.trd", NewTRDDataSource("/mem/out.trd", parent)},
      {"/mem/out.scl", NewSCLDataSource("/mem/out.scl", parent)},
  };
  for (const auto& [path, dst] : destinations) {
    // Each destination's image is captured before its imports. Both refusals must leave that image
    // byte-for-byte unchanged.
    const Bytes before = parent->Files[path];
    for (const auto& it : {*item, *edge}) {
      auto r = dst->ImportItem(*it);
      ASSERT_FALSE(r) << path << " took " << it->String();
      EXPECT_EQ(r.error().message, "file is too large for the destination format") << path;
    }
    EXPECT_EQ(parent->Files[path], before) << path;
  }
  // The Hobeta export refuses the oversized file with the same message as the image destinations.
  auto record = HobetaExportRecord(**item);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message, "file is too large for the destination format");
}

}  // namespace
}  // namespace tolvane
