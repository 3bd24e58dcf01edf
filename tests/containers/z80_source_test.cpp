// Z80 source: pages by machine, status line, in-place edits and refusals.
#include <gtest/gtest.h>

#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "snapshot/datasource_z80.hpp"

namespace tolvane {
namespace {

using fixtures::MemSource;
using fixtures::Z80PagePattern;
using fixtures::Z80V23;

constexpr const char* kPath = "/mem/game.z80";

// Every test opens its image through this wrapper, so o.source is a Z80 source over kPath and
// o.parent is the in-memory parent holding the bytes. o.Image() gives the parent's current bytes,
// so a test can see what a write changed.
struct Opened : fixtures::MemImage<Z80DataSource> {
  explicit Opened(Bytes file) : MemImage(kPath, std::move(file), NewZ80DataSource) {}
};

// A version 3, 128K image holding pages 5, 8, 3 and 10 in that file order. The options reappear
// verbatim in the status line, for example "Port 0x7FFD: 0x17".
Bytes snapshot128() {
  std::vector<fixtures::Z80PageSpec> pages;
  // The third field is p != 8, so page 8 is the only page stored uncompressed. The later tests
  // rely on this split: RAM bank 5 is edited in place, and RAM bank 2 has to be compressed again.
  for (std::uint8_t p : {5, 8, 3, 10}) pages.push_back({p, Z80PagePattern(p), p != 8});
  return Z80V23({.version = 3, .mode = 4, .port7FFD = 0x17, .intMode = 1, .iff1 = true}, pages);
}

// Rows keep the file's page order, and each ID is the row index, "_" and the name. File pages 5,
// 8, 3 and 10 are listed as RAM banks 2, 5, 0 and 7.
TEST(Z80Source, PagesOf128KWithAddressesWhereTheyArePagedIn) {
  Opened o(snapshot128());
  // Before the file has been listed there is nothing to report.
  EXPECT_EQ(o.source->GetStatusLine(0), "");
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> got;
  for (const auto& r : *rows) got.emplace_back(r.ID, r.Name, r.Cells.at(0).Text, r.Cells.at(1).Text);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
                     {"0_RAM bank 2", "RAM bank 2", "32768", "16384"},
                     {"1_RAM bank 5", "RAM bank 5", "16384", "16384"},
                     {"2_RAM bank 0", "RAM bank 0", "49152", "16384"},
                     {"3_RAM bank 7", "RAM bank 7", "49152", "16384"}}));
  EXPECT_EQ((*rows)[0].Cells[0].Align, Align::Right);
  EXPECT_EQ(o.source->GetStatusLine(0), "Z80 v.3 | HW: 128K | Int: IM1/EI | Port 0x7FFD: 0x17");
  // A nonzero selection count is appended to the same line, for example "| Selected: 4".
  EXPECT_EQ(o.source->GetStatusLine(4), "Z80 v.3 | HW: 128K | Int: IM1/EI | Port 0x7FFD: 0x17 | Selected: 4");

  auto item = o.source->GetItem("2_RAM bank 0");
  ASSERT_TRUE(item);
  const auto md = (*item)->GetMetadata();
  EXPECT_EQ(md.FS->Size, 16384);
  EXPECT_EQ(md.FS->BaseName, "RAM bank 0");
  // A page carries FileType 3, and its Start equals the address column. Its data is the stored
  // page: file page 3, which is bank 0.
  EXPECT_EQ(md.ZX->FileType, 3);
  EXPECT_EQ(md.ZX->Start, 49152);
  EXPECT_EQ(md.ZX->Length, 16384);
  EXPECT_EQ(std::string(md.ZX->FileName.begin(), md.ZX->FileName.end()), "RAM bank 0");
  EXPECT_EQ(md.ZX->Data, Z80PagePattern(3));
  EXPECT_EQ(*ReadItemBytes(**item, 64 << 20), Z80PagePattern(3));
}

TEST(Z80Source, FortyEightKStatusAndNames) {
  // The 48K layout has no 128K bank names, so file page 3 is listed as "Page 3" with address 0.
  // The status line has no port field, and iff1 false shows as DI.
  Opened o(Z80V23({.version = 2, .mode = 0, .intMode = 2, .iff1 = false},
                  {{8, Z80PagePattern(8), true}, {3, Z80PagePattern(3), false}}));
  auto rows = o.source->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[1].Name, "Page 3");
  EXPECT_EQ((*rows)[1].Cells[0].Text, "0");
  EXPECT_EQ(o.source->GetStatusLine(0), "Z80 v.2 | HW: 48K | Int: IM2/DI");
}

// RAM bank 5 is the uncompressed page 8. Flipping the bits 0x81 at byte 4321 must rewrite the file
// with one parent write and change exactly one byte.
TEST(Z80Source, UncompressedPageEditChangesExactlyThatByte) {
  Opened o(snapshot128());
  const Bytes before = o.Image();
  auto item = o.source->GetItem("1_RAM bank 5");
  ASSERT_TRUE(item);
  Bytes edited = Z80PagePattern(8);
  edited[4321] ^= 0x81;
  auto ok = (*item)->Write(edited);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(o.parent->Writes, 1);
  std::size_t differing = 0;
  // Comparing index by index is valid only because an uncompressed page is rewritten in place, so
  // the file keeps its length.
  for (std::size_t i = 0; i < before.size(); ++i) differing += before[i] != o.Image()[i];
  EXPECT_EQ(differing, 1u);
  auto reloaded = o.source->GetItem("1_RAM bank 5");
  ASSERT_TRUE(reloaded);
  EXPECT_EQ((*reloaded)->GetMetadata().ZX->Data, edited);
}

// A compressed page is written back compressed. Its new length moves every page stored after it,
// so bank 7 is read back to prove it kept its data.
TEST(Z80Source, CompressedAndVersionOnePagesSaveCompressedAgain) {
  Opened o(snapshot128());
  auto compressed = *o.source->GetItem("0_RAM bank 2");
  Bytes edited = Z80PagePattern(5);
  // The lone 0xED tests the compressor's escape handling: one ED not followed by another must
  // still come back as the same literal.
  edited[20] = 0xED;  // a lone ED among the literals
  edited[200] ^= 0x5A;
  ASSERT_TRUE(compressed->Write(edited));
  auto reloaded = o.source->GetItem("0_RAM bank 2");
  ASSERT_TRUE(reloaded);
  EXPECT_EQ((*reloaded)->GetMetadata().ZX->Data, edited);
  // The pages stored after it moved but kept their bytes.
  EXPECT_EQ((*o.source->GetItem("3_RAM bank 7"))->GetMetadata().ZX->Data, Z80PagePattern(10));

  // A version 1 file stores all 48K of RAM as one block, packed or not. Each variant must
  // reproduce exactly the image Z80V1 builds from the edited RAM.
  for (bool packed : {true, false}) {
    Bytes ram(49152, 0x11);
    Opened v1(fixtures::Z80V1(ram, packed));
    auto item = v1.source->GetItem("2_RAM bank 0");
    ASSERT_TRUE(item);
    Bytes page(16384, 0x22);
    page[5] = 0xED;
    ASSERT_TRUE((*item)->Write(page)) << packed;
    // "2_RAM bank 0" is the third 16K page of the block, so the same edit lands at offset 32768.
    std::copy(page.begin(), page.end(), ram.begin() + 32768);
    EXPECT_EQ(v1.Image(), fixtures::Z80V1(ram, packed)) << "the file as it would be saved with that RAM";
  }
}

TEST(Z80Source, WriteRefusals) {
  Opened o(snapshot128());
  auto item = *o.source->GetItem("1_RAM bank 5");
  // Only a full 16384-byte page is accepted; any other length is refused before anything is
  // written.
  auto size = item->Write(Bytes(100, 0));
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error().message, "data size mismatch: expected 16384, got 100");

  // The parent's write error "no space left on device" comes back wrapped as "failed to save Z80:
  // write <path>: ...".
  o.parent->FailWrites = true;
  auto failed = item->Write(Z80PagePattern(8));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "failed to save Z80: write /mem/game.z80: no space left on device");

  // A write aimed anywhere but at the listed page writes nothing.
  o.parent->FailWrites = false;
  // The page number is now 9 instead of 1, so the identity no longer matches any listed page.
  // WriteBack refuses it as stale.
  ListedItem listed = ListedIdentity(*item, true);
  listed.ID = "9_RAM bank 5";
  const std::string stale = "RAM bank 5 has changed on disk since it was listed; nothing was written";
  EXPECT_EQ(o.source->WriteBack(listed, Z80PagePattern(8)).error().message, stale);

  // With the file gone, the write fails on opening the file, before anything is saved.
  o.parent->Files.erase(kPath);
  EXPECT_EQ(item->Write(Z80PagePattern(8)).error().message,
            "open /mem/game.z80: no such file or directory");

  // An item keeps its container: the edit lands after the panel moved on.
  o.parent->Files[kPath] = snapshot128();
  // Dropping the source leaves the item holding its container, so the write still reaches the
  // parent.
  o.source.reset();
  ASSERT_TRUE(item->Write(Bytes(16384, 0x42)));
  EXPECT_NE(o.parent->Files[kPath], snapshot128());
}

TEST(Z80Source, RefusedOperationsAndLookups) {
  Opened o(snapshot128());
  fixtures::MemItem other("x", Bytes{1});
  // Pages are a fixed set, so import and delete are refused outright. The empty delete list shows
  // the refusal does not depend on what is asked for.
  EXPECT_EQ(o.source->ImportItem(other).error().message, "import is not supported for Z80 snapshots");
  EXPECT_EQ(o.source->DeleteItems({}).error().message, "delete is not supported for Z80 snapshots");
  EXPECT_EQ(o.source->ReadFile("x", 1 << 20).error().message, "ReadFile not applicable for Z80 nested");
  EXPECT_EQ(o.source->WriteFile("x", Bytes{}).error().message, "WriteFile not applicable for Z80 nested");
  EXPECT_EQ(o.source->NavigateInto("x").error().message, "item not navigable");
  EXPECT_EQ(o.source->GetItem("7_x").error().message, "item not found: 7_x");
  EXPECT_EQ(o.source->GetType(), "z80");
  EXPECT_EQ(o.source->GetVirtualDir(), kPath);
  // GetItems returns items in listing order, not request order, so bank 5 (row 1) comes before
  // bank 7 (row 3).
  auto items = o.source->GetItems({"3_RAM bank 7", "1_RAM bank 5"});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  EXPECT_EQ((*items)[0]->ID(), "1_RAM bank 5");

  // Twenty-nine bytes is one short of the 30-byte minimum. invalidate() makes the next listing
  // read the parent's new bytes.
  o.parent->Files[kPath] = Bytes(29, 0);
  o.source->invalidate();
  EXPECT_EQ(o.source->GetDisplayRows().error().message, "Z80 file too short: less than 30 bytes");
  // Without a parent there is nothing to read, and listing reports it.
  EXPECT_EQ(NewZ80DataSource(kPath, nullptr)->GetDisplayRows().error().message, "parent panel is nil");
}

}  // namespace
}  // namespace tolvane
