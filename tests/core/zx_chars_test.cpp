// The Spectrum character mapping.
#include "core/zx_chars.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

// The cases cover each class of byte: 0x00 and space both show as a space; 0x01, 0x60 and 0x7F
// show as §, £ and ©; printable ASCII passes through; other control codes, and every byte from
// 0x80 up, show as '?'.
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
  // The eight bytes give eight characters (§, GAME, £ and two spaces), but § and £ take two bytes
  // each in UTF-8, so the string is longer than eight bytes.
  const Bytes name = {0x01, 'G', 'A', 'M', 'E', 0x60, 0x00, 0x20};
  EXPECT_EQ(ZXBytesToString(name), "§GAME£  ");
}

TEST(ZXChars, TypedTextGoesBackToTheBytesItDisplays) {
  EXPECT_EQ(ZXTextToBytes("GAME"), "GAME");
  EXPECT_EQ(ZXTextToBytes("\u00A31"), std::string("\x60"
                                                  "1"));
  EXPECT_EQ(ZXTextToBytes("\u00A7X\u00A9"), std::string("\x01X\x7F"));
  // Any character outside the mapping becomes one '?' byte, so "été" keeps its three-character
  // length.
  EXPECT_EQ(ZXTextToBytes("\u00E9t\u00E9"), "?t?");
  // One '?' per character, whatever its length; a display string comes back whole.
  EXPECT_EQ(ZXTextToBytes("\u4E2D\U0001F600."), "??.");
  const Bytes name = {0x01, 'G', 0x60, 0x7F};
  // Every byte in this name has its own display character, so converting to text and back returns
  // exactly the same bytes.
  EXPECT_EQ(ZXTextToBytes(ZXBytesToString(name)), std::string(name.begin(), name.end()));
}

// Names are cut by characters, so no byte of a multi-byte character is ever stored.
TEST(ZXChars, NamesAreCutAtCharactersAndPaddedToTheirWidth) {
  struct Case {
    const char* text;
    std::size_t width;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{{"GAME", 8, "GAME    "},
                                         {"verylongname", 8, "verylong"},
                                         {"abcdefg\u00E9x", 8, "abcdefg?"},
                                         {"\u4E2D\u6587abcdefgh", 10, "??abcdefgh"},
                                         {"\u00A3\u00A9", 3, std::string("\x60\x7F ")},
                                         {"", 2, "  "}}) {
    // Streaming c.text makes a failing case name its input.
    EXPECT_EQ(ZXNameBytes(c.text, c.width), c.want) << c.text;
  }
}

}  // namespace
}  // namespace tolvane
