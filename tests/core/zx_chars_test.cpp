// The Spectrum character mapping.
#include "core/zx_chars.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(ZXChars, MappingCoversEveryClassOfByte) {
  EXPECT_EQ(ZXCharToString(0x00), " ");
  EXPECT_EQ(ZXCharToString(0x20), " ");
  EXPECT_EQ(ZXCharToString(0x01), "§");
  EXPECT_EQ(ZXCharToString(0x60), "£");
  EXPECT_EQ(ZXCharToString(0x7F), "©");
  EXPECT_EQ(ZXCharToString('A'), "A");
  EXPECT_EQ(ZXCharToString(0x02), "?");
  EXPECT_EQ(ZXCharToString(0x1B), "?") << "ESC must never reach the terminal";
  EXPECT_EQ(ZXCharToString(0x80), "?");
  EXPECT_EQ(ZXCharToString(0xFF), "?");
  const Bytes name = {0x01, 'G', 'A', 'M', 'E', 0x60, 0x00, 0x20};
  EXPECT_EQ(ZXBytesToString(name), "§GAME£  ");
}

}  // namespace
}  // namespace tolvane
