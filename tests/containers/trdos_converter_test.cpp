// Conversion of host files, Hobeta files, tape-style items and TR-DOS files into
// TR-DOS files, for TRD and SCL alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/file_item.hpp"
#include "trdos/datasource_trd.hpp"
#include "trdos/scl_converter.hpp"
#include "trdos/trd_converter.hpp"

namespace tolvane {
namespace {

using fixtures::MemItem;

std::string Name10(const ZXMetadata& zx) { return std::string(zx.FileName.begin(), zx.FileName.end()); }

FileItem HostFile(const fixtures::TempDir& dir, const std::string& name, const Bytes& data) {
  const std::string path = dir.Write(name, data);
  return FileItem(name, static_cast<std::int64_t>(data.size()), false, path);
}

std::shared_ptr<ZXMetadata> TapeHeader(std::uint8_t type, std::string name, std::uint16_t start,
                                       std::uint16_t length, std::uint16_t line, Bytes data) {
  auto zx = std::make_shared<ZXMetadata>();
  name.resize(10, ' ');
  std::copy(name.begin(), name.end(), zx->FileName.begin());
  zx->FileType = type;
  zx->FileExt = 0;
  zx->Start = start;
  zx->Length = length;
  zx->AutostartLine = line;
  zx->Data = std::move(data);
  return zx;
}

// An item whose stream cannot be opened.
class UnreadableItem : public PanelItem {
 public:
  explicit UnreadableItem(ItemMetadata md) : md_(std::move(md)) {}
  std::string ID() const override { return "screen"; }
  std::string String() const override { return "screen"; }
  ItemMetadata GetMetadata() const override { return md_; }
  Result<std::unique_ptr<ByteReader>> GetReader() const override {
    return Fail("open screen: permission denied");
  }
  Status Write(ByteSpan) override { return Fail("read-only"); }

 private:
  ItemMetadata md_;
};

MemItem ZXItem(std::shared_ptr<ZXMetadata> zx) {
  ItemMetadata md;
  md.ZX = std::move(zx);
  return MemItem("item", {}, md);
}

// A host file keeps its length (the sectors only hold it) and gets its type from its
// extension: BASIC for the names of programs, a one-character extension (the name a raw
// export gives) keeps its letter, anything else is CODE.
TEST(TRDConverter, HostFilesByNameAndExtension) {
  fixtures::TempDir dir;
  constexpr std::uint16_t kNone = trdos::kNoAutostart;
  const Bytes program = fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(30, 7), std::nullopt);
  const Bytes autostart = fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(30, 7), 10);
  struct Case {
    std::string file;
    Bytes content;
    std::string name;
    std::uint8_t type;
    std::uint16_t start, length, line;
    int sectors;
  } cases[] = {
      {"loader.bin", fixtures::Counting(1000, 1), "loader    ", 'C', 0, 1000, kNone, 4},
      {"sprites.cod", fixtures::Counting(300, 1), "sprites   ", 'C', 0, 300, kNone, 2},
      {"title.scr", fixtures::Counting(6912, 1), "title     ", 'C', 16384, 6912, kNone, 27},
      {"TITLE.SCR", fixtures::Counting(6000, 1), "TITLE     ", 'C', 16384, 6000, kNone, 24},
      {"readme", fixtures::Counting(10, 1), "readme    ", 'C', 0, 10, kNone, 1},
      {"longername.dat", fixtures::Counting(256, 1), "longerna  ", 'C', 0, 256, kNone, 1},
      {"notes.txt", fixtures::Counting(5, 1), "notes     ", 'C', 0, 5, kNone, 1},
      {"empty.c", {}, "empty     ", 'C', 0, 0, kNone, 0},
      {"max.code", fixtures::Counting(65280, 1), "max       ", 'C', 0, 65280, kNone, 255},
      {".hidden", fixtures::Counting(5, 1), "          ", 'C', 0, 5, kNone, 1},
      {"table.D", fixtures::Counting(20, 1), "table     ", 'D', 0, 20, kNone, 1},
      {"stream.#", fixtures::Counting(20, 1), "stream    ", '#', 0, 20, kNone, 1},
      {"other.x", fixtures::Counting(20, 1), "other     ", 'X', 0, 20, kNone, 1},
      // Programs: start and length both count the whole program; the autostart
      // marker stays after it, where TR-DOS looks for it.
      {"plain.bas", program, "plain     ", 'B', 130, 130, kNone, 1},
      {"auto.bas", autostart, "auto      ", 'B', 130, 130, 10, 1},
      {"AUTO.B", autostart, "AUTO      ", 'B', 130, 130, 10, 1},
      {"game.Program", autostart, "game      ", 'B', 130, 130, 10, 1},
  };
  for (const auto& c : cases) {
    FileItem f = HostFile(dir, c.file, c.content);
    auto r = TRDConverter{}.Convert(f);
    ASSERT_TRUE(r) << c.file << ": " << r.error().message;
    const ZXMetadata& zx = *r->ZX;
    EXPECT_EQ(Name10(zx), c.name) << c.file;
    EXPECT_EQ(zx.FileExt, c.type) << c.file;
    EXPECT_EQ(zx.Start, c.start) << c.file;
    EXPECT_EQ(zx.Length, c.length) << c.file;
    EXPECT_EQ(zx.AutostartLine, c.line) << c.file;
    EXPECT_EQ(trdos::FindAutostartLine(zx.Data, zx.FileExt, zx.Start, zx.Length), c.line) << c.file;
    EXPECT_EQ(r->Sectors(), c.sectors) << c.file;
    EXPECT_EQ(r->Index, -1);
    ASSERT_EQ(zx.Data.size(), static_cast<std::size_t>(c.sectors) * trdos::kSectorSize) << c.file;
    EXPECT_TRUE(std::equal(c.content.begin(), c.content.end(), zx.Data.begin())) << c.file;
    EXPECT_TRUE(std::all_of(zx.Data.begin() + static_cast<std::ptrdiff_t>(c.content.size()), zx.Data.end(),
                            [](std::uint8_t b) { return b == 0; }))
        << c.file;
    ASSERT_TRUE(r->FS) << "the host part stays beside the new ZX part";
    EXPECT_EQ(r->FS->BaseName, f.GetMetadata().FS->BaseName);
  }
}

TEST(TRDConverter, HostFileRefusals) {
  fixtures::TempDir dir;
  FileItem big = HostFile(dir, "big.bin", Bytes(65281, 1));
  EXPECT_EQ(TRDConverter{}.Convert(big).error().message, "file is too large for the destination format");
  EXPECT_EQ(SCLConverter{}.Convert(big).error().message, "file is too large for the destination format");

  dir.MkDir("sub");
  FileItem sub("sub", 4096, true, dir / "sub");
  EXPECT_EQ(TRDConverter{}.Convert(sub).error().message, "cannot copy a directory into this destination");

  // Listed, then removed before the copy.
  FileItem gone("gone.bin", 10, false, dir / "gone.bin");
  auto r = TRDConverter{}.Convert(gone);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message.rfind("failed to read source: ", 0), 0u) << r.error().message;

  // Listed small, grown past the limit since.
  const std::string path = dir.Write("grown.bin", Bytes(70000, 1));
  FileItem grown("grown.bin", 100, false, path);
  EXPECT_EQ(TRDConverter{}.Convert(grown).error().message, "file is too large for the destination format");

  EXPECT_EQ(TRDConverter{}.Convert(MemItem("x", Bytes(3, 0))).error().message,
            "unsupported item format for this destination");
}

TEST(TRDConverter, HobetaHostFilesAreUnpacked) {
  fixtures::TempDir dir;
  const fixtures::TRDOSFileSpec layout = fixtures::FileSpec(
      "GAME", 'B', 130, 100, fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(30, 7), 20));
  FileItem f = HostFile(dir, "GAME.$B", fixtures::MakeHobeta(layout));
  ASSERT_TRUE(f.GetMetadata().ZX) << "the host source recognises the header";
  auto r = TRDConverter{}.Convert(f);
  ASSERT_TRUE(r) << r.error().message;
  const ZXMetadata& zx = *r->ZX;
  EXPECT_EQ(std::string(zx.FileName.begin(), zx.FileName.begin() + 8), "GAME    ");
  EXPECT_EQ(zx.FileExt, 'B');
  EXPECT_EQ(zx.Start, 130) << "catalogue fields carried over, not swapped";
  EXPECT_EQ(zx.Length, 100);
  Bytes want = layout.data;
  want.resize(256, 0);
  EXPECT_EQ(zx.Data, want);

  // Same name, damaged header: a plain host file, CODE of its own length.
  Bytes damaged = fixtures::MakeHobeta(layout);
  damaged[15] ^= 0xFF;
  FileItem plain = HostFile(dir, "BAD.$B", damaged);
  auto p = TRDConverter{}.Convert(plain);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ZX->FileExt, 'C');
  EXPECT_EQ(p->ZX->Length, 273);
  EXPECT_EQ(Bytes(p->ZX->Data.begin(), p->ZX->Data.begin() + 273), damaged);

  // A correct checksum over a header announcing no sectors: neither the listing
  // nor the unpacker takes it for Hobeta; it is copied as a plain file.
  Bytes noSectors = fixtures::MakeHobeta(layout);
  noSectors.resize(17);
  noSectors[14] = 0;
  unsigned sum = 0;
  for (int i = 0; i < 15; ++i) sum += noSectors[static_cast<std::size_t>(i)];
  PutLE16(noSectors.data() + 15, static_cast<std::uint16_t>(sum * 257 + 105));
  FileItem header = HostFile(dir, "HEAD.$c", noSectors);
  EXPECT_FALSE(header.GetMetadata().ZX);
  auto h = TRDConverter{}.Convert(header);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->ZX->FileExt, 'C');
  EXPECT_EQ(h->ZX->Length, 17);
}

// A type byte 0x00 in a Hobeta header is a TR-DOS type like any other, not a tape
// header's Program: name, type, start and length arrive untouched, whether the host
// listing sniffed the header or only the content tells (an archive entry).
TEST(TRDConverter, HobetaWithTypeZeroKeepsItsCatalogueFields) {
  fixtures::TempDir dir;
  const fixtures::TRDOSFileSpec layout = fixtures::FileSpec("CODE", 0x00, 0x8000, 100, fixtures::Counting(100, 3));
  const Bytes hob = fixtures::MakeHobeta(layout);
  FileItem host = HostFile(dir, "CODE.$B", hob);
  ASSERT_TRUE(host.GetMetadata().ZX);
  ItemMetadata entryMd;
  entryMd.FS = FSMetadata{static_cast<std::int64_t>(hob.size()), false, "CODE", ".$B"};
  MemItem entry("CODE.$B", hob, entryMd);
  for (const PanelItem* item : {static_cast<const PanelItem*>(&host), static_cast<const PanelItem*>(&entry)}) {
    SCOPED_TRACE(item == &host ? "host file" : "archive entry");
    const auto check = [](const auto& r) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(std::string(r->ZX->FileName.begin(), r->ZX->FileName.begin() + 8), "CODE    ");
      EXPECT_EQ(r->ZX->FileExt, 0x00);
      EXPECT_EQ(r->ZX->Start, 0x8000);
      EXPECT_EQ(r->ZX->Length, 100);
      EXPECT_EQ(r->ZX->Data.size(), 256u);
    };
    check(TRDConverter{}.Convert(*item));
    check(SCLConverter{}.Convert(*item));
  }
}

TEST(TRDConverter, TapeStyleItems) {
  const Bytes program = fixtures::Counting(100, 1);
  const Bytes vars(30, 9);
  Bytes both = program;
  both.insert(both.end(), vars.begin(), vars.end());

  // Program: Length = program + variables, Start = program alone, line 10.
  auto r = TRDConverter{}.Convert(ZXItem(TapeHeader(0, "prog", 100, 130, 10, both)));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->ZX->FileExt, 'B');
  EXPECT_EQ(r->ZX->Start, 130);
  EXPECT_EQ(r->ZX->Length, 100);
  Bytes withMarker = fixtures::BasicBody(program, vars, 10);
  withMarker.resize(256, 0);
  EXPECT_EQ(r->ZX->Data, withMarker);
  EXPECT_EQ(trdos::FindAutostartLine(r->ZX->Data, 'B', r->ZX->Start, r->ZX->Length), 10);

  // Program without autostart line: no marker.
  auto noLine = TRDConverter{}.Convert(ZXItem(TapeHeader(0, "prog", 100, 130, 0x8000, both)));
  ASSERT_TRUE(noLine);
  Bytes plain = both;
  plain.resize(256, 0);
  EXPECT_EQ(noLine->ZX->Data, plain);

  struct Case {
    std::uint8_t type;
    std::uint8_t letter;
  } cases[] = {{1, 'D'}, {2, 'D'}, {3, 'C'}, {255, 'C'}, {7, 'C'}};
  for (const auto& c : cases) {
    auto item = TRDConverter{}.Convert(ZXItem(TapeHeader(c.type, "blk", 32768, 300, 0x8000, Bytes(300, 4))));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ZX->FileExt, c.letter) << int(c.type);
    EXPECT_EQ(item->ZX->Start, 32768) << "no swap for non-programs";
    EXPECT_EQ(item->ZX->Length, 300);
    EXPECT_EQ(item->ZX->Data.size(), 512u);
  }

  // A 65535-byte block does not fit in 255 sectors.
  auto huge = TRDConverter{}.Convert(ZXItem(TapeHeader(3, "huge", 0, 65535, 0x8000, Bytes(65535, 1))));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "file is too large for the destination format");
}

TEST(TRDConverter, ZXItemsKeepTheirFieldsAndSourceRecordIsUntouched) {
  auto zx = TapeHeader(0, "", 0, 0, 0x8000, Bytes(10, 1));
  zx->FileExt = 'C';
  zx->FileName.fill(0);
  zx->FileName[0] = 'X';
  zx->Start = 1234;
  auto r = TRDConverter{}.Convert(ZXItem(zx));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ZX->Length, 10) << "an empty length becomes the data length";
  EXPECT_EQ(r->ZX->Start, 1234);
  EXPECT_EQ(r->ZX->Data.size(), 256u);
  EXPECT_EQ(zx->Data.size(), 10u) << "the item's own record is not changed";
  EXPECT_EQ(zx->Length, 0);
}

// A name starting with NUL would end the TRD catalogue at that file and hide every file
// after it. A CP/M name can start with NUL in its base name too: its NULs become
// spaces, and every file imported stays listed.
TEST(TRDConverter, ANameStartingWithNulNeverEndsTheCatalogue) {
  auto zx = TapeHeader(0, "", 0, 0, 0x8000, Bytes(10, 1));
  zx->FileName = {0, 0, 0, 5, 1, 0, 0, 0x13, ' ', ' '};
  zx->FileExt = 'C';
  ItemMetadata md;
  md.ZX = zx;
  md.FS = FSMetadata{10, false, std::string("\0\0\0\x05\x01\0\0\x13", 8), ".CMD"};
  MemItem nul("nul", {}, md);
  auto r = TRDConverter{}.Convert(nul);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ZX->FileName[0], ' ');
  EXPECT_EQ(std::count(r->ZX->FileName.begin(), r->ZX->FileName.begin() + 8, 0), 0);

  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/d.trd"] = fixtures::MakeTRD({});
  auto trd = NewTRDDataSource("/mem/d.trd", parent);
  auto after = ZXItem(TapeHeader(0, "AFTER", 0, 0, 0x8000, Bytes(10, 2)));
  ASSERT_TRUE(trd->ImportItem(nul));
  ASSERT_TRUE(trd->ImportItem(after));
  auto rows = trd->GetDisplayRows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(rows->at(1).Name.substr(0, 5), "AFTER");
}

TEST(TRDConverter, TRDOSItemsAreCarriedOverUnchanged) {
  auto parent = std::make_shared<fixtures::MemSource>();
  // A catalogue entry whose type byte is 0: still nothing is swapped or retyped.
  fixtures::TRDOSFileSpec odd = fixtures::FileSpec("ODD", 0, 120, 100, fixtures::Counting(300, 2));
  fixtures::TRDOSFileSpec gone = fixtures::CodeFile(
      "\x01"
      "DEL",
      1, 3);
  parent->Files["/mem/a.trd"] = fixtures::MakeTRD({odd, gone});
  auto src = NewTRDDataSource("/mem/a.trd", parent);
  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows);
  for (const auto& row : *rows) {
    auto item = src->GetItem(row.ID);
    ASSERT_TRUE(item);
    auto r = SCLConverter{}.Convert(**item);
    ASSERT_TRUE(r);
    const auto& from = *(*item)->GetMetadata().ZX;
    EXPECT_EQ(r->ZX->FileName, from.FileName);
    EXPECT_EQ(r->ZX->FileExt, from.FileExt);
    EXPECT_EQ(r->ZX->Start, from.Start);
    EXPECT_EQ(r->ZX->Length, from.Length);
    EXPECT_EQ(r->ZX->Data, from.Data);
  }
}

TEST(TRDConverter, ItemsDescribedButNotHeldAreRead) {
  // A memory region: host-style name, ZX part without name or body.
  ItemMetadata md;
  md.FS = FSMetadata{6912, false, "screen", ""};
  md.ZX = std::make_shared<ZXMetadata>();
  md.ZX->FileType = 3;
  md.ZX->Start = 16384;
  md.ZX->Length = 6912;
  MemItem region("screen", fixtures::Counting(6912, 5), md);
  auto r = TRDConverter{}.Convert(region);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Name10(*r->ZX).substr(0, 8), "screen  ") << "a zero first byte would end the catalogue";
  EXPECT_EQ(r->ZX->FileExt, 'C');
  EXPECT_EQ(r->ZX->Start, 16384);
  EXPECT_EQ(r->ZX->Data, fixtures::Counting(6912, 5));

  UnreadableItem broken(md);
  auto failed = TRDConverter{}.Convert(broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "failed to read source: open screen: permission denied");

  // Nothing to read and nothing announced: an empty file.
  md.ZX = std::make_shared<ZXMetadata>();
  md.ZX->FileExt = 'C';
  UnreadableItem empty(md);
  auto none = TRDConverter{}.Convert(empty);
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE(none->ZX->Data.empty());
  EXPECT_EQ(none->Sectors(), 0);
}

}  // namespace
}  // namespace tolvane
