// FormatSize boundaries.
#include "helpers/format.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(FormatSize, UnitBoundaries) {
  // The unit is picked as a power of 1024 before rounding to one decimal, so 1048575 is 1023.999
  // Kb and prints as 1024.0Kb, not 1.0Mb.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0B"},          {1023, "1023B"},          {1024, "1.0Kb"},      {1048575, "1024.0Kb"},
      {1048576, "1.0Mb"}, {1000000000, "953.7Mb"}, {1073741824, "1.0Gb"}, {1610612736, "1.5Gb"},
  };
  for (auto [n, want] : cases) EXPECT_EQ(FormatSize(n), want) << n;
}

}  // namespace
}  // namespace tolvane
