// Tape files copied into TR-DOS images: a program's two lengths swap places and
// its autostart line becomes the marker after program and variables.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "tape/datasource_tap.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

TEST(TapeToTRDOS, ProgramWithVariablesAndAutostartIntoTRD) {
  const Bytes program = fixtures::Counting(100, 1);
  const Bytes vars(30, 0x55);
  const Bytes body = fixtures::Concat({program, vars});
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/t.tap"] = fixtures::Concat({
      fixtures::TapHeaderFile(0, "loader", 10, 100, body),  // line 10, program 100
      fixtures::TapHeaderFile(3, "screen", 16384, 32768, fixtures::Counting(6912, 3)),  // code
      fixtures::TapHeaderFile(0, "norun", 0x8000, 100, body),                           // no autostart
  });
  parent->Files["/mem/d.trd"] = fixtures::MakeTRD({});
  auto tap = NewTAPDataSource("/mem/t.tap", parent);
  auto trd = NewTRDDataSource("/mem/d.trd", parent);
  auto rows = tap->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  for (const auto& row : *rows) {
    auto item = tap->GetItem(row.ID);
    ASSERT_TRUE(item) << item.error().message;
    ASSERT_TRUE(trd->ImportItem(**item)) << row.ID;
  }

  auto parsed = ParseTRD(parent->Files["/mem/d.trd"]);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->Files.size(), 3u);
  const trdos::File& loader = parsed->Files[0];
  EXPECT_EQ(std::string(loader.FileName.begin(), loader.FileName.begin() + 8), "loader  ");
  EXPECT_EQ(loader.FileExt, 'B');
  // On disk Start becomes 130 and Length 100, the reverse of the tape header's length 130 and
  // parameter 2 of 100.
  EXPECT_EQ(loader.Start, 130) << "program + variables";
  EXPECT_EQ(loader.Length, 100) << "program alone";
  EXPECT_EQ(loader.AutostartLine, 10);
  // Program, variables and the line-10 autostart, padded with zeros to one 256-byte sector.
  Bytes want = fixtures::BasicBody(program, vars, 10);
  want.resize(256, 0);
  EXPECT_EQ(loader.Data, want);
  // ExtractRawData undoes the disk layout and must give back the 130-byte body with no marker or
  // padding.
  EXPECT_EQ(trdos::ExtractRawData(loader.Data, loader.FileExt, loader.Start, loader.Length), body);

  const trdos::File& screen = parsed->Files[1];
  EXPECT_EQ(screen.FileExt, 'C');
  EXPECT_EQ(screen.Start, 16384);
  EXPECT_EQ(screen.Length, 6912);

  const trdos::File& norun = parsed->Files[2];
  EXPECT_EQ(norun.AutostartLine, trdos::kNoAutostart);
  // Without an autostart line nothing is appended: the body alone, padded to one sector.
  Bytes plain = body;
  plain.resize(256, 0);
  EXPECT_EQ(norun.Data, plain);

  auto listed = trd->GetDisplayRows();
  ASSERT_TRUE(listed);
  // The listing's fifth column shows the line, or "-" when there is none.
  EXPECT_EQ((*listed)[0].Cells[4].Text, "10");
  EXPECT_EQ((*listed)[2].Cells[4].Text, "-");
}

TEST(TapeToTRDOS, SameRulesIntoSCL) {
  const Bytes body = fixtures::Counting(40, 9);
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/t.tap"] = fixtures::TapHeaderFile(0, "prog", 1, 40, body);
  parent->Files["/mem/a.scl"] = fixtures::MakeSCL({});
  auto tap = NewTAPDataSource("/mem/t.tap", parent);
  auto scl = NewSCLDataSource("/mem/a.scl", parent);
  auto rows = tap->GetDisplayRows();
  ASSERT_TRUE(rows);
  auto item = tap->GetItem((*rows)[0].ID);
  ASSERT_TRUE(item);
  ASSERT_TRUE(scl->ImportItem(**item));
  auto files = ParseSCL(parent->Files["/mem/a.scl"]);
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].Start, 40);
  EXPECT_EQ((*files)[0].Length, 40);
  EXPECT_EQ((*files)[0].AutostartLine, 1);
}

}  // namespace
}  // namespace tolvane
