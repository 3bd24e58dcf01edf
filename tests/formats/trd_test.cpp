// TRD images: validation messages, catalogue parsing, rebuild layout and limits.
#include "formats/trd.hpp"

#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"

namespace tolvane {
namespace {

using fixtures::CodeFile;
using fixtures::MakeTRD;
using fixtures::TRDOSFileSpec;
namespace off = fixtures::trd_offsets;

// Only the first eight FileName bytes form the name; the tests read FileName[8] and [9]
// separately.
std::string Name8(const trdos::File& f) { return std::string(f.FileName.begin(), f.FileName.begin() + 8); }

// The file's data is `sectors` whole sectors of counting bytes from `seed`, with Start 32768 and
// Length set to the data size. 255 sectors (65280 bytes) still fit the 16-bit Length, and zero
// sectors give empty Data.
trdos::File FileOf(std::string name, int sectors, std::uint8_t type = 'C', std::uint8_t seed = 1) {
  trdos::File f;
  const Bytes n = fixtures::TRDOSName(name);
  std::copy(n.begin(), n.end(), f.FileName.begin());
  f.FileExt = type;
  f.Start = 32768;
  f.Data = fixtures::Counting(static_cast<std::size_t>(sectors) * 256, seed);
  f.Length = static_cast<std::uint16_t>(f.Data.size());
  return f;
}

TRDMetadata Meta(TRDDiskType type, std::string title = "", std::string password = "") {
  TRDMetadata m;
  m.DiskType = type;
  m.Title = std::move(title);
  m.Password = std::move(password);
  return m;
}

// An image needs at least 2304 bytes (nine 256-byte sectors), so 2303 fails even though its ID
// byte is right. An ID other than 0x10 fails with a message that names the byte in hex, and
// ParseTRD returns that same message.
TEST(ValidateTRD, RejectsShortImagesAndWrongID) {
  Bytes img(2303, 0);
  img[off::kID] = 0x10;
  auto r = ValidateTRD(img);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "TRD file too short");

  img.push_back(0);
  EXPECT_TRUE(ValidateTRD(img));

  Bytes full = MakeTRD({CodeFile("A", 1)});
  full[off::kID] = 0x11;
  auto bad = ValidateTRD(full);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("invalid TR-DOS ID"), std::string::npos) << bad.error().message;
  EXPECT_NE(bad.error().message.find("0x11"), std::string::npos) << bad.error().message;
  auto parsed = ParseTRD(full);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().message, bad.error().message);
}

// An all-zero catalogue starts with the end-marker byte 0, so no entry is read.
TEST(ParseTRD, MinimalImageWithEmptyCatalogueHasNoFiles) {
  Bytes img(2304, 0);
  img[off::kID] = 0x10;
  auto r = ParseTRD(img);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->Files.empty());
  EXPECT_EQ(r->Meta.Title, "");
}

// 6912 bytes fill exactly 27 sectors and the code file uses 2, so the 1264 free sectors of an
// empty 0x17 disk drop by 29. The title " MYDISK " comes back trimmed to "MYDISK".
TEST(ParseTRD, ReadsEntriesHeaderAndData) {
  const TRDOSFileSpec basic = fixtures::FileSpec("GAME", 'B', 10, 6912, fixtures::Counting(6912, 7));
  TRDOSFileSpec code = CodeFile("screen", 2, 40);
  code.start = 16384;
  const Bytes img = MakeTRD({basic, code}, fixtures::DiskSpec(0x17, " MYDISK ", "SECRET"));
  auto r = ParseTRD(img);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->Files.size(), 2u);
  const trdos::File& a = r->Files[0];
  EXPECT_EQ(Name8(a), "GAME    ");
  EXPECT_EQ(a.FileName[8], 0);
  EXPECT_EQ(a.FileName[9], 0);
  EXPECT_EQ(a.FileExt, 'B');
  EXPECT_EQ(a.Start, 10);
  EXPECT_EQ(a.Length, 6912);
  EXPECT_EQ(a.Data.size(), 27u * 256);
  EXPECT_EQ(a.AutostartLine, trdos::kNoAutostart);
  EXPECT_EQ(Bytes(a.Data.begin(), a.Data.begin() + 6912), fixtures::Counting(6912, 7));
  const trdos::File& b = r->Files[1];
  EXPECT_EQ(Name8(b), "screen  ");
  EXPECT_EQ(b.Start, 16384);
  EXPECT_EQ(b.Data, fixtures::Counting(512, 40));

  EXPECT_EQ(r->Meta.Title, "MYDISK");
  EXPECT_EQ(r->Meta.Password, "SECRET");
  EXPECT_EQ(r->Meta.DiskType, 0x17);
  EXPECT_EQ(r->Meta.NumFiles, 2);
  EXPECT_EQ(r->Meta.FreeSectors, 1264 - 29);
  EXPECT_EQ(r->Meta.NumDeleted, 0);
}

// The walk reads catalogue slots until the end marker or all 128 slots, whatever the count byte
// says. NumFiles comes out as 128 when the byte is 200 with 128 entries, and as 1 when the byte is
// 1 with two entries.
TEST(ParseTRD, WalksAllSlotsUntilEndMarkerIgnoringCountByte) {
  std::vector<TRDOSFileSpec> files;
  for (int i = 0; i < 128; ++i)
    files.push_back(CodeFile(fmt::format("F{}", i), 1, static_cast<std::uint8_t>(i)));
  fixtures::TRDSpec disk;
  disk.fileCountByte = 200;
  auto r = ParseTRD(MakeTRD(files, disk));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Files.size(), 128u);
  EXPECT_EQ(r->Meta.NumFiles, 128);
  EXPECT_EQ(Name8(r->Files[127]), "F127    ");

  disk.fileCountByte = 1;
  auto few = ParseTRD(MakeTRD({CodeFile("A", 1), CodeFile("B", 1)}, disk));
  ASSERT_TRUE(few);
  EXPECT_EQ(few->Files.size(), 2u) << "the count byte does not limit the walk";
  EXPECT_EQ(few->Meta.NumFiles, 1);
}

// FAR starts at track 1, sector 2, which is byte 4096 + 512. The image keeps its first sector and
// 100 bytes of its second, so 356 of 768 bytes are present and 412 are zero-filled and counted as
// missing. GONE starts at track 3 (byte 12288), past the end, so all 256 of its bytes are missing.
TEST(ParseTRD, AFileCutShortKeepsWhatIsPresentAndCountsTheRest) {
  TRDOSFileSpec far = CodeFile("FAR", 3);
  far.track = 1;
  far.sector = 2;
  TRDOSFileSpec gone = CodeFile("GONE", 1);
  gone.track = 3;
  gone.sector = 0;
  // The image stops in the middle of FAR's second sector; GONE lies wholly past it.
  fixtures::TRDSpec disk;
  disk.imageSize = 4096 + 2 * 256 + 256 + 100;
  const Bytes img = MakeTRD({far, gone}, disk);
  auto r = ParseTRD(img);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->Files.size(), 2u);
  Bytes want = fixtures::Counting(768, 1);
  std::fill(want.begin() + 356, want.end(), std::uint8_t{0});
  EXPECT_EQ(r->Files[0].Data, want);
  EXPECT_EQ(r->Files[0].Missing, 768u - 356u);
  EXPECT_EQ(r->Files[1].Data, Bytes(256, 0));
  EXPECT_EQ(r->Files[1].Missing, 256u);

  // An image that leaves out only free sectors is not cut.
  disk.imageSize = 4096 + 2 * 256 + 768;
  // This image ends exactly after FAR's third sector. Only free space is absent, so nothing is
  // missing.
  auto shorter = ParseTRD(MakeTRD({far}, disk));
  ASSERT_TRUE(shorter);
  EXPECT_EQ(shorter->Files[0].Missing, 0u);
  EXPECT_EQ(shorter->Files[0].Data, fixtures::Counting(768, 1));
}

// The cases show where the autostart marker is looked for: at offset Start. Without variables
// Start equals Length (100), so that is also the end of the program. With 20 bytes of variables
// Start is 120, and a marker placed at 100 is not found.
TEST(ParseTRD, AutostartMarkerFollowsProgramAndVariables) {
  const Bytes program = fixtures::Counting(100, 1);
  const Bytes vars = fixtures::Counting(20, 200);
  struct Case {
    const char* what;
    std::uint16_t start, length;
    Bytes body;
    std::uint16_t line;
  } cases[] = {
      {"no variables, marker at length", 100, 100, fixtures::BasicBody(program, {}, 10), 10},
      {"no marker", 100, 100, fixtures::BasicBody(program, {}, std::nullopt), trdos::kNoAutostart},
      {"variables, marker at start", 120, 100, fixtures::BasicBody(program, vars, 9999), 9999},
      {"variables, marker only at length is not used", 120, 100,
       [&] {
         // The marker sits right after the 100 program bytes, and the padding to 120 leaves offset
         // 120 without one.
         Bytes b = fixtures::BasicBody(program, {}, 5);
         b.resize(120, 0);
         return b;
       }(),
       trdos::kNoAutostart},
  };
  for (const auto& c : cases) {
    const TRDOSFileSpec f = fixtures::FileSpec("PROG", 'B', c.start, c.length, c.body);
    auto r = ParseTRD(MakeTRD({f}));
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->Files[0].AutostartLine, c.line) << c.what;
  }
  // A 'C' file with the same bytes has no autostart line.
  const TRDOSFileSpec code = fixtures::FileSpec("CODE", 'C', 100, 100, fixtures::BasicBody(program, {}, 10));
  EXPECT_EQ(ParseTRD(MakeTRD({code}))->Files[0].AutostartLine, trdos::kNoAutostart);
}

// The marker starts at offset 254 of 256 data bytes, so there is no room for the two-byte line
// number that follows it and no line is reported.
TEST(ParseTRD, MarkerNeedsFourBytesInsideData) {
  // Marker bytes at the very end of the last sector: the line word is missing.
  Bytes body(256, 0);
  body[254] = 0x80;
  body[255] = 0xAA;
  const TRDOSFileSpec f = fixtures::FileSpec("P", 'B', 254, 254, body);
  EXPECT_EQ(ParseTRD(MakeTRD({f}))->Files[0].AutostartLine, trdos::kNoAutostart);
}

// A 0x16 disk is 160 tracks of 16 sectors (655360 bytes). Track 0 is reserved, which leaves 159 ×
// 16 = 2544 free sectors, with the first free position at track 1, sector 0. Title and password
// are padded with spaces.
TEST(BuildTRD, EmptyDiskLayout) {
  auto r = BuildTRD({}, Meta(0x16, ""));
  ASSERT_TRUE(r) << r.error().message;
  const Bytes& img = *r;
  ASSERT_EQ(img.size(), 655360u);
  EXPECT_EQ(img[0], 0x00);
  EXPECT_EQ(img[off::kFirstFreeSector], 0);
  EXPECT_EQ(img[off::kFirstFreeTrack], 1);
  EXPECT_EQ(img[off::kDiskType], 0x16);
  EXPECT_EQ(img[off::kFileCount], 0);
  EXPECT_EQ(LE16(img, off::kFreeSectors), 2544);
  EXPECT_EQ(img[off::kID], 0x10);
  EXPECT_EQ(img[off::kDeletedCount], 0);
  EXPECT_EQ(ToString(ByteSpan(img).subspan(off::kTitle, 8)), "        ");
  EXPECT_EQ(ToString(ByteSpan(img).subspan(off::kPassword, 9)), "         ");
}

// Free sectors when empty are 16 times the tracks after track 0: 2544, 1264 or 624. Type 0x42 gets
// the 0x16 geometry. The two files take 5 + 11 = 16 sectors, exactly one track, so the first free
// position becomes track 2, sector 0.
TEST(BuildTRD, GeometryAndFreeSectorsPerDiskType) {
  struct Case {
    TRDDiskType type;
    std::size_t size;
    int free;
  } cases[] = {{0x16, 655360, 2544},
               {0x17, 327680, 1264},
               {0x18, 327680, 1264},
               {0x19, 163840, 624},
               {0x42, 655360, 2544}};
  for (const auto& c : cases) {
    const std::vector<trdos::File> files = {FileOf("A", 5), FileOf("B", 11)};
    auto r = BuildTRD(files, Meta(c.type));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), c.size) << int(c.type);
    EXPECT_EQ(LE16(*r, off::kFreeSectors), c.free - 16) << int(c.type);
    EXPECT_EQ((*r)[off::kDiskType], c.type) << "the type byte is written back unchanged";
    EXPECT_EQ((*r)[off::kFirstFreeTrack], 2);
    EXPECT_EQ((*r)[off::kFirstFreeSector], 0);
  }
}

// Files are packed from track 1 in list order: ONE at sector 0, TWO at sector 3, and THREE at
// sector 18, which is track 2, sector 2. The first free sector 19 is track 2, sector 3. Each
// 16-byte entry is name, type, start, length, sector count, first sector and track, with words
// little-endian.
TEST(BuildTRD, LaysFilesOutInListOrderWithEntries) {
  std::vector<trdos::File> files = {FileOf("ONE", 3, 'C', 1), FileOf("TWO", 15, 'D', 2),
                                    FileOf("THREE", 1, '#', 3)};
  files[1].Start = 1234;
  files[1].Length = 3000;
  auto r = BuildTRD(files, Meta(0x16, "ABC", "pw"));
  ASSERT_TRUE(r);
  const Bytes& img = *r;
  const std::uint8_t entry1[16] = {'T',  'W',  'O', ' ', ' ', ' ', ' ', ' ',  // name
                                   'D',                                       // type
                                   0xD2, 0x04,                                // start 1234
                                   0xB8, 0x0B,                                // length 3000
                                   15,                                        // sectors
                                   3,    1};                                  // sector 3, track 1
  EXPECT_EQ(Bytes(img.begin() + 16, img.begin() + 32), Bytes(std::begin(entry1), std::end(entry1)));
  EXPECT_EQ(img[14], 0);  // ONE at sector 0
  EXPECT_EQ(img[15], 1);  // track 1
  EXPECT_EQ(img[46], 2);  // THREE at 3 + 15 = 18 -> track 2, sector 2
  EXPECT_EQ(img[47], 2);
  EXPECT_EQ(img[48], 0x00) << "end marker after the last file";
  EXPECT_EQ(img[off::kFirstFreeSector], 3);
  EXPECT_EQ(img[off::kFirstFreeTrack], 2);
  EXPECT_EQ(img[off::kFileCount], 3);
  EXPECT_EQ(ToString(ByteSpan(img).subspan(off::kTitle, 8)), "ABC     ");
  EXPECT_EQ(ToString(ByteSpan(img).subspan(off::kPassword, 9)), "pw       ");
  EXPECT_EQ(Bytes(img.begin() + 4096 + 3 * 256, img.begin() + 4096 + 18 * 256), files[1].Data);
}

// The garbage covers system sectors 9–15, the part of sector 8 before its fields, and everything
// from track 2 on. The ranges checked after rebuilding are the gaps between the fields the builder
// writes, plus all space past file A's two sectors.
TEST(BuildTRD, UnusedBytesAreZero) {
  // Parse an image whose system sectors 9-15 and free area hold garbage, then rebuild.
  Bytes src = MakeTRD({CodeFile("A", 2)});
  std::fill(src.begin() + 2304, src.begin() + 4096, 0xEE);
  std::fill(src.begin() + 2048, src.begin() + 2273, 0xDD);
  std::fill(src.begin() + 8192, src.end(), 0xCC);
  auto parsed = ParseTRD(src);
  ASSERT_TRUE(parsed);
  auto r = BuildTRD(parsed->Files, parsed->Meta);
  ASSERT_TRUE(r);
  const Bytes& img = *r;
  auto allZero = [&](std::size_t from, std::size_t to) {
    return std::all_of(img.begin() + from, img.begin() + to, [](std::uint8_t b) { return b == 0; });
  };
  EXPECT_TRUE(allZero(32, 2048)) << "catalogue after the last entry";
  EXPECT_TRUE(allZero(2048, 2273));
  EXPECT_TRUE(allZero(2280, 2282));
  EXPECT_EQ(img[2291], 0);
  EXPECT_TRUE(allZero(2301, 4096));
  EXPECT_TRUE(allZero(4096 + 512, img.size()));
}

// SECOND sits at track 5, sector 7 in the source, leaving a gap. The rebuild packs it right after
// FIRST's two sectors. Together the files use 2 + 3 + 1 = 6 sectors of the 1264 on a 0x18 disk.
TEST(BuildTRD, ParseBuildRoundTripKeepsFilesAndCompacts) {
  TRDOSFileSpec a = CodeFile("FIRST", 2, 1);
  TRDOSFileSpec b = CodeFile("SECOND", 3, 2);
  b.track = 5;  // a gap left by an earlier deletion
  b.sector = 7;
  const TRDOSFileSpec prog = fixtures::FileSpec(
      "RUN", 'B', 120, 100, fixtures::BasicBody(fixtures::Counting(100, 3), fixtures::Counting(20, 9), 1));
  const Bytes img = MakeTRD({a, b, prog}, fixtures::DiskSpec(0x18, "T", "TEXT FLD"));
  auto parsed = ParseTRD(img);
  ASSERT_TRUE(parsed);
  auto built = BuildTRD(parsed->Files, parsed->Meta);
  ASSERT_TRUE(built);
  auto again = ParseTRD(*built);
  ASSERT_TRUE(again);
  ASSERT_EQ(again->Files.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& x = parsed->Files[i];
    const auto& y = again->Files[i];
    EXPECT_EQ(x.FileName, y.FileName);
    EXPECT_EQ(x.FileExt, y.FileExt);
    EXPECT_EQ(x.Start, y.Start);
    EXPECT_EQ(x.Length, y.Length);
    EXPECT_EQ(x.Data, y.Data);
    EXPECT_EQ(x.AutostartLine, y.AutostartLine);
  }
  EXPECT_EQ(again->Files[2].AutostartLine, 1);
  EXPECT_EQ(again->Meta.Title, "T");
  EXPECT_EQ(again->Meta.Password, "TEXT FLD");
  EXPECT_EQ(again->Meta.DiskType, 0x18);
  // SECOND now follows FIRST directly.
  EXPECT_EQ((*built)[16 + 14], 2);
  EXPECT_EQ((*built)[16 + 15], 1);
  EXPECT_EQ(again->Meta.FreeSectors, 1264 - 6);
}

TEST(BuildTRD, TitleAndTextFieldArePaddedAndCut) {
  // The title is cut to 8 bytes and the password field to 9; the byte after the password is left
  // 0.
  auto r = BuildTRD({}, Meta(0x16, "ABCDEFGHIJKL", "0123456789AB"));
  ASSERT_TRUE(r);
  EXPECT_EQ(ToString(ByteSpan(*r).subspan(off::kTitle, 8)), "ABCDEFGH");
  EXPECT_EQ(ToString(ByteSpan(*r).subspan(off::kPassword, 9)), "012345678");
  EXPECT_EQ((*r)[off::kPassword + 9], 0);
}

// An entry whose name begins with byte 0x01 is counted as deleted. It keeps its slot and its 4
// sectors, so the disk uses 2 + 4 + 1 = 7 sectors and LIVE2 starts at sector 2 + 4 = 6.
TEST(BuildTRD, DeletedFilesKeepSlotAndSectorsAndAreCounted) {
  TRDOSFileSpec gone = CodeFile(
      "\x01"
      "OLD",
      4, 5);
  auto parsed = ParseTRD(MakeTRD({CodeFile("LIVE1", 2), gone, CodeFile("LIVE2", 1)}));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->Files.size(), 3u);
  EXPECT_EQ(parsed->Meta.NumDeleted, 1);
  auto built = BuildTRD(parsed->Files, parsed->Meta);
  ASSERT_TRUE(built);
  EXPECT_EQ((*built)[16], 0x01);
  EXPECT_EQ((*built)[off::kDeletedCount], 1);
  EXPECT_EQ((*built)[off::kFileCount], 3);
  EXPECT_EQ(LE16(*built, off::kFreeSectors), 2544 - 7) << "deleted sectors count as used";
  EXPECT_EQ((*built)[32 + 14], 6) << "LIVE2 after the deleted file's 4 sectors";
}

// 624 sectors fill the 39 data tracks exactly, so the first free position is track 40 = 640 / 16.
// Any further sector, even a single one, fails, and the message names the file as name.type.
TEST(BuildTRD, DiskFullAtExactCapacity) {
  // 0x19: 40 logical tracks, 624 free sectors when empty; 624 = 2 × 255 + 114.
  std::vector<trdos::File> files = {FileOf("A", 255), FileOf("B", 255), FileOf("C", 114)};
  auto r = BuildTRD(files, Meta(0x19));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->size(), 163840u);
  EXPECT_EQ(LE16(*r, off::kFreeSectors), 0);
  EXPECT_EQ((*r)[off::kFirstFreeTrack], 40);
  EXPECT_EQ((*r)[off::kFirstFreeSector], 0);

  files.push_back(FileOf("EXTRA", 1, 'B'));
  auto full = BuildTRD(files, Meta(0x19));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "disk is full: cannot fit file 'EXTRA.B' (1 sectors needed)");
}

TEST(BuildTRD, TooManyFiles) {
  // FileOf with 0 sectors gives empty files, so only the slot limit is tested: 128 entries build,
  // 129 are refused.
  std::vector<trdos::File> files(128, FileOf("X", 0));
  EXPECT_TRUE(BuildTRD(files, TRDMetadata{}));
  files.push_back(FileOf("X", 0));
  auto r = BuildTRD(files, TRDMetadata{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "too many files: 129 (max 128)");
}

// A file keeps at most 255 sectors (65280 of its 70000 bytes). Byte 13 is the first entry's sector
// count, and the byte after those sectors stays zero.
TEST(BuildTRD, OversizedDataKeepsFirst255Sectors) {
  trdos::File big = FileOf("BIG", 0);
  big.Data = fixtures::Counting(70000, 3);
  auto r = BuildTRD(std::vector<trdos::File>{big}, TRDMetadata{});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[13], 255);
  EXPECT_EQ(Bytes(r->begin() + 4096, r->begin() + 4096 + 65280),
            Bytes(big.Data.begin(), big.Data.begin() + 65280));
  EXPECT_EQ((*r)[4096 + 65280], 0);
}

// The image ends right after ONE's two sectors, and the first-free byte is set stale to sector 1,
// inside ONE. TWO is still placed at sector 2, after ONE. The image grows to 5 sectors past track
// 0, and the first-free sector becomes 5.
TEST(TRDAddFile, GrowsATruncatedImageAndNeverFollowsAStaleFirstFreePosition) {
  fixtures::TRDSpec disk;
  disk.imageSize = 4096 + 2 * 256;  // ends right after ONE
  Bytes img = MakeTRD({CodeFile("ONE", 2, 1)}, disk);
  img[off::kFirstFreeSector] = 1;  // stale: points into ONE
  ASSERT_TRUE(TRDAddFile(img, FileOf("TWO", 3, 'C', 9)));
  EXPECT_EQ(img.size(), 4096u + 5 * 256) << "the image grows as far as the new file reaches";
  auto r = ParseTRD(img);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Files.size(), 2u);
  EXPECT_EQ(r->Files[0].Data, fixtures::Counting(512, 1));
  EXPECT_EQ(r->Files[1].Data, fixtures::Counting(768, 9));
  EXPECT_EQ(img[16 + 14], 2) << "after ONE, not at the stale position";
  EXPECT_EQ(img[off::kFirstFreeSector], 5);
  EXPECT_EQ(r->Meta.FreeSectors, 2544 - 5);
  EXPECT_EQ(r->Meta.NumFiles, 2);
}

// Removing index 1 (TWO) moves THREE up into slot 1, zeroes the slot it leaves (bytes 32–48), and
// keeps the deleted entry at slot 0 counted. An index past the last entry still succeeds and
// leaves every byte unchanged.
TEST(TRDRemoveFiles, KeepsTheCatalogueTerminatedAndCountsDeletedFiles) {
  TRDOSFileSpec gone = CodeFile("GONE", 1, 5);
  gone.name = std::string("\x01") + "ONE";
  Bytes img = MakeTRD({gone, CodeFile("TWO", 1, 2), CodeFile("THREE", 1, 3)});
  const std::size_t drop[] = {1};
  ASSERT_TRUE(TRDRemoveFiles(img, drop));
  auto r = ParseTRD(img);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->Files.size(), 2u);
  EXPECT_EQ(Name8(r->Files[1]), "THREE   ");
  EXPECT_EQ(r->Files[1].Data, fixtures::Counting(256, 3));
  EXPECT_EQ(r->Meta.NumDeleted, 1) << "the deleted-file entry that stays is still counted";
  EXPECT_EQ(r->Meta.NumFiles, 2);
  EXPECT_EQ(Bytes(img.begin() + 32, img.begin() + 48), Bytes(16, 0)) << "the freed slot is cleared";
  const std::size_t outOfRange[] = {7};
  const Bytes before = img;
  ASSERT_TRUE(TRDRemoveFiles(img, outOfRange));
  EXPECT_EQ(img, before);
}

// A damaged catalogue can place a file on the system track (here TWO at track 0,
// sector 6). Removing the file before it moves TWO down, but never over the
// disk-information sector: the image still parses and TWO keeps its bytes.
TEST(TRDRemoveFiles, NeverLaysAFileOverTheSystemTrack) {
  // TWO's bytes are copied to track 0, sector 6 and its entry is pointed there. Sector 8, which
  // holds the disk type, the ID and the title, is saved first to check that it survives the
  // removal.
  Bytes img = MakeTRD({CodeFile("ONE", 1, 1), CodeFile("TWO", 2, 2), CodeFile("THREE", 1, 3)});
  const Bytes two = fixtures::Counting(512, 2);
  std::copy(two.begin(), two.end(), img.begin() + 6 * 256);
  img[16 + 14] = 6;  // TWO's first sector
  img[16 + 15] = 0;  // TWO's track
  const Bytes info(img.begin() + 8 * 256, img.begin() + 9 * 256);
  const std::size_t drop[] = {0};
  ASSERT_TRUE(TRDRemoveFiles(img, drop));
  EXPECT_EQ(img[8 * 256 + 0xE3], info[0xE3]) << "disk type";
  EXPECT_EQ(img[8 * 256 + 0xE7], info[0xE7]) << "TR-DOS ID";
  EXPECT_EQ(Bytes(img.begin() + 8 * 256 + 0xF5, img.begin() + 8 * 256 + 0xFD),
            Bytes(info.begin() + 0xF5, info.begin() + 0xFD)) << "title";
  auto r = ParseTRD(img);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->Files.size(), 2u);
  EXPECT_EQ(Name8(r->Files[0]), "TWO     ");
  EXPECT_EQ(r->Files[0].Data, two);
  // First sector plus 16 × track gives the absolute sector, which must be 16 or more: track 1 or
  // later.
  EXPECT_GE(img[14] + 16 * img[15], 16) << "laid out from track 1";
  EXPECT_EQ(r->Files[1].Data, fixtures::Counting(256, 3));
}

// A damaged catalogue can also say a file lies over the catalogue itself; writing
// that file is refused and the image stays as it was.
TEST(TRDWriteFileData, RefusesAFileLyingOverTheCatalogue) {
  // Sector 7 of track 0 is still inside the catalogue's eight sectors (2048 bytes), so writing TWO
  // there is refused and no byte changes.
  Bytes img = MakeTRD({CodeFile("ONE", 1, 1), CodeFile("TWO", 2, 2)});
  img[16 + 14] = 7;  // TWO at track 0, sectors 7 and 8
  img[16 + 15] = 0;
  const Bytes before = img;
  const auto st = TRDWriteFileData(img, 1, Bytes(512, 0xAA));
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("overlap the disk catalogue"), std::string::npos) << st.error().message;
  EXPECT_EQ(img, before);
  EXPECT_TRUE(TRDWriteFileData(img, 0, Bytes(256, 0x55))) << "a file on track 1 is still written";
}

}  // namespace
}  // namespace tolvane
