// Little-endian accessors: what Append and Put write, LE16/24/32 read back.
#include "core/bytes.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(LittleEndian, WrittenValuesReadBackWithTheirHighBytesUnsigned) {
  Bytes b;
  AppendLE16(b, 0xBEEF);
  AppendLE32(b, 0xCAFEBABE);
  EXPECT_EQ(b, (Bytes{0xEF, 0xBE, 0xBE, 0xBA, 0xFE, 0xCA}));
  EXPECT_EQ(LE16(b, 0), 0xBEEF);
  EXPECT_EQ(LE24(b, 2), 0xFEBABEu);
  EXPECT_EQ(LE32(b, 2), 0xCAFEBABEu);

  PutLE16(b.data(), 0x8001);
  PutLE32(b.data() + 2, 0x80000001u);
  EXPECT_EQ(LE16(b, 0), 0x8001);
  EXPECT_EQ(LE32(b, 2), 0x80000001u);
}

}  // namespace
}  // namespace tolvane
