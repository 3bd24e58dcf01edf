// SCL archives: validation messages in order, exact layout, round trip, limits.
#include "formats/scl.hpp"

#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"

namespace tolvane {
namespace {

using fixtures::CodeFile;
using fixtures::MakeSCL;

// An empty archive is the signature, a zero count and a little-endian sum of every byte before it:
// the letters of SINCLAIR add up to 597, which is 0x255, stored as 55 02 00 00.
TEST(BuildSCL, EmptyArchiveIsThirteenBytes) {
  auto r = BuildSCL({});
  ASSERT_TRUE(r) << r.error().message;
  const Bytes want = {'S',  'I',  'N',  'C', 'L', 'A', 'I', 'R',  // signature
                      0x00,                                       // no files
                      0x55, 0x02, 0x00, 0x00};                    // byte sum 597
  EXPECT_EQ(*r, want);
  EXPECT_TRUE(ValidateSCL(*r));
  auto parsed = ParseSCL(*r);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->empty());
}

// The good archive holds files of one and two sectors, so its length is 9 + 2 * 14 + 3 * 256 + 4 =
// 809. The cases show the order of checks: a readable count, a complete catalogue, the exact total
// length, and only then the signature; the last case breaks both the signature and the length and
// gets the length message.
TEST(ValidateSCL, ReportsTheFirstFailingCheck) {
  const Bytes good = MakeSCL({CodeFile("ONE", 1), CodeFile("TWO", 2)});
  ASSERT_TRUE(ValidateSCL(good));
  struct Case {
    const char* what;
    Bytes data;
    std::string message;
  } cases[] = {
      {"8 bytes", ToBytes("SINCLAIR"), "SCL data too short to read number of files"},
      {"count 2 in 9 bytes",
       [] {
         Bytes b = ToBytes("SINCLAIR");
         b.push_back(2);
         return b;
       }(),
       "SCL data too short for 2 files"},
      {"catalogue cut", Bytes(good.begin(), good.begin() + 9 + 27), "SCL data too short for 2 files"},
      {"one trailing byte",
       [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }(),
       "SCL file length mismatch: expected 809, got 810"},
      {"signature",
       [&] {
         Bytes b = good;
         b[7] = 'S';
         return b;
       }(),
       "Invalid SCL signature"},
      {"bad signature and bad length: length first",
       [&] {
         Bytes b = good;
         b[0] = 'X';
         b.push_back(1);
         return b;
       }(),
       "SCL file length mismatch: expected 809, got 810"},
  };
  // ParseSCL must refuse each broken input with the same message ValidateSCL gives.
  for (const auto& c : cases) {
    auto r = ValidateSCL(c.data);
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message, c.message) << c.what;
    auto p = ParseSCL(c.data);
    ASSERT_FALSE(p) << c.what;
    EXPECT_EQ(p.error().message, c.message) << c.what;
  }
}

// An archive cut short after its catalogue is valid: its files list, each with the
// bytes that are there and the count it lacks; there is no checksum left to check.
TEST(ParseSCL, AnArchiveCutShortListsWhatEachFileLacks) {
  // The catalogue ends at 9 + 2 * 14 = 37, then the data of ONE (one sector) and TWO (two sectors)
  // follow. Each keep value cuts at a known point, and Missing is the file's sector bytes minus
  // those present: cutting 300 bytes into TWO leaves 512 - 300 = 212.
  const Bytes good = MakeSCL({CodeFile("ONE", 1, 1), CodeFile("TWO", 2, 9)});
  struct Case {
    const char* what;
    std::size_t keep;
    std::size_t onePresent, twoPresent;
  } cases[] = {
      {"catalogue only", 9 + 28, 0, 0},
      {"inside the first file", 9 + 28 + 100, 100, 0},
      {"inside the second file", 9 + 28 + 256 + 300, 256, 300},
      {"only the checksum gone", good.size() - 4, 256, 512},
      {"one byte of the checksum gone", good.size() - 1, 256, 512},
  };
  for (const auto& c : cases) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(c.keep));
    EXPECT_TRUE(ValidateSCL(cut)) << c.what;
    EXPECT_TRUE(SCLIsCut(cut)) << c.what;
    auto r = ParseSCL(cut);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    ASSERT_EQ(r->size(), 2u) << c.what;
    EXPECT_EQ((*r)[0].Missing, 256 - c.onePresent) << c.what;
    EXPECT_EQ((*r)[1].Missing, 512 - c.twoPresent) << c.what;
    // TWO's full data is the counting pattern its fixture was made with; past the cut the parse
    // supplies zeros.
    Bytes two = fixtures::Counting(512, 9);
    std::fill(two.begin() + static_cast<std::ptrdiff_t>(c.twoPresent), two.end(), std::uint8_t{0});
    EXPECT_EQ((*r)[1].Data, two) << c.what << ": what is there, then zeros";
  }
  // The complete archive, checksum included, does not count as cut.
  EXPECT_FALSE(SCLIsCut(good));
}

// Data starts after the 9-byte header and one 14-byte entry, so this changes the data byte at
// index 10. Raising it by 3 raises the computed sum by 3, and the message gives the stored sum
// first, then the computed one.
TEST(ValidateSCL, ChecksumMismatchNamesStoredThenComputed) {
  Bytes b = MakeSCL({CodeFile("ONE", 1)});
  const std::uint32_t stored = LE32(b, b.size() - 4);
  b[9 + 14 + 10] += 3;  // one data byte
  auto r = ValidateSCL(b);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, fmt::format("SCL checksum mismatch: expected {}, got {}", stored, stored + 3));
}

TEST(ParseSCL, ReadsEntriesAndConsecutiveData) {
  const fixtures::TRDOSFileSpec prog = fixtures::FileSpec(
      "BOOT", 'B', 130, 100, fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(30, 4), 7));
  auto r = ParseSCL(MakeSCL({CodeFile("A", 2, 9), prog, CodeFile("C", 1, 77)}));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].Data, fixtures::Counting(512, 9));
  EXPECT_EQ((*r)[1].FileExt, 'B');
  EXPECT_EQ((*r)[1].Start, 130);
  EXPECT_EQ((*r)[1].Length, 100);
  EXPECT_EQ((*r)[1].AutostartLine, 7);
  // The name array has a ninth byte beyond the eight stored ones, and the parse leaves it zero.
  EXPECT_EQ((*r)[1].FileName[8], 0);
  EXPECT_EQ((*r)[2].Data, fixtures::Counting(256, 77));
  EXPECT_EQ((*r)[0].AutostartLine, trdos::kNoAutostart);
}

// A deleted entry, marked by 0x01 as its first name byte, and a file with no sectors must both
// come back unchanged in the rebuilt bytes.
TEST(BuildSCL, ParseBuildReproducesArchiveByteForByte) {
  fixtures::TRDOSFileSpec deleted = CodeFile(
      "\x01"
      "GONE",
      1, 3);
  const fixtures::TRDOSFileSpec empty = fixtures::FileSpec("NOTHING", 'D', 0, 0);
  const Bytes src = MakeSCL({CodeFile("ONE", 3, 1), deleted, empty, CodeFile("LAST", 1, 200)});
  auto parsed = ParseSCL(src);
  ASSERT_TRUE(parsed);
  auto built = BuildSCL(*parsed);
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, src);
}

// Only whole sectors are counted, and the count is capped at 255. So 3 bytes give 0 sectors and
// write nothing, and 70000 bytes (about 273 sectors) are cut to 255. That makes the archive 9 + 28
// + 255 * 256 + 4 bytes. Byte 13 of each 14-byte entry holds the sector count.
TEST(BuildSCL, PadsShortDataAndCutsLongData) {
  trdos::File shortFile;
  shortFile.FileName.fill(' ');
  shortFile.Data = {1, 2, 3};  // less than a sector: no sector, nothing written
  trdos::File longFile;
  longFile.FileName.fill(' ');
  longFile.Data = fixtures::Counting(70000, 1);
  auto r = BuildSCL(std::vector<trdos::File>{shortFile, longFile});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 9 + 28 + 255 * 256 + 4u);
  EXPECT_EQ((*r)[9 + 13], 0);
  EXPECT_EQ((*r)[9 + 14 + 13], 255);
  EXPECT_TRUE(ValidateSCL(*r));
}

// 255 files fit the one-byte count at offset 8; a 256th is refused.
TEST(BuildSCL, FileLimit) {
  std::vector<trdos::File> files(255);
  for (auto& f : files) f.FileName.fill('A');
  auto ok = BuildSCL(files);
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[8], 255);
  EXPECT_TRUE(ValidateSCL(*ok));
  files.emplace_back();
  auto r = BuildSCL(files);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "too many files: 256 (max 255)");
}

// The expected length sums the catalogue's sector counts, 3 + 255 = 258 sectors, and adds the
// 9-byte header, two 14-byte entries and the 4-byte checksum.
TEST(CalculateSCLExpectedLength, SumsSectorCounts) {
  const Bytes b = MakeSCL({CodeFile("A", 3), CodeFile("B", 255)});
  auto n = calculateSCLExpectedLength(b);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 9 + 28 + 258 * 256 + 4u);
  EXPECT_EQ(*n, b.size());
}

}  // namespace
}  // namespace tolvane
