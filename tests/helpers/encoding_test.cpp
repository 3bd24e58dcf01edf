// detectEncoding, IsValidUTF8 and DecodeText for the viewer's four character sets.
#include "helpers/encoding.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/bytes.hpp"

namespace tolvane {
namespace {

// "Привет" in each code page.
const Bytes kPrivetCP866 = {0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2};
const Bytes kPrivet1251 = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2};
const Bytes kPrivetKOI8 = {0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4};

TEST(IsValidUTF8, AcceptsWellFormedAndRefusesTheRest) {
  struct Row {
    const char* name;
    Bytes bytes;
    bool valid;
  };
  const Row rows[] = {
      {"empty", {}, true},
      {"ascii", ToBytes("hello, world"), true},
      {"cyrillic", ToBytes("Привет"), true},
      {"four_byte_top", {0xF4, 0x8F, 0xBF, 0xBF}, true},
      {"bmp_end", {0xEF, 0xBF, 0xBF}, true},
      {"lone_continuation", {0x80}, false},
      {"overlong_two", {0xC0, 0x80}, false},
      {"overlong_c1", {0xC1, 0xBF}, false},
      {"overlong_three", {0xE0, 0x9F, 0xBF}, false},
      {"overlong_four", {0xF0, 0x8F, 0xBF, 0xBF}, false},
      {"surrogate", {0xED, 0xA0, 0x80}, false},
      {"above_10ffff", {0xF4, 0x90, 0x80, 0x80}, false},
      {"f5_lead", {0xF5, 0x80, 0x80, 0x80}, false},
      {"truncated", {'a', 0xE2, 0x82}, false},
      {"bad_third_byte", {0xE2, 0x82, 0x41}, false},
      {"cp1251_text", kPrivet1251, false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsValidUTF8(r.bytes), r.valid) << r.name;
}

TEST(DetectEncoding, ScoresAndTies) {
  struct Row {
    const char* name;
    Bytes bytes;
    int index;
  };
  Bytes high80to9F;
  for (int b = 0x80; b <= 0x9F; ++b) high80to9F.push_back(std::uint8_t(b));
  const Row rows[] = {
      {"ascii_12_bytes", ToBytes("Hello world!"), 0},
      {"empty", {}, 0},
      {"utf8_cyrillic", ToBytes("Привет, мир"), 0},
      {"cp866_and_1251_tie", {0xE0, 0xE1, 0xE2}, 1},
      {"koi8_only", {0xC1, 0xC2, 0xC3, 0xC4}, 3},
      {"no_score", high80to9F, 0},
      {"cp866_text", kPrivetCP866, 1},           // 5 / 2 / 0
      {"cp1251_text", kPrivet1251, 2},           // 3 / 5 / 1
      {"koi8_text", kPrivetKOI8, 3},             // 0 / 1 / 5
      {"f1_counts_twice_tie", {0xF1}, 1},        // 1 / 1 / 0
      {"koi8_tie_loses", {0xB8, 0xC0}, 2},       // 0 / 1 / 1
      {"a3_ties_cp866_and_koi8", {0xA3}, 1},     // 1 / 0 / 1
      {"koi8_wins_with_more", {0xA3, 0xC1}, 3},  // 1 / 0 / 2
  };
  for (const auto& r : rows) EXPECT_EQ(detectEncoding(r.bytes), r.index) << r.name;
}

TEST(DetectEncoding, KOI8NeedsStrictlyMore) {
  // CP866 1 (0xA5), KOI8-R 1 (0xC5): tie, CP866 stays.
  EXPECT_EQ(detectEncoding(Bytes{0xA5, 0xC5}), 1);
  // One more KOI8-R letter wins.
  EXPECT_EQ(detectEncoding(Bytes{0xA5, 0xC5, 0xC6}), 3);
  // Windows-1251 beats CP866 only when strictly greater: 0xF5 counts for it alone.
  EXPECT_EQ(detectEncoding(Bytes{0xA5, 0xF5}), 1);
  EXPECT_EQ(detectEncoding(Bytes{0xA5, 0xF5, 0xF6}), 2);
}

TEST(DecodeText, EachCodePageGivesTheSameWord) {
  EXPECT_EQ(DecodeText(kPrivetCP866, 1), "Привет");
  EXPECT_EQ(DecodeText(kPrivet1251, 2), "Привет");
  EXPECT_EQ(DecodeText(kPrivetKOI8, 3), "Привет");
  EXPECT_EQ(DecodeText(Bytes{0xF0, 0xF1}, 1), "Ёё");
  EXPECT_EQ(DecodeText(Bytes{0xA8, 0xB8, 0xB9}, 2), "Ёё№");
  EXPECT_EQ(DecodeText(Bytes{0xB3, 0xA3, 0x80}, 3), "Ёё─");
}

TEST(DecodeText, UnmappedByteBecomesReplacementAndTextGoesOn) {
  const Bytes data = {'a', 0x98, 0xE0, '\n', 'b'};
  EXPECT_EQ(DecodeText(data, 2), "a\uFFFDа\nb");
}

TEST(DecodeText, Utf8AndUnknownIndexTakeBytesUnchanged) {
  const Bytes data = {'x', 0xFF, 0xC0, 0x80};
  const std::string raw(data.begin(), data.end());
  EXPECT_EQ(DecodeText(data, 0), raw);
  EXPECT_EQ(DecodeText(data, 4), raw);
  EXPECT_EQ(DecodeText(data, -1), raw);
}

TEST(DecodeText, EveryHighByteDecodesToOneCharacter) {
  for (int index = 1; index <= 3; ++index) {
    std::set<std::string> seen;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const Bytes one = {std::uint8_t(b), 'z'};
      const std::string s = DecodeText(one, index);
      ASSERT_GE(s.size(), 3u) << index << " " << b;
      ASSERT_EQ(s.back(), 'z');
      const std::string ch = s.substr(0, s.size() - 1);
      EXPECT_TRUE(IsValidUTF8(ToBytes(ch))) << index << " " << b;
      seen.insert(ch);
    }
    // Every byte is a character of its own, except 0x98 of Windows-1251,
    // which that page leaves undefined and which becomes U+FFFD.
    EXPECT_EQ(seen.size(), 128u) << kEncodingNames[index];
    EXPECT_EQ(seen.contains("\uFFFD"), index == 2) << kEncodingNames[index];
  }
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

TEST(EncodingSample, JudgesLargeTextsByThreeSamples) {
  // 100 KiB of ASCII with CP866 letters only in the middle: the middle sample finds them.
  std::vector<std::uint8_t> text(100 * 1024, 'a');
  for (std::size_t i = 50 * 1024; i < 50 * 1024 + 200; ++i) text[i] = 0xAE;  // CP866 'о'
  EXPECT_EQ(detectEncodingSample(text), 1);
  // UTF-8 whose samples are cut inside two-byte letters: still UTF-8.
  std::vector<std::uint8_t> utf8;
  while (utf8.size() < 100 * 1024 + 1) {
    utf8.push_back(0xD0);
    utf8.push_back(0xBE);
  }
  EXPECT_EQ(detectEncodingSample(utf8), 0);
  // Short texts are judged whole, as detectEncoding does.
  const std::vector<std::uint8_t> shortText = {0xF0, 0xE0, 0xE8};
  EXPECT_EQ(detectEncodingSample(shortText), detectEncoding(shortText));
}

}  // namespace
}  // namespace tolvane
