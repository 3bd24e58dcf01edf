// DSK images: structure, geometry detection, directory and file reassembly.
#include "formats/dsk.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "fixtures/fixtures.hpp"
#include "fixtures/snapdsk_fixtures.hpp"

namespace tolvane {
namespace {

using fixtures::CPMDirEntry;
using fixtures::CPMDiskKind;
using fixtures::CPMDiskSpec;
using fixtures::CPMDiskWriter;
using fixtures::CPMFileSpec;
using fixtures::DSKImage;
using fixtures::DSKSectorSpec;
using fixtures::DSKTrackSpec;
using fixtures::Plus3DOSFile;

// Nine 512-byte sectors numbered from `firstID`, each filled with its own ID.
DSKTrackSpec nineSectors(std::uint8_t track, std::uint8_t firstID, std::uint8_t side = 0) {
  // Size code 2 means 128 << 2 = 512 bytes. Filling each sector with its ID lets reads show which
  // sector came back.
  DSKTrackSpec t{track, side, 2, {}};
  for (std::uint8_t i = 0; i < 9; ++i) {
    const auto id = static_cast<std::uint8_t>(firstID + i);
    t.sectors.push_back(DSKSectorSpec{id, 2, Bytes(512, id)});
  }
  return t;
}

// This is a linear search by name that returns null when nothing matches. Callers that dereference
// the result rely on the file existing.
const DSKFileEntry* findFile(const ParsedDSK& p, const std::string& name) {
  for (const auto& f : p.Files) {
    if (f.Name == name) return &f;
  }
  return nullptr;
}

// The order matters. The magic is written first so that the geometry check is reached, with byte
// 49 (sides) set to 1 and byte 48 (tracks) left at 0. Breaking byte 0 afterwards moves the failure
// to the magic check.
TEST(DSKValidate, Messages) {
  auto tooShort = ValidateDSK(Bytes(255, 0));
  ASSERT_FALSE(tooShort);
  EXPECT_EQ(tooShort.error().message, "DSK file too short (less than 256 bytes)");

  Bytes b(256, 0);
  std::string_view magic = "MV - CPC";
  std::copy(magic.begin(), magic.end(), b.begin());
  b[49] = 1;
  auto geometry = ParseDSK(b);
  ASSERT_FALSE(geometry);
  EXPECT_EQ(geometry.error().message, "invalid DSK geometry: tracks=0, sides=1");

  b[0] = 'X';
  auto unknown = ValidateDSK(b);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "not a DSK file (unknown header magic)");
}

TEST(DSKStructure, ExtendedTrackTableSize) {
  // 42 tracks on 2 sides give 84 unformatted entries in the track size table.
  auto ok =
      parseDSKDisk(DSKImage(true, 42, 2, std::vector<DSKTrackSpec>(84, DSKTrackSpec{.unformatted = true})));
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->Type, DSKType::Extended);
  EXPECT_EQ(ok->TrackSizes.size(), 84u);
  EXPECT_EQ(ok->Tracks.size(), 84u);

  // 103 tracks on 2 sides need 206 one-byte entries, which no longer fit in the 256-byte disk
  // information block, while 84 do.
  auto tooMany = ParseDSK(DSKImage(true, 103, 2, {}));
  ASSERT_FALSE(tooMany);
  EXPECT_EQ(tooMany.error().message,
            "failed to parse DSK structure: track size table extends beyond disk info block");
}

TEST(DSKStructure, StandardTrackSizeZeroMeans4864) {
  // A track size of 0 in a standard image stands for 4864 bytes: a 256-byte track header plus 9 ×
  // 512 bytes of data.
  const Bytes image = DSKImage(false, 2, 1, {nineSectors(0, 1), nineSectors(1, 1)}, "T", 0);
  ASSERT_EQ(image.size(), 256u + 2 * 4864);
  auto d = parseDSKDisk(image);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->Type, DSKType::Standard);
  EXPECT_EQ(d->TrackSizes, (std::vector<int>{4864, 4864}));
  ASSERT_EQ(d->Tracks[1].Sectors.size(), 9u);
  // Sector index 8 carries ID 9, so it is filled with 9s.
  EXPECT_EQ(d->Tracks[1].Sectors[8].Data, Bytes(512, 9));
  EXPECT_EQ(d->Tracks[1].TrackNumber, 1);
}

TEST(DSKStructure, ExtendedMagicMustMatchWhole) {
  Bytes image = DSKImage(true, 1, 1, {nineSectors(0, 1)});
  // Offset 30 is still inside the extended header text. A prefix match is not enough, so the image
  // reads as standard.
  image[30] = 'x';  // still starts with "EXTENDED"
  auto d = parseDSKDisk(image);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Type, DSKType::Standard);
}

TEST(DSKStructure, CreatorIsTrimmed) {
  auto d = parseDSKDisk(DSKImage(true, 1, 1, {nineSectors(0, 1)}, "CPDRead v3  "));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->Creator, "CPDRead v3");
}

TEST(DSKStructure, UnformattedTrackIsEmptyAndReadsAsE5) {
  DSKTrackSpec gap{.track = 1, .unformatted = true};
  auto d = parseDSKDisk(DSKImage(true, 3, 1, {nineSectors(0, 1), gap, nineSectors(2, 1)}));
  ASSERT_TRUE(d) << d.error().message;
  ASSERT_EQ(d->Tracks.size(), 3u);
  EXPECT_TRUE(d->Tracks[1].Sectors.empty());
  EXPECT_EQ(d->TrackSizes[1], 0);
  EXPECT_EQ(d->Tracks[2].Sectors[0].Data, Bytes(512, 1)) << "offset must not advance past an empty track";
  // Params are set by hand so that readDSKLogicalSector maps 9 sectors per track from track 0.
  // Logical 9 and 10 fall on the empty track 1 and read as 0xE5. Logical 19 is track 2, sector ID
  // 2. Logical 27 is past all three tracks.
  d->Params = DSKParams{.Tracks = 3, .ReservedTracks = 0};
  EXPECT_EQ(readDSKLogicalSector(*d, 0, 9), Bytes(512, 0xE5));
  EXPECT_EQ(readDSKLogicalSector(*d, 0, 10), Bytes(512, 0xE5));
  EXPECT_EQ(readDSKLogicalSector(*d, 0, 19), Bytes(512, 2));
  EXPECT_EQ(readDSKLogicalSector(*d, 0, 27), Bytes(512, 0)) << "beyond the last track";
}

TEST(DSKStructure, TrackErrors) {
  Bytes image = DSKImage(true, 2, 1, {nineSectors(0, 1), nineSectors(1, 1)});
  // A file cut short inside a track's information block: that track is unknown.
  Bytes cut(image.begin(), image.begin() + 256 + 4864 + 255);
  auto a = parseDSKDisk(cut);
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_TRUE(a->Cut);
  ASSERT_EQ(a->Tracks.size(), 2u);
  EXPECT_FALSE(a->Tracks[0].Missing);
  EXPECT_TRUE(a->Tracks[1].Missing);
  EXPECT_TRUE(ParseDSK(cut)->Meta.Cut);
  EXPECT_FALSE(ParseDSK(image)->Meta.Cut);

  // Offset 5120 = 256 + 4864 is where track 1's block starts. A broken header there, with the data
  // present, is a hard error.
  image[256 + 4864] = 't';
  auto b = ParseDSK(image);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message,
            "failed to parse DSK structure: track 1: missing Track-Info header at offset 5120");
}

TEST(DSKStructure, SectorDataIsBoundedByTrackAndFile) {
  DSKTrackSpec t{0,
                 0,
                 2,
                 {DSKSectorSpec{1, 2, Bytes(512, 1)}, DSKSectorSpec{2, 20, Bytes(512, 2)},
                  DSKSectorSpec{3, 2, Bytes(512, 3)}}};
  // The track is 256 + 1024 bytes. Sector 1 takes the first 512 data bytes, sector 2's oversized
  // code is clipped to the 512 that remain, and sector 3 gets nothing.
  Bytes image = DSKImage(false, 1, 1, {t}, "T", 256 + 1024);
  auto d = parseDSKDisk(image);
  ASSERT_TRUE(d) << d.error().message;
  const auto& s = d->Tracks[0].Sectors;
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Data.size(), 512u);
  EXPECT_EQ(s[1].Data.size(), 512u) << "a size code of 20 stops at the end of the track";
  EXPECT_TRUE(s[2].Data.empty());

  // The file ends inside the track: the rest reads as zeros.
  image.resize(256 + 256 + 600);
  auto cut = parseDSKDisk(image);
  ASSERT_TRUE(cut);
  const auto& c = cut->Tracks[0].Sectors;
  EXPECT_EQ(c[1].Data.size(), 512u);
  EXPECT_EQ(c[1].Data[87], 2);
  EXPECT_EQ(c[1].Data[88], 0);
}

TEST(DSKStructure, AtMost29SectorsAreRead) {
  // Size code 0 gives 128-byte sectors. 29 is how many 8-byte sector entries fit after the 24-byte
  // track header in a 256-byte block.
  DSKTrackSpec t{0, 0, 0, {}};
  for (int i = 0; i < 29; ++i)
    t.sectors.push_back(DSKSectorSpec{static_cast<std::uint8_t>(i + 1), 0, Bytes(128, 7)});
  Bytes image = DSKImage(true, 1, 1, {t});
  // Byte 21 of a track information block is its sector count.
  image[256 + 21] = 40;  // claims 40 sectors
  auto d = parseDSKDisk(image);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->Tracks[0].Sectors.size(), 29u);
  EXPECT_EQ(d->Tracks[0].Sectors[28].Data, Bytes(128, 7));
}

TEST(DSKStructure, LaterSectorWithSameIDWins) {
  DSKTrackSpec t{0, 0, 2, {DSKSectorSpec{1, 2, Bytes(512, 0xAA)}, DSKSectorSpec{1, 2, Bytes(512, 0xBB)}}};
  auto d = parseDSKDisk(DSKImage(true, 1, 1, {t}));
  ASSERT_TRUE(d);
  // With two sectors per track, logical sectors 0 and 1 look up IDs 1 and 2. Only the second
  // sector with ID 1 is kept.
  d->Params = DSKParams{.Tracks = 1, .SectorsPerTrack = 2, .ReservedTracks = 0};
  EXPECT_EQ(readDSKLogicalSector(*d, 0, 0), Bytes(512, 0xBB));
  EXPECT_EQ(readDSKLogicalSector(*d, 0, 1), Bytes(512, 0xE5)) << "no sector with ID 2";
}

TEST(DSKGeometry, Plus3DiskSpecification) {
  DSKTrackSpec t0 = nineSectors(0, 1);
  t0.sectors[0].data = Bytes(512, 0);
  // The +3 disk specification: type 0, single-sided, 0x28 = 40 tracks, 9 sectors, size code 2 (512
  // bytes), 1 reserved track, block shift 3 (128 << 3 = 1024) and 2 directory blocks.
  const Bytes layout = {0x00, 0x00, 0x28, 0x09, 0x02, 0x01, 0x03, 0x02};
  std::copy(layout.begin(), layout.end(), t0.sectors[0].data.begin());
  auto d = parseDSKDisk(DSKImage(true, 40, 1, {t0}));
  ASSERT_TRUE(d) << d.error().message;
  const DSKParams p = detectDSKParams(*d);
  EXPECT_EQ(p.Tracks, 40);
  EXPECT_EQ(p.SectorsPerTrack, 9);
  EXPECT_EQ(p.SectorSize, 512);
  EXPECT_EQ(p.ReservedTracks, 1);
  EXPECT_EQ(p.BlockSize, 1024);
  EXPECT_EQ(p.DirBlocks, 2);
}

TEST(DSKGeometry, CPCFormatsAreKnownByTheirSectorIDs) {
  // The data format reserves no tracks and the system format reserves two. Detection must get this
  // right even on an empty disk, where no directory entry can show the way.
  for (auto [kind, reserved] : {std::pair{CPMDiskKind::CPCData, 0}, std::pair{CPMDiskKind::CPCSystem, 2}}) {
    // An empty disk: nothing in its directory to find.
    CPMDiskWriter w(CPMDiskSpec{.kind = kind});
    auto empty = ParseDSK(w.Image());
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(empty->Meta.Params.ReservedTracks, reserved);
    EXPECT_EQ(empty->Meta.Params.SectorsPerTrack, 9);
    EXPECT_EQ(empty->Meta.Params.SectorSize, 512);
    EXPECT_EQ(empty->Meta.Params.BlockSize, 1024);
    EXPECT_EQ(empty->Meta.Params.DirBlocks, 2);
    EXPECT_TRUE(empty->Files.empty()) << "an empty CPC disk lists nothing";

    w.AddFile({0, "ONE", "BIN", fixtures::Counting(3072)});
    auto one = ParseDSK(w.Image());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Meta.Params.ReservedTracks, reserved);
    ASSERT_EQ(one->Files.size(), 1u);
    // 3072 bytes are 24 whole records, so the size comes back exact without any padding.
    EXPECT_EQ(one->Files[0].Data, fixtures::Counting(3072, 0));
  }
}

TEST(DSKGeometry, DirectorySearchFindsReservedTracks) {
  // Without a disk specification in sector 0, the reserved track count must come from finding the
  // directory.
  CPMDiskWriter w(CPMDiskSpec{.kind = CPMDiskKind::Plus3, .reservedTracks = 2, .plus3Spec = false});
  w.AddFile({0, "FOUND", "ME", ToBytes("x")});
  auto p = ParseDSK(w.Image());
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->Meta.Params.ReservedTracks, 2);
  EXPECT_EQ(p->Meta.Params.BlockSize, 1024);
  ASSERT_EQ(p->Files.size(), 1u);
  EXPECT_EQ(p->Files[0].Name, "FOUND");
}

TEST(DSKGeometry, SectorWithoutDataSizeFallsBackTo512) {
  // Sector 1 claims size code 64 but holds no data, so detection takes its size from sector 2. A
  // block of two 512-byte sectors still reads as 1024 bytes.
  DSKTrackSpec t{0, 0, 2, {DSKSectorSpec{1, 64, {}}, DSKSectorSpec{2, 2, Bytes(512, 0x11)}}};
  auto d = parseDSKDisk(DSKImage(false, 1, 1, {t}));
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_TRUE(d->Tracks[0].Sectors[0].Data.empty());
  const DSKParams p = detectDSKParams(*d);
  EXPECT_EQ(p.SectorSize, 512);
  EXPECT_EQ(p.SectorsPerTrack, 2);
  d->Params = p;
  EXPECT_EQ(readDSKBlock(*d, 0).size(), 1024u);
}

TEST(DSKGeometry, DirectoryLikeSectors) {
  // 64 bytes hold two 32-byte entries, both marked unused by 0xE5. The second argument decides
  // whether at least one real entry is required.
  Bytes dir(64, 0xE5);
  EXPECT_FALSE(checkSectorLooksLikeDir(dir, true)) << "no real entry";
  EXPECT_TRUE(checkSectorLooksLikeDir(dir, false));
  const Bytes e = CPMDirEntry(0, "NAME", "BIN", 0, 0, 0, 1, {2});
  std::copy(e.begin(), e.end(), dir.begin());
  EXPECT_TRUE(checkSectorLooksLikeDir(dir, true));
  // Padding with NUL is accepted, but a character after the padding is not.
  dir[5] = 0;  // "NAME\0" then a character after the padding
  dir[6] = 'X';
  EXPECT_FALSE(checkSectorLooksLikeDir(dir, true));
  dir[6] = 0;
  dir[9] |= 0x80;  // attribute bits do not matter
  EXPECT_TRUE(checkSectorLooksLikeDir(dir, true));
  // Byte 32 is the user byte of the second entry.
  dir[32] = 16;  // a user number above 15 ends the search
  EXPECT_FALSE(checkSectorLooksLikeDir(dir, false));
  // 40 bytes is not a whole number of 32-byte entries.
  EXPECT_FALSE(checkSectorLooksLikeDir(ByteSpan(dir).first(40), false));
}

// A +3 disk whose directory and blocks are written by hand.
struct HandMadeDisk {
  // The counter gives each Entry call the next directory slot, so entries appear in call order.
  CPMDiskWriter w{CPMDiskSpec{}};
  int entry = 0;
  void Entry(const Bytes& e) { w.PutDirEntry(entry++, e); }
  Result<ParsedDSK> Parse() const { return ParseDSK(w.Image()); }
};

// The expected size is two full extents of 16384 bytes plus 20 records of 128, which is 32768 +
// 2560 = 35328. Byte 16384 is the start of block 18, and byte 35327 falls in block 36.
TEST(DSKFiles, ThreeExtentSizeFromLastRecordCount) {
  HandMadeDisk d;
  std::vector<std::uint8_t> a, b, c;
  for (int i = 0; i < 16; ++i) a.push_back(static_cast<std::uint8_t>(2 + i));
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<std::uint8_t>(18 + i));
  for (int i = 0; i < 3; ++i) c.push_back(static_cast<std::uint8_t>(34 + i));
  // Blocks 2 to 36 are each filled with their own number, so any byte shows which block it came
  // from.
  for (int blk = 2; blk < 37; ++blk) d.w.PutBlock(blk, Bytes(1024, static_cast<std::uint8_t>(blk)));
  d.Entry(CPMDirEntry(0, "LONG", "DAT", 0, 0, 0, 128, a));
  d.Entry(CPMDirEntry(0, "LONG", "DAT", 1, 0, 0, 128, b));
  d.Entry(CPMDirEntry(0, "LONG", "DAT", 2, 0, 0, 20, c));
  auto p = d.Parse();
  ASSERT_TRUE(p) << p.error().message;
  ASSERT_EQ(p->Files.size(), 1u);
  EXPECT_EQ(p->Files[0].Size, 35328);
  ASSERT_EQ(p->Files[0].Data.size(), 35328u);
  EXPECT_EQ(p->Files[0].Data[16384], 18);
  EXPECT_EQ(p->Files[0].Data[35327], 36);
}

TEST(DSKFiles, ExtentsAreJoinedInExtentOrder) {
  CPMDiskWriter w{CPMDiskSpec{}};
  const Bytes data = fixtures::Counting(40000, 3);
  // The entries are written last extent first. 40000 bytes round up to 313 records of 128 bytes,
  // which is 40064.
  w.AddFile({.name = "BACK", .ext = "BIN", .data = data, .reverseEntries = true});
  auto p = ParseDSK(w.Image());
  ASSERT_TRUE(p) << p.error().message;
  ASSERT_EQ(p->Files.size(), 1u);
  EXPECT_EQ(p->Files[0].Size, 40064) << "whole records without S1";
  EXPECT_EQ(Bytes(p->Files[0].Data.begin(), p->Files[0].Data.begin() + 40000), data);
}

TEST(DSKFiles, LastRecordByteCountGivesExactSize) {
  // The sizes sit on and just past record (128) and extent (16384) edges, plus a single byte.
  for (std::size_t size : {49179, 128, 129, 16384, 16385, 1}) {
    CPMDiskWriter w{CPMDiskSpec{}};
    const Bytes data = fixtures::Counting(size, 9);
    w.AddFile({.name = "SNAP", .ext = "SNA", .data = data, .recordLastRecordBytes = true});
    auto p = ParseDSK(w.Image());
    ASSERT_TRUE(p) << p.error().message;
    ASSERT_EQ(p->Files.size(), 1u);
    EXPECT_EQ(p->Files[0].Size, static_cast<std::int64_t>(size));
    EXPECT_EQ(p->Files[0].Data, data);
  }
}

TEST(DSKFiles, SizeNeverExceedsTheBlocksGathered) {
  HandMadeDisk d;
  // The entry claims extent 3 and a full record count, but names only blocks 2 and 3, so the size
  // is capped at 2 × 1024.
  d.Entry(CPMDirEntry(0, "LIAR", "", 3, 0, 0, 128, {2, 3}));
  auto p = d.Parse();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Files.size(), 1u);
  EXPECT_EQ(p->Files[0].Size, 2048);
}

TEST(DSKFiles, WideBlockNumbersOn720KDisks) {
  // 80 tracks on 2 sides with 2048-byte blocks give more than 255 blocks, so the directory stores
  // each block number in two bytes.
  CPMDiskSpec layout{.tracks = 80, .sides = 2, .blockSize = 2048, .dirBlocks = 4};
  CPMDiskWriter w(layout);
  ASSERT_TRUE(w.WideBlocks()) << w.BlockCount();
  // Fill most of the disk so that block numbers above 255 are used.
  w.AddFile({.name = "FILLER", .ext = "", .data = Bytes(300 * 2048, 0x55)});
  const Bytes tail = fixtures::Counting(70000, 1);
  w.AddFile({.name = "TAIL", .ext = "BIN", .data = tail, .recordLastRecordBytes = true});
  auto p = ParseDSK(w.Image());
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->Meta.Params.BlockSize, 2048);
  EXPECT_EQ(p->Meta.Params.ReservedTracks, 1);
  ASSERT_EQ(p->Files.size(), 2u);
  EXPECT_EQ(p->Files[0].Size, 300 * 2048);
  EXPECT_EQ(p->Files[1].Size, 70000);
  EXPECT_EQ(p->Files[1].Data, tail);
}

TEST(DSKFiles, OnlyUsersZeroToFifteen) {
  HandMadeDisk d;
  d.w.PutBlock(2, ToBytes("data"));
  // User bytes 0x20 and 0x21 are above 15 and are skipped. The two HIGH files differ only by user
  // and keep directory order.
  d.Entry(CPMDirEntry(0x20, "LABEL", "", 0, 0, 0, 0, {}));     // disk label
  d.Entry(CPMDirEntry(0x21, "\x01\x02", "", 0, 0, 0, 0, {}));  // time stamps
  d.Entry(CPMDirEntry(15, "HIGH", "", 0, 0, 0, 1, {2}));
  d.Entry(CPMDirEntry(3, "HIGH", "", 0, 0, 0, 1, {2}));
  auto p = d.Parse();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Files.size(), 2u);
  EXPECT_EQ(p->Files[0].UserNumber, 15);
  EXPECT_EQ(p->Files[1].UserNumber, 3);
  EXPECT_EQ(p->Meta.NumFiles, 2);
}

TEST(DSKFiles, NamesLoseAttributeBitsAndPadding) {
  HandMadeDisk d;
  Bytes e = CPMDirEntry(0, "AB", "C", 0, 0, 0, 1, {2});
  // Bit 7 of the extension bytes carries an attribute and is stripped from the names. The NUL at
  // byte 3 ends the name after "AB".
  e[9] |= 0x80;   // read-only
  e[10] |= 0x80;  // system
  e[3] = 0;       // NUL padding
  d.Entry(e);
  auto p = d.Parse();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Files.size(), 1u);
  EXPECT_EQ(p->Files[0].Name, "AB");
  EXPECT_EQ(p->Files[0].Ext, "C");
}

TEST(DSKFiles, Plus3DOSHeaders) {
  const Bytes body = fixtures::Counting(300);
  const Bytes good = Plus3DOSFile(3, body, 16384, 32768);
  auto h = parsePlus3DOSHeader(good);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->FileType, 3);
  EXPECT_EQ(h->FileLength, 300);
  EXPECT_EQ(h->Param1, 16384);
  EXPECT_EQ(h->Param2, 32768);
  EXPECT_FALSE(parsePlus3DOSHeader(Plus3DOSFile(3, body, 16384, 32768, false))) << "bad checksum";
  // 127 bytes is one short of the 128-byte header.
  EXPECT_FALSE(parsePlus3DOSHeader(ByteSpan(good).first(127)));
  Bytes noEOF = good;
  // Byte 8 follows the eight-letter signature and must be the 0x1A end-of-file mark.
  noEOF[8] = 0;
  EXPECT_FALSE(parsePlus3DOSHeader(noEOF));

  CPMDiskWriter w{CPMDiskSpec{}};
  w.AddFile({.name = "GOOD", .ext = "BIN", .data = good});
  // BAD's header checksum is wrong, so it gets no Plus3 header, although its data still lists.
  w.AddFile({.name = "BAD", .ext = "BIN", .data = Plus3DOSFile(3, body, 1, 2, false)});
  auto p = ParseDSK(w.Image());
  ASSERT_TRUE(p);
  ASSERT_TRUE(findFile(*p, "GOOD")->Plus3);
  EXPECT_FALSE(findFile(*p, "BAD")->Plus3);
}

TEST(DSKFiles, TypeNames) {
  EXPECT_EQ(dskPlus3TypeName(0), "BASIC");
  EXPECT_EQ(dskPlus3TypeName(1), "Num Array");
  EXPECT_EQ(dskPlus3TypeName(2), "Chr Array");
  EXPECT_EQ(dskPlus3TypeName(3), "CODE");
  EXPECT_EQ(dskPlus3TypeName(7), "Type 7");
}

TEST(DSKFiles, SampleDisksListTheirFiles) {
  auto plus3 = ParseDSK(fixtures::Plus3SampleDisk());
  ASSERT_TRUE(plus3) << plus3.error().message;
  EXPECT_EQ(plus3->Meta.Creator, "Tolvane");
  EXPECT_EQ(plus3->Meta.DiskType, DSKType::Extended);
  EXPECT_EQ(plus3->Meta.TotalTracks, 40);
  ASSERT_EQ(plus3->Files.size(), 3u);
  EXPECT_EQ(plus3->Files[0].Name, "DISK");
  EXPECT_EQ(plus3->Files[0].Ext, "BAS");
  ASSERT_TRUE(plus3->Files[0].Plus3);
  EXPECT_EQ(plus3->Files[0].Plus3->Param2, 1200);
  EXPECT_EQ(plus3->Files[2].Name, "README");
  EXPECT_EQ(plus3->Files[2].Ext, "");

  auto cpc = ParseDSK(fixtures::CPCSampleDisk());
  ASSERT_TRUE(cpc) << cpc.error().message;
  EXPECT_EQ(cpc->Meta.Params.ReservedTracks, 0);
  ASSERT_EQ(cpc->Files.size(), 2u);
  // 20000 bytes round up to 157 records, which is 20096 bytes.
  EXPECT_EQ(cpc->Files[1].Size, 20096) << "whole records";
  EXPECT_EQ(Bytes(cpc->Files[1].Data.begin(), cpc->Files[1].Data.begin() + 20000),
            fixtures::Counting(20000, 1));
}

TEST(DSKFiles, CrossLinkedDirectoryCannotBlowUpMemory) {
  // Block size 8192 and 16 directory blocks: 4096 entries, each naming 16
  // blocks of 8 KiB. Taken at face value that is 512 MiB of file data.
  CPMDiskWriter w{CPMDiskSpec{.blockSize = 8192, .dirBlocks = 16}};
  // Every entry names block 16 sixteen times, with 128 records in extent 31 and high extent byte
  // 15. That cross-linking is what inflates the claimed total.
  for (int i = 0; i < 4096; ++i) {
    w.PutDirEntry(
        i, CPMDirEntry(0, fmt::format("F{:04}", i), "", 31, 0, 15, 128, std::vector<std::uint8_t>(16, 16)));
  }
  const auto t0 = std::chrono::steady_clock::now();
  auto p = ParseDSK(w.Image());
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message,
            "failed to extract files: directory entries describe more file data than the DSK image can hold");
  // The time bound checks that the rejection does not cost the very work it is meant to avoid.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST(DSKRobustness, TruncationsAndCorruptionNeverCrash) {
  const Bytes image = fixtures::Plus3SampleDisk();
  // Cutting every 97 bytes reaches headers, track blocks and file data at many different points.
  for (std::size_t cut = 0; cut < image.size(); cut += 97) {
    (void)ParseDSK(ByteSpan(image).first(cut));
  }
  Bytes noisy = image;
  // Every 13th byte is scrambled. The magic and a 40-track, 1-side geometry are then restored so
  // parsing gets past the header checks.
  for (std::size_t i = 0; i < noisy.size(); i += 13) noisy[i] = static_cast<std::uint8_t>(noisy[i] * 31 + i);
  noisy[0] = 'E';
  std::copy_n("EXTENDED", 8, noisy.begin());
  noisy[48] = 40;
  noisy[49] = 1;
  (void)ParseDSK(noisy);
  // Reaching this line without a crash is the whole check.
  SUCCEED();
}

}  // namespace
}  // namespace tolvane
