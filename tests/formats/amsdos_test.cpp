// ParseAmsdosHeader: the checksum over bytes 0-66, the fields, and what is no header.
#include "formats/amsdos.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A 128-byte header for "GAME.BIN" with its checksum.
Bytes Header(std::uint8_t type, std::uint16_t load, std::uint16_t entry, std::uint32_t length) {
  // The fields go where the parser reads them: the 8+3 name from offset 1, the type at 18, the
  // load address at 21, the length at 24 and again at 64 with its third byte at 66, and the entry
  // address at 26.
  Bytes h(128, 0);
  const std::string name = "GAME    BIN";
  std::copy(name.begin(), name.end(), h.begin() + 1);
  h[18] = type;
  PutLE16(&h[21], load);
  PutLE16(&h[24], static_cast<std::uint16_t>(length));
  PutLE16(&h[26], entry);
  PutLE16(&h[64], static_cast<std::uint16_t>(length));
  h[66] = static_cast<std::uint8_t>(length >> 16);
  // The checksum is the 16-bit sum of bytes 0 to 66, stored little-endian at 67 and 68.
  unsigned sum = 0;
  for (int i = 0; i <= 66; ++i) sum += h[i];
  PutLE16(&h[67], static_cast<std::uint16_t>(sum));
  return h;
}

TEST(AmsdosHeader, ReadsTheFieldsOfAValidHeader) {
  // A length of 0x12345 tests the 24-bit form: 0x2345 goes to 64–65 and 0x01 to 66.
  const auto h = ParseAmsdosHeader(Header(2, 0x4000, 0x4010, 0x12345));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->FileType, 2);
  EXPECT_EQ(h->LoadAddress, 0x4000);
  EXPECT_EQ(h->EntryAddress, 0x4010);
  EXPECT_EQ(h->Length, 0x12345u);
  EXPECT_EQ(AmsdosTypeName(h->FileType), "CPC binary");
  EXPECT_EQ(AmsdosTypeName(0), "CPC BASIC");
  EXPECT_EQ(AmsdosTypeName(3), "CPC binary") << "the protected bit does not change the kind";
  EXPECT_EQ(AmsdosTypeName(0x0E), "CPC type 14");
}

TEST(AmsdosHeader, RefusesWhatIsNoHeader) {
  Bytes badSum = Header(2, 0x4000, 0x4000, 100);
  // Byte 68 is the high byte of the stored sum. Flipping it breaks the match without touching any
  // summed byte.
  badSum[68] ^= 1;
  Bytes changed = Header(2, 0x4000, 0x4000, 100);
  changed[30] = 1;  // inside the summed bytes
  const Bytes full = Header(2, 0x4000, 0x4000, 100);
  // The all-zero block and the 127-byte block, one byte short of a header, must also be refused.
  const Bytes cases[] = {badSum, changed, Bytes(128, 0), Bytes(full.begin(), full.begin() + 127)};
  for (const Bytes& b : cases) EXPECT_FALSE(ParseAmsdosHeader(b)) << b.size();
  // Bytes past 68 are not summed.
  Bytes tail = Header(2, 0x4000, 0x4000, 100);
  tail[100] = 0xFF;
  EXPECT_TRUE(ParseAmsdosHeader(tail));
}

}  // namespace
}  // namespace tolvane
