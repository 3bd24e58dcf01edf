// SNA source: regions, rows, status line, in-place edits and refusals.
#include <gtest/gtest.h>

#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "snapshot/datasource_sna.hpp"

namespace tolvane {
namespace {

using fixtures::MemSource;
using fixtures::SNA128;
using fixtures::SNA48;

// GetPath reports the directory "/mem" of this path, while GetVirtualDir reports the full path.
constexpr const char* kPath = "/mem/game.sna";

struct Opened : fixtures::MemImage<SNADataSource> {
  explicit Opened(Bytes file) : MemImage(kPath, std::move(file), NewSNADataSource) {}
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. On a load failure it returns an empty list, which the caller's comparison then rejects.
std::vector<std::string> rowNames(SNADataSource& s) {
  std::vector<std::string> out;
  auto rows = s.GetDisplayRows();
  EXPECT_TRUE(rows);
  if (rows) {
    for (const auto& r : *rows) out.push_back(r.Name);
  }
  return out;
}

// Compares only up to the shorter length, so a size difference is reported by the EXPECT_EQ above
// rather than counted here.
std::size_t differingBytes(const Bytes& a, const Bytes& b) {
  EXPECT_EQ(a.size(), b.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

TEST(SNASource, FortyEightKListsOneRegion) {
  Opened o(SNA48({.intMode = 2, .iff2 = false}));
  // The header is parsed only when rows are loaded, so the status line stays empty until
  // GetDisplayRows runs.
  EXPECT_EQ(o.source->GetStatusLine(0), "") << "nothing loaded yet";
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 1u);
  const auto& r = (*rows)[0];
  EXPECT_EQ(r.ID, "0_RAM dump");
  EXPECT_EQ(r.Name, "RAM dump");
  EXPECT_FALSE(r.IsDir);
  ASSERT_EQ(r.Cells.size(), 2u);
  // The 48K dump covers 0x4000 to 0xFFFF, which is 16384 to 65535: 49152 bytes.
  EXPECT_EQ(r.Cells[0].Text, "16384");
  EXPECT_EQ(r.Cells[0].Align, Align::Right);
  EXPECT_EQ(r.Cells[1].Text, "49152");
  EXPECT_EQ(r.Cells[1].Align, Align::Right);
  EXPECT_EQ(o.source->GetStatusLine(0), "Type: 48K | Int: IM2/DI");
  EXPECT_EQ(o.source->GetStatusLine(2), "Type: 48K | Int: IM2/DI | Selected: 2");

  auto cols = o.source->GetColumns();
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].Title, "Name");
  EXPECT_EQ(cols[0].Width, 0);
  EXPECT_EQ(cols[1].Title, "Start");
  EXPECT_EQ(cols[1].Width, 7);
  EXPECT_EQ(cols[2].Title, "Length");
  EXPECT_EQ(cols[2].Color, colors::Yellow);
}

TEST(SNASource, ItemsCarryTheirBytesAndNameForCopies) {
  Opened o(SNA48());
  auto item = o.source->GetItem("0_RAM dump");
  ASSERT_TRUE(item) << item.error().message;
  EXPECT_EQ((*item)->String(), "RAM dump");
  const auto md = (*item)->GetMetadata();
  ASSERT_TRUE(md.FS);
  EXPECT_EQ(md.FS->Size, 49152);
  EXPECT_EQ(md.FS->BaseName, "RAM dump");
  EXPECT_EQ(md.FS->Ext, "");
  EXPECT_FALSE(md.FS->IsDir);
  ASSERT_TRUE(md.ZX);
  EXPECT_EQ(md.ZX->FileType, 3);
  EXPECT_EQ(md.ZX->Start, 16384);
  EXPECT_EQ(md.ZX->Length, 49152);
  // The region name is padded with spaces to the 10-byte ZX file name.
  EXPECT_EQ(std::string(md.ZX->FileName.begin(), md.ZX->FileName.end()), "RAM dump  ");
  // The RAM image is everything after the 27-byte SNA register header.
  const Bytes ram(o.Image().begin() + 27, o.Image().end());
  EXPECT_EQ(md.ZX->Data, ram);
  EXPECT_FALSE(md.Permissions);
  auto bytes = ReadItemBytes(**item, 64 << 20);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, ram);
}

TEST(SNASource, BankListsByPortAndSize) {
  // 131103 = 27 + 49152 + 4 + 5 × 16384: header, 48K dump, 4 extra bytes (PC, port, TR-DOS flag),
  // then five banks. Port value 0x10 has low bits 0, so bank 0 is in the dump and the listed banks
  // are 1, 3, 4, 6 and 7.
  Opened small(SNA128(131103, {.port7FFD = 0x10}));
  EXPECT_EQ(rowNames(*small.source), (std::vector<std::string>{"RAM dump", "RAM bank 1", "RAM bank 3",
                                                               "RAM bank 4", "RAM bank 6", "RAM bank 7"}));
  // This file is one bank (16384 bytes) longer. With 0x05, bank 5 sits at 0xC000, so bank 0 is no
  // longer in the dump and is listed among the trailing banks.
  Opened large(SNA128(147487, {.port7FFD = 0x05}));
  EXPECT_EQ(rowNames(*large.source),
            (std::vector<std::string>{"RAM dump", "RAM bank 0", "RAM bank 1", "RAM bank 3", "RAM bank 4",
                                      "RAM bank 6", "RAM bank 7"}));
  auto rows = *large.source->GetDisplayRows();
  EXPECT_EQ(rows[3].ID, "3_RAM bank 3");
  // A bank row shows 49152 (0xC000, where banks are paged in) as its start and 16384 as its
  // length.
  EXPECT_EQ(rows[3].Cells[0].Text, "49152");
  EXPECT_EQ(rows[3].Cells[1].Text, "16384");
  auto item = large.source->GetItem("3_RAM bank 3");
  ASSERT_TRUE(item);
  const auto md = (*item)->GetMetadata();
  EXPECT_EQ(std::string(md.ZX->FileName.begin(), md.ZX->FileName.end()), "RAM bank 3");
  EXPECT_EQ(md.ZX->Data, fixtures::SNABankPattern(3));
}

TEST(SNASource, ASnapshotOneBankShortListsTheBanksItHolds) {
  // With port value 0x05, six trailing banks are expected, but a 131103-byte file holds only five.
  // Bank 7 is therefore absent and the status line says the file is cut short.
  Opened o(SNA128(131103, {.port7FFD = 0x05}));
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  std::vector<std::string> names;
  for (const auto& r : *rows) names.push_back(r.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"RAM dump", "RAM bank 0", "RAM bank 1", "RAM bank 3", "RAM bank 4",
                                             "RAM bank 6"}));
  EXPECT_NE(o.source->GetStatusLine(0).find(" | Cut short"), std::string::npos);
}

TEST(SNASource, StatusLineOf128K) {
  Opened o(SNA128(131103, {.intMode = 1, .iff2 = true, .port7FFD = 0x10, .trdosPaged = 0, .pc = 0x8000}));
  ASSERT_TRUE(o.source->GetDisplayRows());
  EXPECT_EQ(o.source->GetStatusLine(0),
            "Type: 128K | Int: IM1/EI | Port 0x7FFD: 0x10 | TR-DOS ROM: Off | PC: 8000");
  Opened on(SNA128(147487, {.intMode = 2, .iff2 = false, .port7FFD = 0x0A, .trdosPaged = 1, .pc = 0x00AB}));
  ASSERT_TRUE(on.source->GetDisplayRows());
  EXPECT_EQ(on.source->GetStatusLine(1),
            "Type: 128K | Int: IM2/DI | Port 0x7FFD: 0x0A | TR-DOS ROM: On | PC: 00AB | Selected: 1");
}

TEST(SNASource, EditingOneByteOfABankChangesOneByteOfTheFile) {
  Opened o(SNA128(131103, {.port7FFD = 0x10}));
  const Bytes before = o.Image();
  // In the 0x10 layout the rows are the dump then banks 1, 3, 4, 6 and 7, so the row with index 2
  // is bank 3.
  auto item = o.source->GetItem("2_RAM bank 3");
  ASSERT_TRUE(item);
  Bytes edited = fixtures::SNABankPattern(3);
  edited[1234] ^= 0x5A;
  auto ok = (*item)->Write(edited);
  ASSERT_TRUE(ok) << ok.error().message;
  // A successful Write saves through the parent exactly once.
  EXPECT_EQ(o.parent->Writes, 1);
  EXPECT_EQ(differingBytes(before, o.Image()), 1u);
  EXPECT_EQ(o.Image()[49183 + 16384 * 1 + 1234], edited[1234]);  // banks 1, 3, ...: bank 3 is second
  auto reloaded = o.source->GetItem("2_RAM bank 3");
  ASSERT_TRUE(reloaded);
  EXPECT_EQ((*reloaded)->GetMetadata().ZX->Data, edited) << "the source reads the file again after a save";
}

TEST(SNASource, EditingTheRAMDumpOf48K) {
  Opened o(SNA48());
  const Bytes before = o.Image();
  auto item = *o.source->GetItem("0_RAM dump");
  // In a 48K file the dump starts at byte 27, so dump byte 0 is image[27] and dump byte 49151 is
  // the last byte of the file.
  Bytes edited(before.begin() + 27, before.end());
  edited[0] ^= 1;
  edited[49151] ^= 1;
  ASSERT_TRUE(item->Write(edited));
  EXPECT_EQ(differingBytes(before, o.Image()), 2u);
  EXPECT_NE(o.Image()[27], before[27]);
  EXPECT_NE(o.Image().back(), before.back());
}

TEST(SNASource, TwiceStoredBankStaysIdentical) {
  Opened o(SNA128(147487, {.port7FFD = 0x05}));
  const Bytes before = o.Image();
  auto item = *o.source->GetItem("0_RAM dump");
  Bytes edited(before.begin() + 27, before.begin() + 27 + 49152);
  // 0xC100 - 0x4000 = 0x8100 is the offset within the dump. With port value 0x05, bank 5 also
  // appears at 0x4000, whose offset 0x0100 must be updated as well, so two file bytes change.
  edited[0xC100 - 0x4000] = 0x99;  // the copy at 0xC000 of bank 5
  ASSERT_TRUE(item->Write(edited));
  EXPECT_EQ(differingBytes(before, o.Image()), 2u);
  EXPECT_EQ(o.Image()[27 + 0x0100], 0x99) << "bank 5 at 0x4000 follows";
  EXPECT_EQ(o.Image()[27 + 0x8100], 0x99);

  const Bytes saved = o.Image();
  auto again = *o.source->GetItem("0_RAM dump");
  Bytes contradicting(saved.begin() + 27, saved.begin() + 27 + 49152);
  // Offsets 0x0200 and 0x8200 are the same byte of bank 5 at addresses 16896 (0x4200) and 49664
  // (0xC200). Two different values cannot both be stored, so the whole write is refused.
  contradicting[0x0200] = 0x01;
  contradicting[0x8200] = 0x02;
  auto refused = again->Write(contradicting);
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().message,
      "conflicting edits to RAM bank 5, which the SNA file stores twice: addresses 16896 and 49664 must hold "
      "the same value");
  EXPECT_EQ(o.Image(), saved);
  // The count is still 1, from the first edit: the refusal happens before any save.
  EXPECT_EQ(o.parent->Writes, 1);
}

TEST(SNASource, TrailingBankOfLargeFileSurvivesAnEdit) {
  // The low bits of 0x13 page bank 3, so only five banks follow the dump and the last 16384 bytes
  // of this 147487-byte file lie beyond them. The size check shows that an edit keeps those bytes.
  Opened o(SNA128(147487, {.port7FFD = 0x13}));
  const Bytes before = o.Image();
  auto item = *o.source->GetItem("1_RAM bank 0");
  Bytes edited = fixtures::SNABankPattern(0);
  edited[7] ^= 0xFF;
  ASSERT_TRUE(item->Write(edited));
  ASSERT_EQ(o.Image().size(), 147487u);
  EXPECT_EQ(differingBytes(before, o.Image()), 1u);
}

TEST(SNASource, WriteRefusals) {
  Opened o(SNA128(131103));
  auto item = *o.source->GetItem("1_RAM bank 1");
  auto shortWrite = item->Write(Bytes(5, 0));
  ASSERT_FALSE(shortWrite);
  // A bank write must be exactly one bank, 16384 bytes.
  EXPECT_EQ(shortWrite.error().message, "data size mismatch: expected 16384, got 5");

  // A region built on its own has no source behind it, so Write refuses. An empty region gives no
  // reader and reports EOF instead.
  MemoryRegionItem bare(0, "RAM dump", 16384, Bytes{1, 2, 3});
  auto readOnly = bare.Write(Bytes{4, 5, 6});
  ASSERT_FALSE(readOnly);
  EXPECT_EQ(readOnly.error().message, "item is read-only");
  MemoryRegionItem empty(0, "x", 0, {});
  auto reader = empty.GetReader();
  ASSERT_FALSE(reader);
  EXPECT_EQ(reader.error().message, "EOF");

  const Bytes before = o.Image();
  o.parent->FailWrites = true;
  auto failed = item->Write(fixtures::SNABankPattern(7));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "failed to save SNA: write /mem/game.sna: no space left on device");
  // A failed save leaves the parent's copy as it was.
  EXPECT_EQ(o.Image(), before);

  o.parent->FailWrites = false;
  // Cut to 100 bytes, the file is a 48K snapshot cut short: it has no such bank.
  o.parent->Files[kPath].resize(100);
  auto reparse = item->Write(fixtures::SNABankPattern(7));
  ASSERT_FALSE(reparse);
  // Before saving, Write reads and parses the file again. A bank that the new layout no longer
  // holds is refused instead of being written.
  EXPECT_EQ(reparse.error().message, "RAM bank 1 has changed on disk since it was listed; nothing was written");

  o.parent->Files.erase(kPath);
  auto reread = item->Write(fixtures::SNABankPattern(7));
  ASSERT_FALSE(reread);
  // Once the file is gone, the re-read fails with the parent's open error.
  EXPECT_EQ(reread.error().message, "open /mem/game.sna: no such file or directory");
}

TEST(SNASource, BankWrittenAfterFileLostItsBanks) {
  Opened o(SNA128(131103, {.port7FFD = 0x10}));
  auto item = *o.source->GetItem("5_RAM bank 7");
  // Replacing the file with a 48K snapshot removes every bank, so writing bank 7 is refused and
  // the new file is left exactly as placed.
  o.parent->Files[kPath] = SNA48();
  auto r = item->Write(fixtures::SNABankPattern(7));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "RAM bank 7 has changed on disk since it was listed; nothing was written");
  EXPECT_EQ(o.parent->Files[kPath], SNA48());
}

TEST(SNASource, RefusedOperationsAndLookups) {
  Opened o(SNA128(131103));
  fixtures::MemItem other("x", Bytes{1});
  EXPECT_EQ(o.source->ImportItem(other).error().message, "import is not supported for SNA snapshots");
  EXPECT_EQ(o.source->DeleteItems({"0_RAM dump"}).error().message,
            "delete is not supported for SNA snapshots");
  EXPECT_EQ(o.source->ReadFile("0_RAM dump", 1 << 20).error().message, "ReadFile not applicable for SNA nested");
  EXPECT_EQ(o.source->WriteFile("0_RAM dump", Bytes{}).error().message, "WriteFile not applicable for SNA nested");
  EXPECT_FALSE(o.source->CanNavigateInto("0_RAM dump"));
  EXPECT_EQ(o.source->NavigateInto("0_RAM dump").error().message, "item not navigable");
  EXPECT_EQ(o.source->GetItem("9_RAM bank 9").error().message, "item not found: 9_RAM bank 9");
  EXPECT_TRUE(o.source->GetSortableColumns().empty());
  EXPECT_EQ(o.source->GetType(), "sna");
  EXPECT_EQ(o.source->GetPath(), "/mem");
  EXPECT_EQ(o.source->GetVirtualDir(), kPath);
  EXPECT_EQ(o.source->GetParentSource(), o.parent);

  ASSERT_TRUE(o.source->GetDisplayRows());
  EXPECT_EQ(o.source->GetItems({"3_RAM bank 4", "missing"}).error().message,
            "missing has changed on disk since it was listed; nothing was written");
  auto items = o.source->GetItems({"3_RAM bank 4", "0_RAM dump"});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  // Items come back in list order, not in the order they were requested.
  EXPECT_EQ((*items)[0]->ID(), "0_RAM dump") << "list order";
  EXPECT_EQ((*items)[1]->ID(), "3_RAM bank 4");

  auto orphan = NewSNADataSource(kPath, nullptr);
  // Without a parent nothing can be loaded, and GetPath falls back to the full virtual path.
  EXPECT_EQ(orphan->GetDisplayRows().error().message, "parent panel is nil");
  EXPECT_EQ(orphan->GetPath(), kPath);
}

}  // namespace
}  // namespace tolvane
