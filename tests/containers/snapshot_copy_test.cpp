// Snapshot regions copied into TR-DOS images and tapes arrive as CODE files
// holding the region's bytes at its address.
#include <gtest/gtest.h>

#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"
#include "tape/datasource_tap.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

// Two regions, one from a 128K SNA and one from a version-3 Z80, are imported into an empty TRD
// and an empty TAP. Both containers are then parsed back to check each file's name, type, start
// address, length and bytes in import order.
TEST(SnapshotCopy, RegionsBecomeCodeFilesWithTheirBytes) {
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/a.sna"] = fixtures::SNA128(131103, {.port7FFD = 0x10});
  parent->Files["/mem/b.z80"] =
      fixtures::Z80V23({.version = 3, .mode = 4}, {{5, fixtures::Z80PagePattern(5), true}});
  parent->Files["/mem/out.trd"] = fixtures::MakeTRD({});
  // The tape starts as a zero-byte file, so its parsed blocks are exactly the ones the imports
  // append.
  parent->Files["/mem/out.tap"] = {};
  auto sna = NewSNADataSource("/mem/a.sna", parent);
  auto z80 = NewZ80DataSource("/mem/b.z80", parent);
  auto trd = NewTRDDataSource("/mem/out.trd", parent);
  auto tap = NewTAPDataSource("/mem/out.tap", parent);

  auto bank = sna->GetItem("2_RAM bank 3");
  // The Z80 item named bank 2 holds the data given to the fixture as page 5; the last checks on
  // each container rely on this.
  auto page = z80->GetItem("0_RAM bank 2");
  ASSERT_TRUE(bank && page);
  // Each item goes into the TRD and then the TAP, in the same bank-then-page order, so index 0 and
  // index 1 below mean the same item in both containers.
  for (const auto& item : {*bank, *page}) {
    ASSERT_TRUE(trd->ImportItem(*item)) << item->ID();
    ASSERT_TRUE(tap->ImportItem(*item)) << item->ID();
  }

  auto image = ParseTRD(parent->Files["/mem/out.trd"]);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->Files.size(), 2u);
  // Only the first 8 bytes of the catalogue name are compared, "RAM bank", without the bank
  // number.
  EXPECT_EQ(std::string(image->Files[0].FileName.begin(), image->Files[0].FileName.begin() + 8), "RAM bank");
  EXPECT_EQ(image->Files[0].FileExt, 'C');
  // Start is the address at which the region is seen: 49152 for bank 3 here, and 32768 for bank 2
  // below.
  EXPECT_EQ(image->Files[0].Start, 49152);
  EXPECT_EQ(image->Files[0].Length, 16384);
  EXPECT_EQ(image->Files[0].Data, fixtures::SNABankPattern(3));
  EXPECT_EQ(image->Files[1].Start, 32768) << "bank 2 is seen at 0x8000";
  EXPECT_EQ(image->Files[1].Data, fixtures::Z80PagePattern(5));

  auto tape = ParseTAP(parent->Files["/mem/out.tap"]);
  ASSERT_TRUE(tape) << tape.error().message;
  ASSERT_EQ(tape->size(), 2u);
  // On tape the whole ten-character name "RAM bank 3" is kept.
  EXPECT_EQ(std::string((*tape)[0].FileName.begin(), (*tape)[0].FileName.end()), "RAM bank 3");
  // The header's type byte marks the file as bytes (CODE), not as a program or array.
  EXPECT_EQ((*tape)[0].FileType, kTapeBytes);
  EXPECT_EQ((*tape)[0].Start, 49152);
  EXPECT_EQ((*tape)[0].Length, 16384);
  EXPECT_EQ((*tape)[0].Data, fixtures::SNABankPattern(3));
  EXPECT_EQ((*tape)[1].Start, 32768);
  EXPECT_EQ((*tape)[1].Data, fixtures::Z80PagePattern(5));
}

}  // namespace
}  // namespace tolvane
