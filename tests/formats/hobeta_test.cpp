// Hobeta files: header checksum, recognition, packing, unpacking, host names.
#include "formats/hobeta.hpp"

#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/hobeta_parse.hpp"

namespace tolvane::hobeta {
namespace {

// The name is padded by TRDOSName. All other fields keep their defaults until they are set here.
Header HeaderOf(std::string_view name, std::uint8_t type, std::uint16_t start, std::uint16_t length) {
  Header h;
  const Bytes n = fixtures::TRDOSName(name);
  std::copy(n.begin(), n.end(), h.Name.begin());
  h.Type = type;
  h.Start = start;
  h.Length = length;
  return h;
}

TEST(Hobeta, ChecksumOfTestHeader) {
  const Bytes header = {'T',  'E',  'S', 'T', ' ', ' ', ' ', ' ',  // name
                        'C',                                       // type
                        0x00, 0x80,                                // start 32768
                        0x00, 0x1B,                                // length 6912
                        0x00,                                      // always 0
                        27,                                        // sectors
                        0x22, 0xBC};                               // checksum 48162
  // Worked example: the first 15 bytes sum to 697 and their indexes 0 to 14 sum to 105, so 697 ×
  // 257 + 105 = 179234, which is 48162 mod 65536.
  EXPECT_EQ(HeaderChecksum(header), 48162);
  EXPECT_TRUE(HeaderChecksumOK(header));
  Bytes wrong = header;
  wrong[16] ^= 1;
  EXPECT_FALSE(HeaderChecksumOK(wrong));
  // A 16-byte input is too short to carry the two checksum bytes at 15–16.
  EXPECT_FALSE(HeaderChecksumOK(ByteSpan(header).first(16)));

  const Bytes made = Create(Bytes(6912, 0), HeaderOf("TEST", 'C', 32768, 6912));
  EXPECT_EQ(Bytes(made.begin(), made.begin() + 17), header);
}

TEST(Hobeta, CreateSectorCounts) {
  struct Case {
    std::size_t in;
    int sectors;
  } cases[] = {{0, 1}, {256, 1}, {257, 2}, {70000, 255}};
  for (const auto& c : cases) {
    const Bytes data = fixtures::Counting(c.in, 5);
    const Bytes out = Create(data, HeaderOf("X", 'C', 0, 1234));
    ASSERT_EQ(out.size(), 17 + static_cast<std::size_t>(c.sectors) * 256) << c.in;
    EXPECT_EQ(out[14], c.sectors) << c.in;
    EXPECT_EQ(out[13], 0);
    EXPECT_EQ(LE16(out, 11), 1234) << "length comes from the header, not the data";
    // 65280 = 255 × 256 is the most data that 255 sectors hold. Anything past that is dropped, and
    // the gap is zero-filled.
    const std::size_t kept = std::min<std::size_t>(c.in, 65280);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + kept, out.begin() + 17)) << c.in;
    EXPECT_TRUE(std::all_of(out.begin() + 17 + kept, out.end(), [](std::uint8_t b) { return b == 0; }))
        << c.in;
    EXPECT_TRUE(IsHobeta(out)) << c.in;
  }
}

TEST(Hobeta, RecognitionFailures) {
  const Bytes good = fixtures::MakeHobeta(fixtures::CodeFile("GAME", 2));
  ASSERT_TRUE(IsHobeta(good));
  // The header alone, with a sector count of 0 and a freshly computed checksum, is refused on the
  // count, not the sum.
  Bytes zeroSectors = Bytes(good.begin(), good.begin() + 17);
  zeroSectors[14] = 0;
  PutLE16(zeroSectors.data() + 15, HeaderChecksum(zeroSectors));
  Bytes badSum = good;
  badSum[15] ^= 0xFF;
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"16 bytes", Bytes(good.begin(), good.begin() + 16)},
      {"zero sectors with a correct checksum", zeroSectors},
      {"one byte short of its sectors", Bytes(good.begin(), good.end() - 1)},
      {"wrong checksum", badSum},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(IsHobeta(c.data)) << c.what;
    auto p = Parse(c.data);
    ASSERT_FALSE(p) << c.what;
    EXPECT_EQ(p.error().message, "not a valid Hobeta file");
  }
}

TEST(Hobeta, ParseReturnsHeaderAndExactlyItsSectors) {
  const fixtures::TRDOSFileSpec f = fixtures::FileSpec("PROG", 'B', 120, 100, fixtures::Counting(300, 1));
  Bytes file = fixtures::MakeHobeta(f);
  // The three trailing bytes lie outside the two sectors that the header declares, and Parse drops
  // them.
  file.insert(file.end(), {9, 9, 9});
  auto p = Parse(file);
  ASSERT_TRUE(p);
  EXPECT_EQ(std::string(p->header.Name.begin(), p->header.Name.end()), "PROG    ");
  EXPECT_EQ(p->header.Type, 'B');
  EXPECT_EQ(p->header.Start, 120);
  EXPECT_EQ(p->header.Length, 100);
  // 300 bytes of body fill two 256-byte sectors, and the rest of the second sector is zero.
  ASSERT_EQ(p->data.size(), 512u);
  EXPECT_TRUE(std::equal(f.data.begin(), f.data.end(), p->data.begin()));
  EXPECT_EQ(p->data[300], 0);

  // Create of the parsed parts gives the file back.
  EXPECT_EQ(Create(p->data, p->header), Bytes(file.begin(), file.end() - 3));
}

TEST(Hobeta, GenerateFileName) {
  // Builds the 8-byte name array, padded as TRDOSName pads it.
  auto name = [](std::string_view s) {
    std::array<std::uint8_t, 8> n{};
    const Bytes b = fixtures::TRDOSName(s);
    std::copy(b.begin(), b.end(), n.begin());
    return n;
  };
  struct Case {
    std::array<std::uint8_t, 8> name;
    std::uint8_t type;
    std::string want;
  } cases[] = {
      {name("GAME"), 'B', "GAME.$B"},
      {name(""), 'C', ".$C"},
      {name("A/B"), 'C', "A_B.$C"},
      {name("GAME"), 0x01, "GAME.$_"},
      {name("X\x80Y"), 'C', "X_Y.$C"},
      {name("a:b*c?\"<"), '#', "a_b_c___.$#"},
      {name("q>|\\"), '$', "q___.$$"},
      {name("\x01"
            "DEL`\x7f"),
       '@', "\u00A7DEL\u00A3\u00A9.$@"},
      {name("  MID  "), 'z', "MID.$z"},
      {name("N"), '9', "N.$9"},
      {name("N"), '_', "N.$_"},
      {name("N"), '-', "N.$-"},
      {name("N"), '.', "N.$_"},
      {name("N"), '/', "N.$_"},
      {{'A', 0, 'B', 0, 0, 0, 0, 0}, 'C', "A B.$C"},
  };
  // Leading and trailing spaces are trimmed. Inner NULs show as spaces. Host-unsafe characters and
  // bytes from 0x80 up become '_'. 0x01, '`' and 0x7F show as §, £ and ©. A type byte of '.', '/'
  // or 0x01 becomes '_', while letters, digits and $, #, @, - and _ are kept.
  for (const auto& c : cases) EXPECT_EQ(GenerateFileName(c.name, c.type), c.want) << c.want;
}

TEST(Hobeta, ReadHeaderOfShortInputIsEmpty) {
  // Input shorter than the header gives a zero-valued header, not a partial one.
  const Header h = ReadHeader(Bytes(10, 'A'));
  EXPECT_EQ(h.Type, 0);
  EXPECT_EQ(h.Start, 0);
}

}  // namespace
}  // namespace tolvane::hobeta
