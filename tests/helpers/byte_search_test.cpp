// Typed byte patterns and offsets, and the wrapping search over bytes.
#include "helpers/byte_search.hpp"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A leading '#' forces hex. Without it, text is hex only when every group is two hex digits, and
// otherwise it is matched as text ignoring case. An odd digit or a bad digit after '#', a lone '#'
// and blanks give no pattern.
TEST(BytePattern, HexWhenMarkedOrAllPairsElseText) {
  struct Case {
    const char* typed;
    std::optional<Bytes> bytes;
    bool ignoreCase;
  };
  const Case cases[] = {
      {"#ed b0", Bytes{0xED, 0xB0}, false},
      {"#EDB0", Bytes{0xED, 0xB0}, false},
      {"ed b0", Bytes{0xED, 0xB0}, false},
      {" 3e ", Bytes{0x3E}, false},
      {"edb0", Bytes{'e', 'd', 'b', '0'}, true},  // a group of four is a word
      {"ld a", Bytes{'l', 'd', ' ', 'a'}, true},
      {"#ed b", std::nullopt, false},
      {"#xy", std::nullopt, false},
      {"#", std::nullopt, false},
      {"  ", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto p = ParseBytePattern(c.typed);
    ASSERT_EQ(p.has_value(), c.bytes.has_value()) << c.typed;
    if (!p) continue;
    EXPECT_EQ(p->bytes, *c.bytes) << c.typed;
    EXPECT_EQ(p->ignoreCase, c.ignoreCase) << c.typed;
  }
}

// The search starts next to the given offset and wraps, so from 0 forwards the match at 0 is found
// last.
TEST(FindPattern, NextAndPreviousWrapAround) {
  const Bytes data = {0xED, 0xB0, 0x00, 'H', 'i', 0xED, 0xB0, 'h', 'I'};
  const BytePattern ldir{{0xED, 0xB0}, false};
  EXPECT_EQ(FindPattern(data, ldir, 0, true), 5u);
  EXPECT_EQ(FindPattern(data, ldir, 5, true), 0u);  // wraps
  EXPECT_EQ(FindPattern(data, ldir, 5, false), 0u);
  EXPECT_EQ(FindPattern(data, ldir, 0, false), 5u);  // wraps backwards
  // From offset 8 no start is left ahead, so the search wraps to 0.
  EXPECT_EQ(FindPattern(data, ldir, 8, true), 0u);   // past the last start
  const BytePattern hi{{'h', 'i'}, true};
  // Ignoring case, "Hi" at 3 and "hI" at 7 both match.
  EXPECT_EQ(FindPattern(data, hi, 0, true), 3u);
  EXPECT_EQ(FindPattern(data, hi, 3, true), 7u);
  EXPECT_EQ(FindPattern(data, BytePattern{{'h', 'i'}, false}, 0, true), std::nullopt);
  // A pattern longer than the data never matches.
  EXPECT_EQ(FindPattern(data, BytePattern{Bytes(10, 0), false}, 0, true), std::nullopt);
  EXPECT_EQ(FindPattern(Bytes{0x41}, BytePattern{{0x41}, false}, 0, true), 0u);  // the only place, tried last
}

// Hex is accepted when marked with '#', '0x', a trailing 'h' or '$'. Bare digits are decimal, so
// "1f00" is refused, and so are a sign and empty text.
TEST(ParseOffset, HexAndDecimalForms) {
  struct Case {
    const char* typed;
    std::optional<std::size_t> value;
  };
  const Case cases[] = {{"#1f00", 0x1F00}, {"0x1F00", 0x1F00}, {"1f00h", 0x1F00}, {"$10", 16},
                        {"7936", 7936},     {" 42 ", 42},       {"4194303", 4194303},
                        {"1f00", std::nullopt}, {"#", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ParseOffset(c.typed), c.value) << c.typed;
}

}  // namespace
}  // namespace tolvane
