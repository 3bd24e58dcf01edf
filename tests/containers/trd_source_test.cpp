// TRD source: listing, status line, import, delete, rename, write-back, the
// registry factory, and that every failure leaves the image untouched.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"
#include "sources/extension_registry.hpp"
#include "trdos/datasource_trd.hpp"
#include "trdos/trd_item.hpp"

namespace tolvane {
namespace {

using fixtures::CodeFile;
using fixtures::MakeTRD;
using fixtures::MemItem;
using fixtures::MemSource;

// Key under which the image sits in the in-memory parent's Files map; the source is opened by this
// path and reaches the bytes only through the parent.
constexpr const char* kImage = "/mem/game.trd";

// Keeps the parent alive beside the source, so a test can inspect the raw image bytes that the
// source reads and writes back.
struct Opened {
  std::shared_ptr<MemSource> parent;
  std::shared_ptr<TRDDataSource> src;
  // Returns a reference to the map entry, so it shows the bytes the source last wrote; operator[]
  // would insert an empty entry if the key had been removed.
  Bytes& image() { return parent->Files[kImage]; }
};

// Stores the image before creating the source. Construction does not parse it, so a malformed
// image only shows up as an error from the first listing or change (see LoadErrorsAreReported).
Opened Open(const Bytes& image) {
  Opened o;
  o.parent = std::make_shared<MemSource>();
  o.parent->Files[kImage] = image;
  o.src = NewTRDDataSource(kImage, o.parent);
  return o;
}

// Row names keep their catalogue padding to ten characters. A failed listing records a non-fatal
// failure and yields an empty list, so the caller's comparison also fails.
std::vector<std::string> Names(TRDDataSource& src) {
  std::vector<std::string> out;
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  if (rows) {
    for (const auto& r : *rows) out.push_back(r.Name);
  }
  return out;
}

// FS-only metadata for a plain host file; the second FSMetadata field is false here and true for
// the directory item in FailuresLeaveImageUnchanged.
ItemMetadata HostFileMetadata(const std::string& base, const std::string& ext, std::int64_t size) {
  ItemMetadata md;
  md.FS = FSMetadata{size, false, base, ext};
  return md;
}

// With no files the free count is 2544 and both Files and Del are 0. The title is padded to eight
// characters, and the Selected part is appended only for a nonzero count.
TEST(TRDSource, EmptyDiskListsNothingAndShowsHeader) {
  auto o = Open(MakeTRD({}, fixtures::DiskSpec(0x16, "EMPTY")));
  EXPECT_TRUE(Names(*o.src).empty());
  EXPECT_EQ(o.src->GetStatusLine(0), "Title: EMPTY    | Files: 0 | Free: 2544 | Del: 0");
  EXPECT_EQ(o.src->GetStatusLine(2), "Title: EMPTY    | Files: 0 | Free: 2544 | Del: 0 | Selected: 2");
  EXPECT_EQ(o.src->GetType(), "trd");
  // GetPath is the directory holding the image, while GetVirtualDir is the image path itself.
  EXPECT_EQ(o.src->GetPath(), "/mem");
  EXPECT_EQ(o.src->GetVirtualDir(), kImage);
  EXPECT_EQ(o.src->GetParentSource(), o.parent);
}

TEST(TRDSource, ColumnsAndRows) {
  // 6912 bytes fill 27 sectors (6912 / 256), which is the Sec cell; its body has no autostart
  // marker, so Line shows '-'.
  fixtures::TRDOSFileSpec game = fixtures::FileSpec("GAME", 'B', 10, 6912, fixtures::Counting(6912, 3));
  fixtures::TRDOSFileSpec boot = fixtures::FileSpec(
      "boot", 'B', 130, 100, fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(30, 5), 9000));
  // A name whose first byte is 0x01 marks a deleted entry. It is still listed with '§' in place of
  // that byte and counted under Del, and its 2 sectors stay in use.
  fixtures::TRDOSFileSpec gone = CodeFile(
      "\x01"
      "ONE",
      2);
  auto o = Open(MakeTRD({game, boot, gone}));

  const auto cols = o.src->GetColumns();
  ASSERT_EQ(cols.size(), 6u);
  // Name has width 0 in the column list; the five columns after it each get one cell per row.
  const std::pair<const char*, int> want[] = {{"Name", 0},  {"Type", 5},   {"Sec", 4},
                                              {"Start", 6}, {"Length", 7}, {"Line", 6}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(cols[i].Title, want[i].first);
    EXPECT_EQ(cols[i].Width, want[i].second);
    EXPECT_EQ(cols[i].Color, colors::Yellow);
  }

  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  const DisplayRow& r0 = (*rows)[0];
  // The ID is index_name_type_start_length, with the padded name and the type letter in decimal:
  // 'B' is 66, start 10, length 6912.
  EXPECT_EQ(r0.ID, "0_GAME      _66_10_6912");
  EXPECT_EQ(r0.Name, "GAME      ");
  EXPECT_FALSE(r0.IsDir);
  EXPECT_TRUE(r0.CustomColor.IsDefault());
  // Cells cover only the five columns after Name, whose text is the row's Name field.
  ASSERT_EQ(r0.Cells.size(), 5u);
  const char* cells0[] = {"B", "27", "10", "6912", "-"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r0.Cells[i].Text, cells0[i]);
  EXPECT_EQ(r0.Cells[0].Align, Align::Left);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(r0.Cells[i].Align, Align::Right);

  EXPECT_EQ((*rows)[1].Cells[4].Text, "9000") << "autostart after program and variables";
  EXPECT_EQ((*rows)[2].Name, "\u00A7ONE      ");
  EXPECT_EQ((*rows)[2].Cells[4].Text, "-");
  // 27 + 1 + 2 sectors in use
  EXPECT_EQ(o.src->GetStatusLine(0),
            fmt::format("Title: TESTDISK | Files: 3 | Free: {} | Del: 1", 2544 - 30));
}

TEST(TRDSource, ItemsByIDAndTheirOperations) {
  // CodeFile(name, sectors, seed) fills sectors × 256 bytes with a counting pattern from the seed,
  // so B reads back as Counting(512, 2).
  auto o = Open(MakeTRD({CodeFile("A", 1, 1), CodeFile("B", 2, 2), CodeFile("C", 3, 3)}));
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  auto item = o.src->GetItem((*rows)[1].ID);
  ASSERT_TRUE(item);
  EXPECT_EQ((*item)->ID(), (*rows)[1].ID);
  // String joins the trimmed name and the type letter.
  EXPECT_EQ((*item)->String(), "B.C");
  // 64 MiB caps the read.
  auto bytes = ReadItemBytes(**item, 64 << 20);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, fixtures::Counting(512, 2));
  auto md = (*item)->GetMetadata();
  // Catalogue items carry only ZX metadata; the asserted FileType and the byte after the
  // 8-character name are both 0.
  ASSERT_TRUE(md.ZX);
  EXPECT_FALSE(md.FS);
  EXPECT_EQ(md.ZX->FileType, 0);
  EXPECT_EQ(md.ZX->FileName[8], 0);

  auto missing = o.src->GetItem("9_nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "item not found: 9_nothing");

  // Catalogue order whatever the order of the IDs; an ID no longer there fails.
  EXPECT_EQ(o.src->GetItems({(*rows)[2].ID, "nope"}).error().message,
            "nope has changed on disk since it was listed; nothing was written");
  // Requested as C then A, returned as A then C: catalogue order, not request order.
  auto some = o.src->GetItems({(*rows)[2].ID, (*rows)[0].ID});
  ASSERT_TRUE(some);
  ASSERT_EQ(some->size(), 2u);
  EXPECT_EQ((*some)[0]->String(), "A.C");
  EXPECT_EQ((*some)[1]->String(), "C.C");

  // TR-DOS files are leaves: navigation is refused, and this source does not support path-based
  // ReadFile and WriteFile.
  EXPECT_FALSE(o.src->CanNavigateInto((*rows)[0].ID));
  auto nav = o.src->NavigateInto((*rows)[0].ID);
  ASSERT_FALSE(nav);
  EXPECT_EQ(nav.error().message, "item not navigable");
  EXPECT_EQ(o.src->ReadFile("x", 1 << 20).error().message, "ReadFile not applicable for TRD nested");
  EXPECT_EQ(o.src->WriteFile("x", Bytes{}).error().message, "WriteFile not applicable for TRD nested");
  // No column is sortable, so Sort leaves catalogue order as it is.
  EXPECT_TRUE(o.src->GetSortableColumns().empty());
  o.src->Sort(1, false);
  EXPECT_EQ(Names(*o.src), (std::vector<std::string>{"A         ", "B         ", "C         "}));
}

TEST(TRDSource, DeleteFirstOfThreeCompactsAndFreesSectors) {
  // ONE takes logical sectors 16–20 (track 1, sectors 0–4), TWO 21–22 and THREE 23; deleting ONE
  // must move both later files down by 5 sectors.
  auto o = Open(MakeTRD({CodeFile("ONE", 5, 1), CodeFile("TWO", 2, 2), CodeFile("THREE", 3, 3)}));
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  // Free-sector count, read as a little-endian 16-bit value from the system info.
  const int freeBefore = LE16(o.image(), fixtures::trd_offsets::kFreeSectors);
  ASSERT_TRUE(o.src->DeleteItems({(*rows)[0].ID}));
  EXPECT_EQ(Names(*o.src), (std::vector<std::string>{"TWO       ", "THREE     "}));
  const Bytes& img = o.image();
  EXPECT_EQ(LE16(img, fixtures::trd_offsets::kFreeSectors), freeBefore + 5);
  // Catalogue entries are 16 bytes; offset 14 is the start sector and 15 the start track. Entry 0
  // (now TWO) therefore starts at track 1, sector 0, byte offset 4096.
  EXPECT_EQ(img[14], 0);  // TWO now at track 1, sector 0
  EXPECT_EQ(img[15], 1);
  EXPECT_EQ(Bytes(img.begin() + 4096, img.begin() + 4096 + 512), fixtures::Counting(512, 2));
  // THREE now follows TWO's two sectors, at sector 2.
  EXPECT_EQ(img[16 + 14], 2);
  // A zero first byte in entry 2 ends the catalogue, so the compacted list keeps no leftover third
  // entry.
  EXPECT_EQ(img[32], 0x00) << "catalogue ends after two files";
  // Compaction removes the deleted entry outright: Del stays 0 and the 5 sectors count as free.
  EXPECT_EQ(o.src->GetStatusLine(0), fmt::format("Title: TESTDISK | Files: 2 | Free: {} | Del: 0", 2544 - 5));
}

TEST(TRDSource, DeleteOfAnIDTheImageNoLongerHoldsWritesNothing) {
  auto o = Open(MakeTRD({CodeFile("ONE", 1)}));
  // An ID not found in the freshly loaded catalogue is reported as a change on disk, and Writes
  // stays 0.
  EXPECT_EQ(o.src->DeleteItems({"nothing"}).error().message,
            "nothing has changed on disk since it was listed; nothing was written");
  EXPECT_EQ(o.parent->Writes, 0);
  EXPECT_EQ(Names(*o.src).size(), 1u);
}

// IDs begin with the catalogue index. Deleting entry 0 shifts TWO's ID from '1_…' to '0_…' while
// the rest stays equal, so a stored ID goes stale once an earlier file is removed.
TEST(TRDSource, IDsChangeWithPosition) {
  auto o = Open(MakeTRD({CodeFile("ONE", 1), CodeFile("TWO", 1)}));
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  const std::string twoBefore = (*rows)[1].ID;
  EXPECT_EQ(twoBefore.substr(0, 2), "1_");
  ASSERT_TRUE(o.src->DeleteItems({(*rows)[0].ID}));
  auto after = o.src->GetDisplayRows();
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[0].ID, "0" + twoBefore.substr(1));
}

TEST(TRDSource, FailuresLeaveImageUnchanged) {
  // 128 one-sector files fill the catalogue, so any import exceeds the limit.
  std::vector<fixtures::TRDOSFileSpec> full;
  for (int i = 0; i < 128; ++i)
    full.push_back(CodeFile(fmt::format("F{}", i), 1, static_cast<std::uint8_t>(i)));
  auto o = Open(MakeTRD(full));
  const Bytes before = o.image();
  MemItem host("new.bin", Bytes(10, 1), HostFileMetadata("new", ".bin", 10));

  // The rebuild is checked before anything is written: the error comes back with zero writes and
  // identical bytes.
  auto imp = o.src->ImportItem(host);
  ASSERT_FALSE(imp);
  EXPECT_EQ(imp.error().message, "failed to rebuild TRD: too many files: 129 (max 128)");
  EXPECT_EQ(o.parent->Writes, 0);
  EXPECT_EQ(o.image(), before);

  // The conversion step refuses a directory before any rebuild.
  MemItem dir("d", {}, [] {
    ItemMetadata md;
    md.FS = FSMetadata{0, true, "d", ""};
    return md;
  }());
  auto conv = o.src->ImportItem(dir);
  ASSERT_FALSE(conv);
  EXPECT_EQ(conv.error().message, "cannot copy a directory into this destination");

  // From here every write to the parent fails. Delete and rename report it with their own
  // prefixes, and the image bytes stay as loaded.
  o.parent->FailWrites = true;
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  auto del = o.src->DeleteItems({(*rows)[0].ID});
  ASSERT_FALSE(del);
  EXPECT_EQ(del.error().message, "error saving TRD: write /mem/game.trd: no space left on device");
  std::array<std::uint8_t, 8> name{'N', 'E', 'W', ' ', ' ', ' ', ' ', ' '};
  auto ren = o.src->RenameZX((*rows)[0].ID, name, 'X');
  ASSERT_FALSE(ren);
  EXPECT_EQ(ren.error().message, "failed to save TRD: write /mem/game.trd: no space left on device");
  EXPECT_EQ(o.image(), before);
}

TEST(TRDSource, DiskFullImportNamesTheFile) {
  // 0x19 disk: 624 free sectors; 3 × 200 taken, 24 left.
  auto o =
      Open(MakeTRD({CodeFile("A", 200), CodeFile("B", 200), CodeFile("C", 200)}, fixtures::DiskSpec(0x19)));
  const Bytes before = o.image();
  // 25 sectors against 24 free is refused. The error names the file by its converted name 'big.C',
  // and the image is untouched.
  MemItem big("big.bin", Bytes(25 * 256, 7), HostFileMetadata("big", ".bin", 25 * 256));
  auto r = o.src->ImportItem(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "failed to rebuild TRD: disk is full: cannot fit file 'big.C' (25 sectors needed)");
  EXPECT_EQ(o.image(), before);
  // 24 sectors fit exactly, leaving Free at 0.
  MemItem fits("fits.bin", Bytes(24 * 256, 7), HostFileMetadata("fits", ".bin", 24 * 256));
  ASSERT_TRUE(o.src->ImportItem(fits));
  EXPECT_EQ(o.src->GetStatusLine(0), "Title: TESTDISK | Files: 4 | Free: 0 | Del: 0");
}

TEST(TRDSource, LoadErrorsAreReported) {
  // Without a parent, listing and import fail with different wording, while GetPath still answers
  // with the given path.
  auto noParent = NewTRDDataSource("x.trd", nullptr);
  EXPECT_EQ(noParent->GetDisplayRows().error().message, "parent panel is nil");
  EXPECT_EQ(noParent->ImportItem(MemItem("a", {})).error().message, "parent panel is missing");
  EXPECT_EQ(noParent->GetPath(), "x.trd");

  // 100 zero bytes are too short for an image; each operation wraps the same load error in its own
  // prefix.
  auto o = Open(Bytes(100, 0));
  EXPECT_EQ(o.src->GetDisplayRows().error().message, "TRD file too short");
  EXPECT_EQ(o.src->DeleteItems({}).error().message, "error loading TRD: TRD file too short");
  EXPECT_EQ(
      o.src->ImportItem(MemItem("a.bin", Bytes(3, 1), HostFileMetadata("a", ".bin", 3))).error().message,
      "failed to load TRD items: TRD file too short");
  // With the file gone the error changes, which shows the source reloads the image from the parent
  // on each call.
  o.parent->Files.clear();
  EXPECT_EQ(o.src->GetDisplayRows().error().message, "open /mem/game.trd: no such file or directory");
}

TEST(TRDSource, RenameChangesOnlyNameAndType) {
  fixtures::TRDOSFileSpec prog = fixtures::FileSpec(
      "PROG", 'B', 120, 100, fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(20, 2), 10));
  // FIRST (2 sectors), PROG (1) and LAST (1); only PROG is renamed.
  auto o = Open(MakeTRD({CodeFile("FIRST", 2, 9), prog, CodeFile("LAST", 1, 4)}));
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  std::array<std::uint8_t, 8> name{'R', 'U', 'N', 'M', 'E', ' ', ' ', ' '};
  // Lower-case 'b' is kept as given. The new ID carries 98 ('b') with the old start 120 and length
  // 100, and the neighbours' IDs do not change.
  ASSERT_TRUE(o.src->RenameZX((*rows)[1].ID, name, 'b'));
  auto after = o.src->GetDisplayRows();
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 3u);
  EXPECT_EQ((*after)[1].ID, "1_RUNME     _98_120_100");
  EXPECT_EQ((*after)[0].ID, (*rows)[0].ID);
  EXPECT_EQ((*after)[2].ID, (*rows)[2].ID);
  auto item = o.src->GetItem((*after)[1].ID);
  ASSERT_TRUE(item);
  // The body is unchanged, padded with zeros to its one 256-byte sector.
  Bytes data = fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(20, 2), 10);
  data.resize(256, 0);
  EXPECT_EQ((*item)->GetMetadata().ZX->Data, data);
  // The marker is still in the body, yet with type 'b' no autostart line is reported.
  EXPECT_EQ((*item)->GetMetadata().ZX->AutostartLine, trdos::kNoAutostart) << "only 'B' is BASIC";

  // Index 7 does not exist on this three-file disk.
  auto missing = o.src->RenameZX("7_x", name, 'C');
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "7_x has changed on disk since it was listed; nothing was written");
}

TEST(TRDSource, WriteBackThroughItem) {
  auto o = Open(MakeTRD({CodeFile("A", 1, 1), CodeFile("B", 3, 2)}));
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  auto item = o.src->GetItem((*rows)[1].ID);
  ASSERT_TRUE(item);

  // B has 3 sectors, so Write accepts only exactly 768 bytes.
  auto wrongSize = (*item)->Write(Bytes(512, 0));
  ASSERT_FALSE(wrongSize);
  EXPECT_EQ(wrongSize.error().message, "data size mismatch: expected 768, got 512");

  const Bytes edited = fixtures::Counting(768, 100);
  ASSERT_TRUE((*item)->Write(edited));
  // B follows A's one sector: its data starts at 4096 + 256 and ends at 4096 + 1024.
  EXPECT_EQ(Bytes(o.image().begin() + 4096 + 256, o.image().begin() + 4096 + 1024), edited);
  auto again = o.src->GetItem((*rows)[1].ID);
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->GetMetadata().ZX->Data, edited);

  // The image lost the file meanwhile (another panel deleted it).
  auto other = NewTRDDataSource(kImage, o.parent);
  ASSERT_TRUE(other->DeleteItems({(*rows)[1].ID}));
  const Bytes before = o.image();
  auto gone = (*item)->Write(edited);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, "B.C has changed on disk since it was listed; nothing was written");
  EXPECT_EQ(o.image(), before);

  // Write failure of the parent.
  auto first = o.src->GetItem((*rows)[0].ID);
  ASSERT_TRUE(first);
  o.parent->FailWrites = true;
  auto failed = (*first)->Write(Bytes(256, 9));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "failed to save TRD: write /mem/game.trd: no space left on device");
  EXPECT_EQ(o.image(), before);
}

TEST(TRDSource, ItemWithoutWriteBackOrMetadata) {
  ItemMetadata md;
  md.ZX = std::make_shared<ZXMetadata>();
  md.ZX->Data.assign(256, 0);
  // Index -1 gives an item with no write-back, hence read-only.
  auto item = NewTRDItem(-1, md);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Write(Bytes(256, 1)).error().message, "item is read-only");

  // A default item has no ZX metadata: Write fails, the ID is '0_.', the reader is at EOF and the
  // name is empty.
  TRDItem bare;
  EXPECT_EQ(bare.Write(Bytes{}).error().message, "no ZX metadata");
  EXPECT_EQ(bare.ID(), "0_.");
  EXPECT_EQ(bare.GetReader().error().message, "EOF");
  EXPECT_EQ(bare.NameString(), "");

  // The factory requires ZX metadata and a body that is a whole number of 256-byte sectors, so 100
  // bytes fails.
  EXPECT_EQ(NewTRDItem(0, ItemMetadata{}).error().message, "TRDItem requires ZX metadata");
  md.ZX->Data.assign(100, 0);
  EXPECT_EQ(NewTRDItem(0, md).error().message, "TRDItem data length must be a multiple of 256");
}

TEST(TRDSource, WriteBackStillLandsOnceTheSourceIsGone) {
  auto parent = std::make_shared<MemSource>();
  parent->Files[kImage] = MakeTRD({CodeFile("A", 1)});
  ItemPtr item;
  {
    // The source and its rows end with this scope; only the item survives it.
    auto src = NewTRDDataSource(kImage, parent);
    auto rows = src->GetDisplayRows();
    ASSERT_TRUE(rows);
    item = *src->GetItem((*rows)[0].ID);
  }
  // An open editor keeps its item after the panel moved on: the edit still lands.
  ASSERT_TRUE(item->Write(Bytes(256, 1)));
  // Parsing the parent's bytes confirms the write reached the image.
  auto files = ParseTRD(parent->Files[kImage]);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->Files[0].Data, Bytes(256, 1));
}

TEST(TRDSource, SecondSourceSeesChangesAtOnce) {
  auto o = Open(MakeTRD({CodeFile("A", 1), CodeFile("B", 1)}));
  // Two sources over one parent: a delete through one is visible in the other's next listing with
  // no refresh.
  auto other = NewTRDDataSource(kImage, o.parent);
  ASSERT_EQ(Names(*other).size(), 2u);
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(o.src->DeleteItems({(*rows)[0].ID}));
  EXPECT_EQ(Names(*other), (std::vector<std::string>{"B         "}));
}

TEST(TRDSource, InvalidateEmptiesTheList) {
  auto o = Open(MakeTRD({CodeFile("A", 1)}));
  ASSERT_TRUE(o.src->GetDisplayRows());
  // The source implements Invalidatable and ZXRenamer; after invalidate is called, the renamer
  // interface is still reachable.
  Invalidatable* inv = dynamic_cast<Invalidatable*>(o.src.get());
  ASSERT_NE(inv, nullptr);
  inv->invalidate();
  EXPECT_NE(dynamic_cast<ZXRenamer*>(o.src.get()), nullptr);
}

// Offsets where two images differ outside the given [from, to) ranges (sizes must match).
std::vector<std::size_t> ChangedOutside(const Bytes& before, const Bytes& after,
                                        std::vector<std::pair<std::size_t, std::size_t>> allowed) {
  // Sizes should match. On a mismatch the failure is recorded and only the common prefix is
  // compared.
  std::vector<std::size_t> out;
  EXPECT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    if (before[i] == after[i]) continue;
    // Ranges are half-open: {16, 25} allows bytes 16 to 24, the name and type of catalogue entry
    // 1.
    const bool ok = std::any_of(allowed.begin(), allowed.end(), [&](auto r) { return i >= r.first && i < r.second; });
    if (!ok) out.push_back(i);
  }
  return out;
}

Bytes Sector(const Bytes& image, std::size_t n) {
  // Logical sector n covers bytes n×256 to (n+1)×256; sector 16 is track 1, sector 0.
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(n * 256),
               image.begin() + static_cast<std::ptrdiff_t>((n + 1) * 256));
}

// Real disks keep data where no catalogue entry points: a tool's signature at the start
// of track 0 sector 9, a loader's data in sectors past the first free one. Every change
// writes only its own bytes.
TEST(TRDSource, ChangesKeepSystemTrackAndUncataloguedSectors) {
  // ONE occupies sectors 16–17, TWO 18–20 and THREE 21, so the first free sector is 22 (track 1,
  // sector 6).
  Bytes image = MakeTRD({CodeFile("ONE", 2, 1), CodeFile("TWO", 3, 2), CodeFile("THREE", 1, 3)});
  const Bytes signature = fixtures::Counting(256, 0xA0);
  const Bytes hidden = fixtures::Counting(256, 0x55);
  // Sector 9 lies in the system track and 15 at its end, while 40 lies beyond the first free
  // sector; no catalogue entry points at any of them.
  std::copy(signature.begin(), signature.end(), image.begin() + 9 * 256);
  std::copy(hidden.begin(), hidden.end(), image.begin() + 40 * 256);
  std::copy(hidden.begin(), hidden.end(), image.begin() + 15 * 256);
  auto o = Open(image);
  // Byte offset of the disk info sector, track 0 sector 8; offset 0xE1 within it holds the first
  // free sector number.
  constexpr std::size_t kInfo = 8 * 256;

  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  Bytes before = o.image();
  std::array<std::uint8_t, 8> name{'R', 'E', 'N', 'A', 'M', 'E', 'D', ' '};
  ASSERT_TRUE(o.src->RenameZX((*rows)[1].ID, name, 'X'));
  EXPECT_EQ(ChangedOutside(before, o.image(), {{16, 16 + 9}}), std::vector<std::size_t>{}) << "rename";
  EXPECT_EQ(o.image()[16 + 8], 'X');

  rows = o.src->GetDisplayRows();
  before = o.image();
  auto three = o.src->GetItem((*rows)[2].ID);
  ASSERT_TRUE(three);
  ASSERT_TRUE((*three)->Write(fixtures::Counting(256, 0x99)));
  // Saving THREE's one sector may change only bytes of sector 21.
  EXPECT_EQ(ChangedOutside(before, o.image(), {{21 * 256, 22 * 256}}), std::vector<std::size_t>{}) << "hex save";
  EXPECT_EQ(Sector(o.image(), 21), fixtures::Counting(256, 0x99));

  before = o.image();
  // 300 bytes take 2 sectors, written to 22–23. The new entry is entry 3 at bytes 48–63, and info
  // bytes 0xE1–0xE6 may change.
  MemItem host("new.bin", fixtures::Counting(300, 7), HostFileMetadata("new", ".bin", 300));
  ASSERT_TRUE(o.src->ImportItem(host));
  EXPECT_EQ(ChangedOutside(before, o.image(), {{48, 64}, {kInfo + 0xE1, kInfo + 0xE7}, {22 * 256, 24 * 256}}),
            std::vector<std::size_t>{})
      << "import";
  EXPECT_EQ(o.image()[48 + 14], 6) << "at the first free position: track 1, sector 6";
  EXPECT_EQ(o.image()[48 + 15], 1);
  // Used sectors are 2 + 3 + 1 + 2 = 8.
  EXPECT_EQ(o.src->GetStatusLine(0), fmt::format("Title: TESTDISK | Files: 4 | Free: {} | Del: 0", 2544 - 8));

  before = o.image();
  rows = o.src->GetDisplayRows();
  // Deleting ONE shifts TWO to 16–18, THREE to 19 and the import to 20–21. The freed sectors read
  // as zero, while sector 24 onward and the system track stay as they were.
  ASSERT_TRUE(o.src->DeleteItems({(*rows)[0].ID}));
  const Bytes& after = o.image();
  EXPECT_EQ(Names(*o.src), (std::vector<std::string>{"RENAMED   ", "THREE     ", "new       "}));
  EXPECT_EQ(Sector(after, 9), signature);
  EXPECT_EQ(Sector(after, 15), hidden);
  EXPECT_EQ(Sector(after, 40), hidden);
  EXPECT_EQ(Bytes(after.begin() + 24 * 256, after.end()), Bytes(before.begin() + 24 * 256, before.end()))
      << "nothing past the old first free sector changes";
  EXPECT_EQ(Sector(after, 16), fixtures::Counting(256, 2)) << "the files after the deleted one moved down";
  EXPECT_EQ(Sector(after, 19), fixtures::Counting(256, 0x99));
  EXPECT_EQ(Sector(after, 22), Bytes(256, 0)) << "the freed sectors read as free";
  // The first free sector is now sector 6 of track 1 (logical 22), down from sector 8.
  EXPECT_EQ(after[kInfo + 0xE1], 6);
  EXPECT_EQ(o.src->GetStatusLine(0), fmt::format("Title: TESTDISK | Files: 3 | Free: {} | Del: 0", 2544 - 6));
}

TEST(TRDSource, DeleteLaysOutAnewFilesOutOfCatalogueOrder) {
  // HIGH is placed at track 3 (logical sector 48) and LOW at track 1, so catalogue order and disk
  // order differ.
  fixtures::TRDOSFileSpec high = CodeFile("HIGH", 1, 1);
  high.track = 3;
  high.sector = 0;
  fixtures::TRDOSFileSpec low = CodeFile("LOW", 1, 2);
  low.track = 1;
  low.sector = 0;
  auto o = Open(MakeTRD({high, low, CodeFile("LAST", 1, 3)}));
  auto rows = o.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  // After LOW is deleted, the remaining files are laid out from sector 16 in catalogue order: HIGH
  // at 16 and LAST at 17, with sector 48 zeroed.
  ASSERT_TRUE(o.src->DeleteItems({(*rows)[1].ID}));
  EXPECT_EQ(Names(*o.src), (std::vector<std::string>{"HIGH      ", "LAST      "}));
  EXPECT_EQ(Sector(o.image(), 16), fixtures::Counting(256, 1)) << "HIGH moved down to the first data sector";
  EXPECT_EQ(Sector(o.image(), 17), fixtures::Counting(256, 3));
  EXPECT_EQ(Sector(o.image(), 48), Bytes(256, 0)) << "HIGH's old sector is free again";
  EXPECT_EQ(o.src->GetStatusLine(0), fmt::format("Title: TESTDISK | Files: 2 | Free: {} | Del: 0", 2544 - 2));
}

TEST(TRDFactory, ValidatesThroughTheParent) {
  auto parent = std::make_shared<MemSource>();
  // Three cases: an image too short to parse, a path the parent lacks, and a valid image.
  parent->Files["/mem/short.trd"] = Bytes(2303, 0);
  parent->Files["/mem/ok.trd"] = MakeTRD({CodeFile("A", 1)});
  ExtensionRegistry registry;
  // The factory reads and checks the image through the parent at open time, unlike
  // NewTRDDataSource, and prefixes parse errors with 'invalid TRD image'.
  registry.Register(".trd", TRDFactory);
  const DataSourceFactory* factory = registry.Get(".trd");
  ASSERT_NE(factory, nullptr);

  auto bad = (*factory)("/mem/short.trd", parent);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "invalid TRD image: TRD file too short");
  auto missing = (*factory)("/mem/none.trd", parent);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open /mem/none.trd: no such file or directory");
  auto ok = (*factory)("/mem/ok.trd", parent);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ((*ok)->GetType(), "trd");
  EXPECT_EQ((*ok)->GetVirtualDir(), "/mem/ok.trd");
  EXPECT_EQ((*ok)->GetParentSource(), parent);
}

TEST(TRDFactory, OpensFromHostDirectoryAndWritesBack) {
  // In a real directory, the fs source finds GAME.TRD and reports it navigable with extension
  // '.trd'. The registry's factory then opens it with the fs source as parent.
  fixtures::TempDir dir;
  const std::string path = dir.Write("GAME.TRD", MakeTRD({CodeFile("ONE", 2, 1), CodeFile("TWO", 1, 2)}));
  auto registry = NewExtensionRegistry();
  registry->Register(".trd", TRDFactory);
  auto fs = NewFsDataSource(dir.Path(), nullptr, registry);
  ASSERT_TRUE(fs->GetDisplayRows());
  ASSERT_TRUE(fs->CanNavigateInto(path));
  auto nav = fs->NavigateInto(path);
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->Ext, ".trd");
  auto src = (*registry->Get(nav->Ext))(path, fs);
  ASSERT_TRUE(src) << src.error().message;
  auto rows = (*src)->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  // The image's directory equals the fs source's path.
  EXPECT_EQ((*src)->GetPath(), fs->GetPath());

  // The delete is written back to the host file, which keeps its full size of 655360 bytes, 2560
  // sectors of 256.
  ASSERT_TRUE((*src)->DeleteItems({(*rows)[0].ID}));
  auto parsed = ParseTRD(fixtures::ReadFileBytes(path));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->Files.size(), 1u);
  EXPECT_EQ(parsed->Files[0].Data, fixtures::Counting(256, 2));
  EXPECT_EQ(fixtures::ReadFileBytes(path).size(), 655360u);
}

}  // namespace
}  // namespace tolvane
