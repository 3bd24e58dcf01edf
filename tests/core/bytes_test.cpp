// ByteCursor: little-endian reads and the EOF bound.
#include "core/bytes.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(ByteCursor, ReadsLittleEndianAndStopsAtEnd) {
  const Bytes data = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA};
  ByteCursor c(data);
  EXPECT_EQ(*c.U8(), 0x01);
  EXPECT_EQ(*c.U16(), 0x1234);
  EXPECT_EQ(*c.U32(), 0x12345678u);
  EXPECT_EQ(c.Remaining(), 1u);
  auto over = c.U16();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "EOF");
  EXPECT_EQ(c.Pos(), 7u) << "a failed read must not move the cursor";
  EXPECT_EQ(*c.U8(), 0xAA);
  EXPECT_TRUE(c.AtEnd());
  EXPECT_FALSE(c.Take(1));
  EXPECT_FALSE(c.Seek(9));
  EXPECT_TRUE(c.Seek(8));
}

TEST(ByteCursor, TakeReturnsViewAndHelpersRoundTrip) {
  Bytes b;
  AppendLE16(b, 0xBEEF);
  AppendLE32(b, 0xCAFEBABE);
  ByteCursor c(b);
  auto s = c.Take(2);
  ASSERT_TRUE(s);
  EXPECT_EQ(LE16(*s, 0), 0xBEEF);
  EXPECT_EQ(*c.U32(), 0xCAFEBABEu);
}

}  // namespace
}  // namespace tolvane
