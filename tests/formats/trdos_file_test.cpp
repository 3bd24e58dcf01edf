// TR-DOS file helpers: raw extraction, autostart lookup, display names.
#include "formats/trdos_file.hpp"

#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"

namespace tolvane::trdos {
namespace {

// Returns b grown with zero bytes to size; every call below asks for more bytes than b holds.
Bytes Padded(Bytes b, std::size_t size) {
  b.resize(size, 0);
  return b;
}

// Each case pairs stored bytes, a type byte, the start and length fields and the bytes expected
// back. Zero bytes past the length are cut, but one nonzero byte there keeps the data whole as
// stored.
TEST(ExtractRawData, CutsPaddingOnlyWhenItIsZero) {
  const Bytes code = Padded(fixtures::Counting(300, 1), 512);
  const Bytes program = fixtures::Counting(100, 1);
  const Bytes vars = fixtures::Counting(20, 50);
  struct Case {
    const char* what;
    Bytes data;
    std::uint8_t type;
    std::uint16_t start, length;
    Bytes want;
  } cases[] = {
      {"code with zero padding", code, 'C', 32768, 300, fixtures::Counting(300, 1)},
      {"code with a stray byte in the padding",
       [&] {
         Bytes d = code;
         // Offset 400 is past the 300 declared bytes but inside the 512-byte buffer, so the
         // padding is no longer all zero and the expected result is the full 512 bytes.
         d[400] = 1;
         return d;
       }(),
       'C', 32768, 300,
       [&] {
         Bytes d = code;
         d[400] = 1;
         return d;
       }()},
      {"basic with marker", Padded(fixtures::BasicBody(program, {}, 10), 256), 'B', 100, 100, program},
      {"basic with marker and garbage after it",
       [&] {
         Bytes d = Padded(fixtures::BasicBody(program, {}, 10), 256);
         // Offset 200 lies past the program and its marker, so this nonzero byte keeps all 256
         // bytes.
         d[200] = 9;
         return d;
       }(),
       'B', 100, 100,
       [&] {
         Bytes d = Padded(fixtures::BasicBody(program, {}, 10), 256);
         d[200] = 9;
         return d;
       }()},
      {"basic without marker", Padded(program, 256), 'B', 100, 100, program},
      {"basic with variables and marker", Padded(fixtures::BasicBody(program, vars, 1), 256), 'B', 120, 100,
       fixtures::BasicBody(program, vars, std::nullopt)},
      {"basic with variables, no marker", Padded(fixtures::BasicBody(program, vars, std::nullopt), 256), 'B',
       120, 100, fixtures::BasicBody(program, vars, std::nullopt)},
      {"code: the start field is an address, not a length", code, 'C', 400, 300, fixtures::Counting(300, 1)},
      {"length beyond data", Padded({}, 256), 'C', 0, 1000, Padded({}, 256)},
      {"zero length", Padded({}, 256), 'C', 0, 0, {}},
      {"empty data", {}, 'B', 0, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractRawData(c.data, c.type, c.start, c.length), c.want) << c.what;
}

TEST(FindAutostartLine, LooksAfterProgramAndVariables) {
  const Bytes program = fixtures::Counting(100, 1);
  // The marker follows the 100 program bytes, which is where start 100 points.
  EXPECT_EQ(FindAutostartLine(fixtures::BasicBody(program, {}, 10), 'B', 100, 100), 10);
  // Start 130 spans the 100 program bytes and the 30 variable bytes, so the line is read after
  // both.
  EXPECT_EQ(FindAutostartLine(fixtures::BasicBody(program, Bytes(30, 7), 20), 'B', 130, 100), 20);
  // Start below length (some tools store 0 there): the length still counts.
  EXPECT_EQ(FindAutostartLine(fixtures::BasicBody(program, {}, 30), 'B', 0, 100), 30);
  // Only type 'B' is searched; the same bytes given as code yield no line.
  EXPECT_EQ(FindAutostartLine(fixtures::BasicBody(program, {}, 10), 'C', 100, 100), kNoAutostart);
  // With start and length both 101 the search begins one byte past the marker and finds nothing.
  EXPECT_EQ(FindAutostartLine(fixtures::BasicBody(program, {}, 10), 'B', 101, 101), kNoAutostart);
  // After 0x80 0xAA only one byte is left, too few for the two-byte line.
  EXPECT_EQ(FindAutostartLine(Bytes{0x80, 0xAA, 0x01}, 'B', 0, 0), kNoAutostart) << "word cut off";
}

TEST(ExtractRawData, DataLongerThanAnyLengthFieldIsKeptWhole) {
  // A CP/M file of 131103 bytes whose 16-bit length field can only say 65535.
  Bytes big = fixtures::Counting(131103, 1);
  // Trusting the 65535 length would make the zeros from 70000 on look like padding. The
  // expectation is the whole buffer, because the data outruns anything the field can express.
  std::fill(big.begin() + 70000, big.end(), 0);
  EXPECT_EQ(ExtractRawData(big, 'C', 0, 0xFFFF), big);
}

TEST(EntryHead, WritesAndReadsTheFourteenBytes) {
  File f;
  const Bytes n = fixtures::TRDOSName("HELLO");
  std::copy(n.begin(), n.end(), f.FileName.begin());
  f.FileExt = 'C';
  f.Start = 0x1234;
  f.Length = 0xABCD;
  std::uint8_t buf[14] = {};
  PutEntryHead(buf, f, 200);
  // Expected layout: eight name bytes padded with spaces, the type byte, start and length
  // little-endian, then the third argument of PutEntryHead.
  const std::uint8_t want[14] = {'H', 'E', 'L', 'L', 'O', ' ', ' ', ' ', 'C', 0x34, 0x12, 0xCD, 0xAB, 200};
  EXPECT_TRUE(std::equal(std::begin(buf), std::end(buf), std::begin(want)));
  const File back = ReadEntryHead(buf);
  EXPECT_EQ(back.FileName, f.FileName);
  EXPECT_EQ(back.FileExt, 'C');
  EXPECT_EQ(back.Start, 0x1234);
  EXPECT_EQ(back.Length, 0xABCD);
}

TEST(DisplayName, TrimsAndMapsSpectrumCharacters) {
  File f;
  const Bytes n = fixtures::TRDOSName(" G`ME\x7f");
  std::copy(n.begin(), n.end(), f.FileName.begin());
  f.FileExt = 'B';
  EXPECT_EQ(DisplayName(f), "G\u00A3ME\u00A9.B");
  // Byte 0x01 maps to the section sign, and a type byte of 0x90 shows as '?'.
  f.FileName[0] = 0x01;
  f.FileExt = 0x90;
  EXPECT_EQ(DisplayName(f), "\u00A7G\u00A3ME\u00A9.?");
  // Sample values: 0 bytes give 0, 511 give 1, and 70000 give 255, the largest value one byte
  // holds.
  EXPECT_EQ(SectorCount(0), 0);
  EXPECT_EQ(SectorCount(511), 1);
  EXPECT_EQ(SectorCount(70000), 255);
}

}  // namespace
}  // namespace tolvane::trdos
