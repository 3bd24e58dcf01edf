// FormatSize boundaries and the Spectrum character mapping.
#include "helpers/format.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(FormatSize, UnitBoundaries) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0B"},          {1023, "1023B"},          {1024, "1.0Kb"},      {1048575, "1024.0Kb"},
      {1048576, "1.0Mb"}, {1000000000, "953.7Mb"}, {1073741824, "1.0Gb"}, {1610612736, "1.5Gb"},
  };
  for (auto [n, want] : cases) EXPECT_EQ(FormatSize(n), want) << n;
}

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
