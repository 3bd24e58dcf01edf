// DSK source: rows, item metadata in ZX terms, status line, read-only refusals.
#include <gtest/gtest.h>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"

namespace tolvane {
namespace {

using fixtures::CPMDiskSpec;
using fixtures::CPMDiskWriter;
using fixtures::MemSource;
using fixtures::Plus3DOSFile;

// Path at which the in-memory parent holds the disk image. GetVirtualDir returns it unchanged, and
// GetPath returns its folder "/mem".
constexpr const char* kPath = "/mem/disk.dsk";

// Puts the image bytes into a MemSource parent under kPath and opens it with NewDSKDataSource.
// Tests then use `source`, and use `parent` to check that no write reached the image.
struct Opened : fixtures::MemImage<DSKDataSource> {
  explicit Opened(Bytes file) : MemImage(kPath, std::move(file), NewDSKDataSource) {}
};

// Flattens a row into ID, Name and then each cell text, so that a whole row compares in one
// EXPECT_EQ. For DSK rows the cells are Ext, Type, Size, Start and +3DOS.
std::vector<std::string> rowTexts(const DisplayRow& r) {
  std::vector<std::string> out = {r.ID, r.Name};
  for (const auto& c : r.Cells) out.push_back(c.Text);
  return out;
}

// IDs take the form dsk_<listing index>_<name>[.<ext>]. A file without a +3DOS header shows "-"
// for Type and Start, and its size in whole 128-byte records.
TEST(DSKSource, RowsOfThePlus3SampleDisk) {
  Opened o(fixtures::Plus3SampleDisk());
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ(rowTexts((*rows)[0]),
            (std::vector<std::string>{"dsk_0_DISK.BAS", "DISK", "BAS", "BASIC", "1234", "10", "Yes"}));
  EXPECT_EQ(rowTexts((*rows)[1]),
            (std::vector<std::string>{"dsk_1_SCREEN.BIN", "SCREEN", "BIN", "CODE", "6912", "16384", "Yes"}));
  EXPECT_EQ(rowTexts((*rows)[2]),
            (std::vector<std::string>{"dsk_2_README", "README", "", "-", "128", "-", "No"}))
      << "17 bytes in one record, no byte count recorded";
  // Ext and Type are left-aligned, Size and Start are right-aligned, and the +3DOS flag is
  // left-aligned again.
  const auto& cells = (*rows)[0].Cells;
  EXPECT_EQ(cells[0].Align, Align::Left);
  EXPECT_EQ(cells[1].Align, Align::Left);
  EXPECT_EQ(cells[2].Align, Align::Right);
  EXPECT_EQ(cells[3].Align, Align::Right);
  EXPECT_EQ(cells[4].Align, Align::Left);

  auto cols = o.source->GetColumns();
  std::vector<std::pair<std::string, int>> got;
  for (const auto& c : cols) got.emplace_back(c.Title, c.Width);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"Name", 0}, {"Ext", 4}, {"Type", 10}, {"Size", 7}, {"Start", 6}, {"+3DOS", 5}}));

  // With no selection the status line ends at Block; a non-zero count appends " | Selected: n".
  EXPECT_EQ(o.source->GetStatusLine(0),
            "Creator: Tolvane | Files: 3 | Geom: 9/Trk, 512 B | Res: 1 | Block: 1024 B");
  EXPECT_EQ(o.source->GetStatusLine(2),
            "Creator: Tolvane | Files: 3 | Geom: 9/Trk, 512 B | Res: 1 | Block: 1024 B | Selected: 2");
}

// A headered BASIC file maps onto tape-style ZX metadata. The FS name and extension are split, and
// the ZX name is padded to 10 characters.
TEST(DSKSource, BasicFileLooksLikeATapeProgram) {
  Opened o(fixtures::Plus3SampleDisk());
  auto item = o.source->GetItem("dsk_0_DISK.BAS");
  ASSERT_TRUE(item) << item.error().message;
  auto* dsk = dynamic_cast<DSKItem*>(item->get());
  ASSERT_NE(dsk, nullptr);
  EXPECT_TRUE(dsk->HasPlus3Header());
  EXPECT_EQ(dsk->String(), "DISK.BAS");
  EXPECT_EQ(dsk->DisplayExt(), "BAS");
  EXPECT_EQ(dsk->Plus3TypeName(), "BASIC");
  const auto md = dsk->GetMetadata();
  ASSERT_TRUE(md.FS);
  EXPECT_EQ(md.FS->BaseName, "DISK");
  EXPECT_EQ(md.FS->Ext, ".BAS");
  // 128 bytes of header plus 1234 bytes of body make 1362, rounded up to 11 records of 128 bytes =
  // 1408.
  EXPECT_EQ(md.FS->Size, 1408) << "header and body in whole records";
  ASSERT_TRUE(md.ZX);
  EXPECT_EQ(md.ZX->FileExt, 'B');
  EXPECT_EQ(md.ZX->FileType, 0);
  EXPECT_EQ(std::string(md.ZX->FileName.begin(), md.ZX->FileName.end()), "DISK      ");
  EXPECT_EQ(md.ZX->Length, 1234) << "program and variables";
  EXPECT_EQ(md.ZX->Start, 1200) << "the program alone, parameter 2";
  EXPECT_EQ(md.ZX->AutostartLine, 10) << "parameter 1";
  // The read is capped at 64 MiB. The fixture body holds i*3 truncated to a byte at offset i, so
  // checking the first two bytes and the last one shows the data starts and ends in the right
  // place.
  auto bytes = ReadItemBytes(*dsk, 64 << 20);
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), 1234u) << "the body without header or record padding";
  EXPECT_EQ((*bytes)[0], 0);
  EXPECT_EQ((*bytes)[1], 3);
  EXPECT_EQ((*bytes)[1233], static_cast<std::uint8_t>(1233 * 3));
}

// Each +3DOS type against the ZX view. As the want table shows, the third argument of Plus3DOSFile
// is always the Start cell. For type 0 it becomes AutostartLine and the fourth argument becomes
// Start. For every other type it becomes Start, and AutostartLine reads 0x8000.
TEST(DSKSource, ZXViewOfEachKindOfFile) {
  CPMDiskWriter w{CPMDiskSpec{}};
  const Bytes code = fixtures::Counting(500, 7);
  w.AddFile({.name = "NOAUTO", .ext = "BAS", .data = Plus3DOSFile(0, Bytes(40, 1), 0x8000, 30)});
  w.AddFile({.name = "NUMS", .ext = "", .data = Plus3DOSFile(1, Bytes(20, 2), 0x1234, 0)});
  w.AddFile({.name = "CHARS", .ext = "", .data = Plus3DOSFile(2, Bytes(20, 3), 0x4321, 0)});
  w.AddFile({.name = "LONGNAME", .ext = "c", .data = Plus3DOSFile(3, code, 30000, 0)});
  w.AddFile({.name = "ODD", .ext = "", .data = Plus3DOSFile(9, Bytes(10, 4), 5, 6)});
  w.AddFile({.name = "EMPTY", .ext = "", .data = Plus3DOSFile(3, Bytes{}, 40000, 0)});
  Opened o(w.Image());
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 6u);
  struct Want {
    char letter;
    std::uint8_t type;
    std::uint16_t start, autostart, length;
    std::string typeCell, startCell;
  };
  const std::vector<Want> want = {
      {'B', 0, 30, 0x8000, 40, "BASIC", "32768"},
      {'D', 1, 0x1234, 0x8000, 20, "Num Array", "4660"},
      {'D', 2, 0x4321, 0x8000, 20, "Chr Array", "17185"},
      {'C', 3, 30000, 0x8000, 500, "CODE", "30000"},
      {'C', 9, 5, 0x8000, 10, "Type 9", "5"},
      {'C', 3, 40000, 0x8000, 0, "CODE", "40000"},
  };
  // Rows are checked in listing order, which follows the order the files were added to the writer.
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE((*rows)[i].ID);
    auto item = *o.source->GetItem((*rows)[i].ID);
    const auto md = item->GetMetadata();
    EXPECT_EQ(md.ZX->FileExt, want[i].letter);
    EXPECT_EQ(md.ZX->FileType, want[i].type);
    EXPECT_EQ(md.ZX->Start, want[i].start);
    EXPECT_EQ(md.ZX->AutostartLine, want[i].autostart);
    EXPECT_EQ(md.ZX->Length, want[i].length);
    EXPECT_EQ(md.ZX->Data.size(), want[i].length);
    EXPECT_EQ((*rows)[i].Cells[1].Text, want[i].typeCell);
    EXPECT_EQ((*rows)[i].Cells[3].Text, want[i].startCell);
  }
  // The lowercase extension "c" given to the writer comes back as "C", both in the ID and in
  // FS->Ext.
  auto code3 = *o.source->GetItem("dsk_3_LONGNAME.C");
  EXPECT_EQ(code3->GetMetadata().ZX->Data, code);
  EXPECT_EQ(code3->GetMetadata().FS->Ext, ".C");
  auto empty = *o.source->GetItem("dsk_5_EMPTY");
  // An empty body makes GetReader fail with "EOF" instead of handing out a reader that returns
  // nothing.
  EXPECT_EQ(empty->GetReader().error().message, "EOF") << "a header with no body reads as empty";
}

// recordLastRecordBytes lets BIG keep its exact 70000 bytes. NAME has no such count and shows one
// whole record, 128.
TEST(DSKSource, HeaderlessFilesKeepTheirFullSize) {
  CPMDiskWriter w{CPMDiskSpec{}};
  const Bytes big = fixtures::Counting(70000, 5);
  w.AddFile({.name = "BIG", .ext = "BIN", .data = big, .recordLastRecordBytes = true});
  w.AddFile({.name = "A", .ext = "", .data = {1}, .recordLastRecordBytes = true});
  w.AddFile({.name = "B", .ext = "", .data = {2}});
  w.AddFile({.name = "NAME", .ext = "", .data = {3}});
  Opened o(w.Image());
  auto rows = *o.source->GetDisplayRows();
  EXPECT_EQ(rowTexts(rows[0]),
            (std::vector<std::string>{"dsk_0_BIG.BIN", "BIG", "BIN", "-", "70000", "-", "No"}));
  EXPECT_EQ(rowTexts(rows[3]), (std::vector<std::string>{"dsk_3_NAME", "NAME", "", "-", "128", "-", "No"}));
  auto item = *o.source->GetItem("dsk_0_BIG.BIN");
  const auto md = item->GetMetadata();
  EXPECT_EQ(md.FS->Size, 70000);
  // The length saturates at 0xFFFF. Truncating instead would give 70000 - 65536 = 4464.
  EXPECT_EQ(md.ZX->Length, 0xFFFF) << "as much as 16 bits say, never the size modulo 65536";
  EXPECT_EQ(md.ZX->FileExt, 'C');
  EXPECT_EQ(md.ZX->FileType, 0);
  EXPECT_EQ(md.ZX->Start, 0);
  EXPECT_EQ(md.ZX->AutostartLine, 0x8000);
  EXPECT_EQ(*ReadItemBytes(*item, 64 << 20), big);
  // A headerless file reports type 0, so Plus3TypeName gives BASIC. The row's Type cell still
  // shows "-" because there is no header.
  EXPECT_EQ(dynamic_cast<DSKItem&>(*item).Plus3TypeName(), "BASIC") << "type 0 names BASIC; rows show -";
}

TEST(DSKSource, EveryChangeIsRefused) {
  Opened o(fixtures::Plus3SampleDisk());
  // A copy of the image bytes, compared at the end to show that nothing was written back to the
  // parent.
  const Bytes before = o.parent->Files[kPath];
  auto item = *o.source->GetItem("dsk_1_SCREEN.BIN");
  EXPECT_EQ(item->Write(Bytes(6912, 0)).error().message, "DSK format is read-only");
  fixtures::MemItem other("x", Bytes{1});
  EXPECT_EQ(o.source->ImportItem(other).error().message, "DSK format is read-only");
  EXPECT_EQ(o.source->DeleteItems({"dsk_1_SCREEN.BIN"}).error().message, "DSK format is read-only");
  EXPECT_EQ(o.source->ReadFile("dsk_1_SCREEN.BIN", 1 << 20).error().message, "ReadFile not applicable for DSK nested");
  EXPECT_EQ(o.source->WriteFile("x", Bytes{}).error().message,
            "WriteFile not applicable for DSK nested");
  EXPECT_EQ(o.parent->Writes, 0);
  EXPECT_EQ(o.parent->Files[kPath], before);
}

// Sort leaves the listing unchanged and no columns are offered for sorting. A fresh source over
// the same parent lists the same IDs in the same order.
TEST(DSKSource, ListingIsStableAndUnsorted) {
  Opened o(fixtures::Plus3SampleDisk());
  auto first = *o.source->GetDisplayRows();
  o.source->Sort(0, false);
  auto second = *o.source->GetDisplayRows();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].ID, second[i].ID);
  EXPECT_TRUE(o.source->GetSortableColumns().empty());

  auto again = NewDSKDataSource(kPath, o.parent);
  auto third = *again->GetDisplayRows();
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].ID, third[i].ID);

  // GetItems returns items in listing order, not in request order: DISK.BAS comes first although
  // it was asked for second.
  auto items = o.source->GetItems({"dsk_2_README", "dsk_0_DISK.BAS"});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0]->ID(), "dsk_0_DISK.BAS");
}

TEST(DSKSource, LoadErrorsAndNavigation) {
  // 255 bytes is one short of the 256-byte minimum.
  Opened o(Bytes(255, 0));
  EXPECT_EQ(o.source->GetDisplayRows().error().message, "DSK file too short (less than 256 bytes)");
  // The status line still renders after a failed load, with an empty creator and the default
  // geometry.
  EXPECT_EQ(o.source->GetStatusLine(0), "Creator:  | Files: 0 | Geom: 9/Trk, 512 B | Res: 1 | Block: 1024 B");
  // GetItem reports the load failure instead of "item not found".
  EXPECT_EQ(o.source->GetItem("dsk_0_X").error().message, "DSK file too short (less than 256 bytes)");
  EXPECT_EQ(NewDSKDataSource(kPath, nullptr)->GetDisplayRows().error().message, "parent panel is nil");

  Opened good(fixtures::CPCSampleDisk());
  EXPECT_FALSE(good.source->CanNavigateInto("dsk_0_HELLO.TXT"));
  EXPECT_EQ(good.source->NavigateInto("dsk_0_HELLO.TXT").error().message, "item not navigable");
  EXPECT_EQ(good.source->GetItem("dsk_9").error().message, "item not found: dsk_9");
  EXPECT_EQ(good.source->GetType(), "dsk");
  EXPECT_EQ(good.source->GetPath(), "/mem");
  EXPECT_EQ(good.source->GetVirtualDir(), kPath);
  EXPECT_EQ(good.source->GetParentSource(), good.parent);
  // The CPC sample shows Res: 0, where the +3 sample shows 1.
  EXPECT_EQ(good.source->GetStatusLine(0),
            "Creator: Tolvane | Files: 2 | Geom: 9/Trk, 512 B | Res: 0 | Block: 1024 B");
}

TEST(DSKItemID, WithoutHostMetadata) {
  // An item with no host metadata: the ID is just dsk_<index>, the names are empty, the reader
  // fails with "EOF", and the Size cell shows "-".
  DSKItem bare(4, ItemMetadata{}, std::nullopt);
  EXPECT_EQ(bare.ID(), "dsk_4");
  EXPECT_EQ(bare.DisplayName(), "");
  EXPECT_EQ(bare.Plus3TypeName(), "");
  EXPECT_EQ(bare.GetReader().error().message, "EOF");
  EXPECT_EQ(dskDisplayRow(bare).Cells[2].Text, "-");
}

}  // namespace
}  // namespace tolvane
