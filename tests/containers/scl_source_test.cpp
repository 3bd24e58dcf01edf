// SCL source: status line, import limits, delete down to the empty archive,
// messages, write-back and the registry factory.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "sources/extension_registry.hpp"
#include "trdos/datasource_trd.hpp"
#include "trdos/datasource_scl.hpp"

namespace tolvane {
namespace {

using fixtures::CodeFile;
using fixtures::MakeSCL;
using fixtures::MemItem;
using fixtures::MemSource;

// The same path is used to open the image and appears in the parent's write errors, as in "write
// /mem/files.scl: ...".
constexpr const char* kArchive = "/mem/files.scl";

fixtures::MemImage<SCLDataSource> Open(const Bytes& archive) { return {kArchive, archive, NewSCLDataSource}; }

// Builds n code files named F0, F1 and so on, each with the given number of sectors. The third
// argument to CodeFile is the index, so the file at index i has data Counting(sectors*256, i); the
// delete test relies on this.
std::vector<fixtures::TRDOSFileSpec> Files(int n, int sectors = 1) {
  std::vector<fixtures::TRDOSFileSpec> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(CodeFile(fmt::format("F{}", i), sectors, static_cast<std::uint8_t>(i)));
  }
  return out;
}

// The item carries only filesystem metadata and no ZX metadata, so the import must build the
// TR-DOS name and type from the base name and extension. Its data is Counting(size, 1).
MemItem HostItem(const std::string& base, const std::string& ext, std::size_t size) {
  ItemMetadata md;
  md.FS = FSMetadata{static_cast<std::int64_t>(size), false, base, ext};
  return MemItem(base + ext, fixtures::Counting(size, 1), md);
}

TEST(SCLSource, StatusLineCountsTheLastLoad) {
  auto o = Open(MakeSCL(Files(12)));
  // The count comes from the last GetDisplayRows load, so it reads 0 until rows have been loaded
  // once.
  EXPECT_EQ(o.source->GetStatusLine(0), "Files: 0") << "nothing loaded yet";
  ASSERT_TRUE(o.source->GetDisplayRows());
  EXPECT_EQ(o.source->GetStatusLine(0), "Files: 12");
  EXPECT_EQ(o.source->GetStatusLine(3), "Files: 12 | Selected: 3");
  EXPECT_EQ(o.source->GetType(), "scl");
  EXPECT_EQ(o.source->GetColumns().size(), 6u);
}

TEST(SCLSource, RowsLikeTRD) {
  fixtures::TRDOSFileSpec prog = fixtures::FileSpec(
      "BOOT", 'B', 110, 100, fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(10, 1), 1));
  auto o = Open(MakeSCL({prog, CodeFile("DATA", 2)}));
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // A row ID is made of the index, the 8-byte space-padded name, the type byte in decimal ('B' is
  // 66), then start and length. Cell 4 holds the BASIC autostart line (1 here, from BasicBody),
  // and "-" for a code file.
  EXPECT_EQ((*rows)[0].ID, "0_BOOT      _66_110_100");
  EXPECT_EQ((*rows)[0].Cells[4].Text, "1");
  EXPECT_EQ((*rows)[1].Cells[1].Text, "2");
  EXPECT_EQ((*rows)[1].Cells[4].Text, "-");
}

TEST(SCLSource, ImportAppendsFileAndData) {
  auto o = Open(MakeSCL(Files(2, 2)));
  ASSERT_TRUE(o.source->ImportItem(HostItem("loader", ".bin", 1000)));
  auto files = ParseSCL(o.Image());
  ASSERT_TRUE(files) << files.error().message;
  ASSERT_EQ(files->size(), 3u);
  const trdos::File& added = (*files)[2];
  // Short names are padded with spaces to 8 bytes, and the .bin extension becomes type 'C'.
  EXPECT_EQ(std::string(added.FileName.begin(), added.FileName.begin() + 8), "loader  ");
  EXPECT_EQ(added.FileExt, 'C');
  EXPECT_EQ(added.Length, 1000);
  Bytes want = fixtures::Counting(1000, 1);
  // Data is stored in whole 256-byte sectors. 1000 bytes need 4 sectors, so the file is
  // zero-padded to 1024 bytes.
  want.resize(1024, 0);
  EXPECT_EQ(added.Data, want);
  // The expected size is built from the layout: a 9-byte header (8-byte signature plus file
  // count), 14 bytes per directory entry, 256 bytes per sector (2 files × 2 sectors plus 4 new
  // sectors), and a 4-byte checksum. That gives 9 + 42 + 2048 + 4 = 2103.
  EXPECT_EQ(o.Image().size(), 9 + 3 * 14 + (4 + 4) * 256 + 4u);
}

TEST(SCLSource, LargestHostFileFitsAndOneMoreByteDoesNot) {
  // The sector count is one byte, so a file holds at most 255 × 256 = 65280 bytes. A 65281-byte
  // file would need a 256th sector.
  auto o = Open(MakeSCL(Files(3, 255)));
  const Bytes before = o.Image();
  auto tooBig = o.source->ImportItem(HostItem("big", ".bin", 65281));
  ASSERT_FALSE(tooBig);
  EXPECT_EQ(tooBig.error().message, "file is too large for the destination format");
  EXPECT_EQ(o.Image(), before);
  ASSERT_TRUE(o.source->ImportItem(HostItem("max", ".bin", 65280)));
  auto files = ParseSCL(o.Image());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 4u);
  EXPECT_EQ((*files)[3].Data.size(), 65280u);
}

TEST(SCLSource, ImportOf256thFileFailsAndLeavesArchive) {
  // Empty (0-sector) files reach the 255-file limit of the count byte without adding any data.
  auto o = Open(MakeSCL(Files(255, 0)));
  const Bytes before = o.Image();
  auto r = o.source->ImportItem(HostItem("one", ".c", 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "failed to rebuild SCL: too many files: 256 (max 255)");
  EXPECT_EQ(o.Image(), before);
  // The rebuild fails before any save, so the parent sees no write at all.
  EXPECT_EQ(o.parent->Writes, 0);
}

TEST(SCLSource, DeletingEveryFileLeavesTheEmptyArchive) {
  auto o = Open(MakeSCL(Files(3, 2)));
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows);
  std::vector<std::string> ids;
  for (const auto& r : *rows) ids.push_back(r.ID);
  ASSERT_TRUE(o.source->DeleteItems({ids[1]}));
  auto files = ParseSCL(o.Image());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  // Deleting the middle file shifts F2's 512 bytes up into the second slot, and Counting(512, 2)
  // is F2's pattern.
  EXPECT_EQ((*files)[1].Data, fixtures::Counting(512, 2)) << "data of the third file moved up";

  auto left = o.source->GetDisplayRows();
  ASSERT_TRUE(left);
  ASSERT_TRUE(o.source->DeleteItems({(*left)[0].ID, (*left)[1].ID}));
  // The empty archive is the signature, a zero count and the checksum 0x255 in little-endian
  // order. That checksum is the sum of the bytes before it: 83+73+78+67+76+65+73+82 = 597 = 0x255.
  EXPECT_EQ(o.Image(), (Bytes{'S', 'I', 'N', 'C', 'L', 'A', 'I', 'R', 0, 0x55, 0x02, 0, 0}));
  EXPECT_TRUE(ValidateSCL(o.Image()));
  auto none = o.source->GetDisplayRows();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(o.source->GetStatusLine(0), "Files: 0");
}

TEST(SCLSource, MessagesNameSCL) {
  auto o = Open(MakeSCL(Files(2)));
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows);
  // From here every parent write fails with the same message. Each operation wraps that message in
  // its own prefix, and the lines below pin each prefix.
  o.parent->FailWrites = true;
  const std::string full = "write /mem/files.scl: no space left on device";
  EXPECT_EQ(o.source->DeleteItems({(*rows)[0].ID}).error().message, "error saving SCL: " + full);
  EXPECT_EQ(o.source->ImportItem(HostItem("a", ".b", 3)).error().message, "failed to save SCL: " + full);
  std::array<std::uint8_t, 8> name{'N', 'E', 'W', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(o.source->RenameZX((*rows)[0].ID, name, 'C').error().message, "failed to save SCL: " + full);
  auto item = o.source->GetItem((*rows)[0].ID);
  ASSERT_TRUE(item);
  EXPECT_EQ((*item)->Write(Bytes(256, 0)).error().message, "failed to save SCL: " + full);
  EXPECT_EQ(o.source->ReadFile("x", 1 << 20).error().message, "ReadFile not applicable for SCL nested");
  EXPECT_EQ(o.source->WriteFile("x", Bytes{}).error().message, "WriteFile not applicable for SCL nested");

  // The archive holds 2 files of 1 sector, so its expected length is 9 + 2×14 + 2×256 + 4 = 553.
  // One extra byte makes the length check fail on the next load.
  o.Image().push_back(0);
  EXPECT_EQ(o.source->DeleteItems({}).error().message,
            "error loading SCL: SCL file length mismatch: expected 553, got 554");
  EXPECT_EQ(o.source->ImportItem(HostItem("a", ".b", 3)).error().message,
            "failed to load SCL items: SCL file length mismatch: expected 553, got 554");
}

TEST(SCLSource, RenameAndWriteBackRewriteTheArchive) {
  auto o = Open(MakeSCL(Files(2, 1)));
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows);
  std::array<std::uint8_t, 8> name{'R', 'E', 'N', 'A', 'M', 'E', 'D', ' '};
  ASSERT_TRUE(o.source->RenameZX((*rows)[1].ID, name, 'D'));
  auto renamed = o.source->GetDisplayRows();
  ASSERT_TRUE(renamed);
  // Renaming keeps the index, start (32768) and length (256), and changes only the name and the
  // type byte ('D' is 68).
  EXPECT_EQ((*renamed)[1].ID, "1_RENAMED   _68_32768_256");

  auto item = o.source->GetItem((*renamed)[1].ID);
  ASSERT_TRUE(item);
  // Writing an item replaces that file's data in place; the neighbouring file keeps its
  // Counting(256, 0) pattern.
  ASSERT_TRUE((*item)->Write(Bytes(256, 0xAB)));
  auto files = ParseSCL(o.Image());
  ASSERT_TRUE(files);
  EXPECT_EQ((*files)[1].Data, Bytes(256, 0xAB));
  EXPECT_EQ((*files)[0].Data, fixtures::Counting(256, 0));
}

TEST(SCLFactory, ValidatesThroughTheParent) {
  auto parent = std::make_shared<MemSource>();
  // These 8 signature bytes alone leave no room for the count byte, so validation fails before any
  // file is read.
  parent->Files["/mem/bad.scl"] = ToBytes("SINCLAIR");
  parent->Files["/mem/ok.scl"] = MakeSCL(Files(1));
  ExtensionRegistry registry;
  registry.Register(".scl", SCLFactory);
  registry.Register(".trd", TRDFactory);
  const DataSourceFactory* factory = registry.Get(".scl");
  ASSERT_NE(factory, nullptr);
  auto bad = (*factory)("/mem/bad.scl", parent);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "invalid SCL image: SCL data too short to read number of files");
  auto ok = (*factory)("/mem/ok.scl", parent);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)->GetType(), "scl");
  EXPECT_EQ((*ok)->GetVirtualDir(), "/mem/ok.scl");
  // Container names are matched by extension regardless of letter case.
  EXPECT_TRUE(registry.IsContainerName("X.SCL"));
  EXPECT_TRUE(registry.IsContainerName("x.Trd"));
}

TEST(SCLToTRD, FilesTravelBetweenImagesUnchanged) {
  auto parent = std::make_shared<MemSource>();
  fixtures::TRDOSFileSpec prog = fixtures::FileSpec(
      "PROG", 'B', 140, 100, fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(40, 3), 30));
  // A name starting with byte 0x01 must also pass through the copy unchanged.
  parent->Files["/mem/a.scl"] = MakeSCL({prog, CodeFile("\x01"
                                                        "DEL",
                                                        1, 4)});
  parent->Files["/mem/b.scl"] = MakeSCL({});
  auto from = NewSCLDataSource("/mem/a.scl", parent);
  auto to = NewSCLDataSource("/mem/b.scl", parent);
  auto rows = from->GetDisplayRows();
  ASSERT_TRUE(rows);
  for (const auto& row : *rows) {
    auto item = from->GetItem(row.ID);
    ASSERT_TRUE(item);
    ASSERT_TRUE(to->ImportItem(**item));
  }
  // Rows are imported in list order, so the destination ends up byte-identical to the source,
  // checksum included.
  EXPECT_EQ(parent->Files["/mem/b.scl"], parent->Files["/mem/a.scl"]);
}

}  // namespace
}  // namespace tolvane
