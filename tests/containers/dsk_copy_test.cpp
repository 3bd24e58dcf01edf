// +3DOS files copied out of a DSK image into TR-DOS images and tapes: a BASIC
// program keeps its variables, its program length and its autostart line.
#include <gtest/gtest.h>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "tape/datasource_tap.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

using fixtures::CPMDiskSpec;
using fixtures::CPMDiskWriter;
using fixtures::Plus3DOSFile;

// 100 bytes of program followed by 30 bytes of variables.
Bytes programAndVariables() {
  Bytes b;
  for (int i = 0; i < 100; ++i) b.push_back(static_cast<std::uint8_t>(i + 1));
  for (int i = 0; i < 30; ++i) b.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return b;
}

struct Disk {
  std::shared_ptr<fixtures::MemSource> parent = std::make_shared<fixtures::MemSource>();
  std::shared_ptr<DSKDataSource> source;
  Disk() {
    CPMDiskWriter w{CPMDiskSpec{}};
    w.AddFile({.name = "PROG", .ext = "BAS", .data = Plus3DOSFile(0, programAndVariables(), 20, 100)});
    w.AddFile({.name = "NOAUTO", .ext = "BAS", .data = Plus3DOSFile(0, programAndVariables(), 0x8000, 100)});
    w.AddFile({.name = "CODE", .ext = "BIN", .data = Plus3DOSFile(3, Bytes(300, 0x3C), 30000, 0x8000)});
    parent->Files["/mem/plus3.dsk"] = w.Image();
    source = NewDSKDataSource("/mem/plus3.dsk", parent);
  }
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

void expectTRDOSFiles(const std::vector<trdos::File>& files) {
  ASSERT_EQ(files.size(), 3u);
  const auto& prog = files[0];
  EXPECT_EQ(std::string(prog.FileName.begin(), prog.FileName.begin() + 8), "PROG    ");
  EXPECT_EQ(prog.FileExt, 'B');
  EXPECT_EQ(prog.Start, 130) << "start field: program and variables";
  EXPECT_EQ(prog.Length, 100) << "length field: the program alone";
  const Bytes want = withMarker(20);
  ASSERT_GE(prog.Data.size(), want.size());
  EXPECT_EQ(Bytes(prog.Data.begin(), prog.Data.begin() + want.size()), want);

  const auto& noAuto = files[1];
  EXPECT_EQ(noAuto.Start, 130);
  EXPECT_EQ(noAuto.Length, 100);
  EXPECT_EQ(noAuto.Data.size(), 256u);
  EXPECT_EQ(noAuto.Data[130], 0) << "no marker without an autostart line";

  const auto& code = files[2];
  EXPECT_EQ(code.FileExt, 'C');
  EXPECT_EQ(code.Start, 30000);
  EXPECT_EQ(code.Length, 300);
}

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
  EXPECT_EQ(std::string(prog.FileName.begin(), prog.FileName.end()), "PROG      ");
  EXPECT_EQ(prog.FileType, kTapeProgram);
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

}  // namespace
}  // namespace tolvane
