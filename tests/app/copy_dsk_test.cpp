// DSK images to host directories: the Hobeta choice only when a selected file has a +3DOS header,
// and files without one always written raw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panel.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "formats/hobeta.hpp"
#include "ops/image_to_host.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::PathExists;
using fixtures::ReadFileBytes;

// Lists the panel's display rows and fetches the items for their IDs; a failed fetch yields an
// empty vector, so a test fails on its size check instead of dereferencing an error.
std::vector<ItemPtr> Items(Panel& p) {
  auto rows = p.GetSource()->GetDisplayRows();
  EXPECT_TRUE(rows);
  std::vector<std::string> ids;
  if (rows) {
    for (const auto& r : *rows) ids.push_back(r.ID);
  }
  auto items = p.GetSource()->GetItems(ids);
  return items ? *items : std::vector<ItemPtr>{};
}

// Matches on the item's displayed name; a missing name records a non-fatal failure and returns
// nullptr, so the test goes on and any use of the result must check it first.
ItemPtr Named(const std::vector<ItemPtr>& items, const std::string& name) {
  for (const auto& it : items) {
    if (it->String() == name) return it;
  }
  ADD_FAILURE() << "no item " << name;
  return nullptr;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The sample +3 disk holds three files; marking both SCREEN.BIN (with a +3DOS header) and README
// (without one) must bring up the format choice, and the copy then writes each file in its own
// way.
TEST(ExportFromDSK, HeaderFilesBecomeHobetaAndHeaderlessFilesStayRaw) {
  AppHarness h;
  h.dir.Write("disk.dsk", fixtures::Plus3SampleDisk());
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "disk.dsk");
  ASSERT_EQ(h.Left().GetType(), "dsk");
  auto items = Items(h.Left());
  ASSERT_EQ(items.size(), 3u);
  auto screen = Named(items, "SCREEN.BIN");
  auto readme = Named(items, "README");
  ASSERT_TRUE(screen && readme);
  EXPECT_EQ(Plus3HeaderOf(*screen), std::optional<bool>(true));
  EXPECT_EQ(Plus3HeaderOf(*readme), std::optional<bool>(false));

  Mark(h, {screen->ID(), readme->ID()});
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy 2 items to " + out + "?")) << h.Screen();
  ASSERT_TRUE(h.Shows("Hobeta"));
  EXPECT_TRUE(h.Shows("Binary (Raw)"));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();

  // Hobeta is a 17-byte header followed by data padded to whole 256-byte sectors: 6912 bytes fill
  // exactly 27 sectors, so the file is 17 + 6912 bytes. Bytes 9–10 and 11–12 are little-endian
  // start (16384) and length (6912).
  const Bytes hob = ReadFileBytes(out + "/SCREEN.$C");
  ASSERT_TRUE(hobeta::IsHobeta(hob));
  EXPECT_EQ(hob.size(), 17u + 27u * 256u);
  EXPECT_EQ(hob[9] | (hob[10] << 8), 16384);
  EXPECT_EQ(hob[11] | (hob[12] << 8), 6912);
  EXPECT_TRUE(std::equal(hob.begin() + 17, hob.begin() + 17 + 6912, fixtures::Counting(6912, 0x40).begin()));
  // A headerless file is its CP/M records as the disk holds them (padding included).
  const Bytes raw = ReadFileBytes(out + "/README");
  // Raw output must equal the data the item itself reports, byte for byte.
  EXPECT_EQ(raw, readme->GetMetadata().ZX->Data);
  EXPECT_EQ(Text(raw).substr(0, 17), "headerless text\r\n");
  EXPECT_FALSE(PathExists(out + "/README.$C"));
}

// A CPC disk has no +3DOS headers, so the question goes straight to copying with no Hobeta choice,
// and the file arrives raw.
TEST(ExportFromDSK, NoChoiceWhenNoSelectedFileHasAHeader) {
  AppHarness h;
  h.dir.Write("cpc.dsk", fixtures::CPCSampleDisk());
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "cpc.dsk");
  auto items = Items(h.Left());
  auto hello = Named(items, "HELLO.TXT");
  ASSERT_TRUE(hello);
  ASSERT_TRUE(h.Left().SelectByID(hello->ID()));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy HELLO.TXT to " + out + "?")) << h.Screen();
  EXPECT_FALSE(h.Shows("Hobeta"));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  const Bytes raw = ReadFileBytes(out + "/HELLO.TXT");
  EXPECT_EQ(raw, hello->GetMetadata().ZX->Data);
  EXPECT_EQ(Text(raw).substr(0, 28), "hello from a CPC data disk\r\n");
}

// The overwrite check asks about the raw name of a headerless file even when Hobeta is chosen.
TEST(ExportFromDSK, TheOverwriteCheckUsesTheRawNameOfAHeaderlessFile) {
  // README already exists in out, so the check asks about it; Escape there also keeps SCREEN.$C
  // from being written.
  AppHarness h;
  h.dir.Write("disk.dsk", fixtures::Plus3SampleDisk());
  const std::string out = h.dir.MkDir("out");
  h.dir.Write("out/README", "old");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "disk.dsk");
  auto items = Items(h.Left());
  Mark(h, {Named(items, "SCREEN.BIN")->ID(), Named(items, "README")->ID()});
  h.Key(ui::FKey(5));
  Yes(h);
  EXPECT_TRUE(h.Shows("File README already exists in destination. Overwrite?")) << h.Screen();
  h.Key(ui::Key::Escape);  // cancels the whole copy
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(Text(ReadFileBytes(out + "/README")), "old");
  EXPECT_FALSE(PathExists(out + "/SCREEN.$C"));
}

// A +3DOS program leaves as Hobeta with the fields a copy into a TRD image gives it:
// start = program and variables, length = the program, the autostart marker after both.
TEST(ExportFromDSK, Plus3ProgramAsHobetaKeepsItsBasicFields) {
  // DISK.BAS leaves as DISK.$B with type byte 'B'. Byte 14 is the sector count: 1234 bytes of
  // program and variables plus the 4-byte marker make 1238 bytes, which round up to 5 sectors of
  // 256.
  AppHarness h;
  h.dir.Write("disk.dsk", fixtures::Plus3SampleDisk());
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "disk.dsk");
  auto prog = Named(Items(h.Left()), "DISK.BAS");
  ASSERT_TRUE(prog);
  ASSERT_TRUE(h.Left().SelectByID(prog->ID()));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Hobeta")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();

  const Bytes hob = ReadFileBytes(out + "/DISK.$B");
  ASSERT_TRUE(hobeta::IsHobeta(hob));
  EXPECT_EQ(hob[8], 'B');
  EXPECT_EQ(hob[9] | (hob[10] << 8), 1234) << "start: program and variables";
  EXPECT_EQ(hob[11] | (hob[12] << 8), 1200) << "length: the program alone";
  EXPECT_EQ(hob[14], 5);
  EXPECT_EQ(Bytes(hob.begin() + 17 + 1234, hob.begin() + 17 + 1238), (Bytes{0x80, 0xAA, 10, 0}))
      << "the autostart line follows as TR-DOS keeps it";
}

}  // namespace
}  // namespace tolvane::testing
