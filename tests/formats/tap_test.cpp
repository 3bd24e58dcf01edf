// TAP: validation messages, header/data pairing, rebuild rules and round trips.
#include "formats/tap.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"

namespace tolvane {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::TapBlock;
using fixtures::TapBlockWithChecksum;
using fixtures::TapHeaderBlock;
using fixtures::TapHeaderFile;

// Copies the entry's FileName bytes unchanged, so the tests compare the space-padded ten-character
// form, for example "hello     ", and never a trimmed name.
std::string nameOf(const TAPEntry& e) { return std::string(e.FileName.begin(), e.FileName.end()); }

// One validation input and the exact message expected; a null error means ValidateTAP must accept
// the data.
struct ValidateCase {
  const char* what;
  Bytes data;
  const char* error;  // nullptr: valid
};

// Each TAP block is a little-endian length word N followed by N bytes: the flag, the data and the
// checksum. N below 2 is refused, even after a good block. Data that simply ends early is
// accepted: {0x02,0x00,0xFF,0xFF} is one block with N = 2 and no data, and a fifth byte starts a
// block that is cut short.
TEST(ValidateTAP, BlockStructure) {
  const ValidateCase cases[] = {
      {"empty file", {}, nullptr},
      {"one block of N = 2", {0x02, 0x00, 0xFF, 0xFF}, nullptr},
      // A tape cut short is no fault: its last block lists with what is there.
      {"stray byte after a block", {0x02, 0x00, 0xFF, 0xFF, 0x13}, nullptr},
      {"single byte", {0x00}, nullptr},
      {"N past the end", Concat({{100, 0x00}, Counting(40)}), nullptr},
      {"N = 0", {0x00, 0x00}, "TAP block too short (must include flag and checksum)"},
      {"N = 1", {0x01, 0x00, 0xFF}, "TAP block too short (must include flag and checksum)"},
      {"N = 1 after a block", Concat({TapBlock(0xFF, Counting(3)), {0x01, 0x00, 0xFF}}),
       "TAP block too short (must include flag and checksum)"},
  };
  for (const auto& c : cases) {
    const auto r = ValidateTAP(c.data);
    if (c.error == nullptr) {
      // gtest evaluates the streamed text only when the expectation fails, so error() is read only
      // from a failed result.
      EXPECT_TRUE(r) << c.what << ": " << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error().message, c.error) << c.what;
    }
  }
}

// The block a tape cut short ends in lists with the data that is there and the count
// it lacks; a header keeps the present part of its data block.
TEST(ParseTAP, ATapeCutShortListsItsLastBlockWithWhatIsPresent) {
  // The fixture is a 21-byte header block (word, flag, 17 header bytes, checksum) followed by a
  // 54-byte data block (word, flag, 50 bytes, checksum): 75 bytes in all.
  const Bytes code = Counting(50, 3);
  const Bytes file = TapHeaderFile(kTapeBytes, "code", 32768, 32768, code);
  struct Case {
    const char* what;
    Bytes tap;
    std::size_t entries;
    bool header;
    // Missing counts absent data bytes only, not the checksum. Cutting 21 bytes removes the
    // checksum and 20 data bytes, which leaves 30 present and 20 missing. Keeping the first 10
    // bytes leaves the flag and 7 of the 17 header bytes, so 10 are missing and the block is not
    // read as a header.
    std::size_t present, missing;
  } cases[] = {
      {"inside a header's data", Bytes(file.begin(), file.end() - 21), 1, true, 30, 20},
      {"a data block's checksum only", Bytes(file.begin(), file.end() - 1), 1, true, 50, 0},
      {"a data block's flag only", Bytes(file.begin(), file.end() - 51), 1, true, 0, 50},
      {"a data block's length word only", Bytes(file.begin(), file.end() - 52), 1, true, 0, 0},
      {"inside a header block", Bytes(file.begin(), file.begin() + 10), 1, false, 7, 10},
      {"N past the end", Concat({{100, 0x00}, Counting(40, 0xFF)}), 1, false, 39, 59},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(TAPIsCut(c.tap)) << c.what;
    const auto r = ParseTAP(c.tap);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    ASSERT_EQ(r->size(), c.entries) << c.what;
    const TAPEntry& e = r->back();
    EXPECT_EQ(e.HasHeader, c.header) << c.what;
    EXPECT_EQ(e.Missing, c.missing) << c.what;
    // When even the data block's flag is gone, the header is listed alone with no Data at all, not
    // with empty Data.
    if (c.header && c.present == 0 && c.missing == 0) {
      EXPECT_FALSE(e.Data) << c.what << ": a header alone";
      continue;
    }
    ASSERT_TRUE(e.Data) << c.what;
    EXPECT_EQ(e.Data->size(), c.present) << c.what;
    if (c.header) {
      // The present bytes of a header's data are always the leading bytes of the original data.
      EXPECT_EQ(*e.Data, Bytes(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(c.present))) << c.what;
    }
  }
  // A whole tape and an empty one both end exactly on a block boundary.
  EXPECT_FALSE(TAPIsCut(file));
  EXPECT_FALSE(TAPIsCut(Bytes{}));
}

TEST(ParseTAP, ReturnsValidationErrorUnchanged) {
  const Bytes bad = {0x01, 0x00, 0xFF};
  const auto r = ParseTAP(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "TAP block too short (must include flag and checksum)");
}

TEST(ParseTAP, EmptyFileListsNothingAndRebuildsEmpty) {
  const auto r = ParseTAP(Bytes{});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
  const auto built = BuildTAP(*r);
  ASSERT_TRUE(built);
  EXPECT_TRUE(built->empty());
}

// TapHeaderFile takes the type, the name, parameter 1, parameter 2 and the data. Length here is
// the 30 data bytes. The name is padded with spaces to ten characters.
TEST(ParseTAP, ProgramHeaderWithData) {
  const Bytes prog = Counting(30, 0x10);
  const auto r = ParseTAP(TapHeaderFile(kTapeProgram, "hello", 10, 25, prog));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  const TAPEntry& e = r->front();
  EXPECT_EQ(nameOf(e), "hello     ");
  EXPECT_EQ(e.FileType, kTapeProgram);
  EXPECT_EQ(e.Length, 30);
  EXPECT_EQ(e.AutostartLine, 10) << "parameter 1 of a Program is its autostart line";
  EXPECT_EQ(e.Start, 25) << "parameter 2 of a Program is the program length";
  ASSERT_TRUE(e.Data);
  EXPECT_EQ(*e.Data, prog);
}

TEST(ParseTAP, ProgramWithoutAutostartKeeps32768) {
  const auto r = ParseTAP(TapHeaderFile(kTapeProgram, "x", 32768, 4, Counting(4)));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->front().AutostartLine, 32768);
}

// For a non-program, parameter 1 becomes Start and parameter 2 (1234 here) is not reflected in
// AutostartLine.
TEST(ParseTAP, BytesHeaderTakesStartFromParameter1) {
  const auto r = ParseTAP(TapHeaderFile(kTapeBytes, "screen", 16384, 1234, Counting(5)));
  ASSERT_TRUE(r);
  const TAPEntry& e = r->front();
  EXPECT_EQ(e.Start, 16384);
  EXPECT_EQ(e.AutostartLine, kNoAutostart) << "non-programs have no autostart line";
}

// The cases show that a header takes the block right after it only when that block has flag 0xFF.
// A following header or a block with another flag leaves it without data, and an unpaired block is
// listed as "Raw Data  ".
TEST(ParseTAP, HeaderPairing) {
  const Bytes hdrA = TapHeaderBlock(kTapeBytes, "a", 3, 0, 32768);
  const Bytes hdrB = TapHeaderBlock(kTapeBytes, "b", 3, 0, 32768);
  const Bytes data = TapBlock(0xFF, Counting(3));
  const Bytes custom = TapBlock(0x42, Counting(3));
  struct Case {
    const char* what;
    Bytes tape;
    std::vector<std::pair<std::string, bool>> items;  // name, has data
  };
  const Case cases[] = {
      {"header as the last block", hdrA, {{"a         ", false}}},
      {"two headers in a row", Concat({hdrA, hdrB, data}), {{"a         ", false}, {"b         ", true}}},
      {"header then a block with another flag",
       Concat({hdrA, custom}),
       {{"a         ", false}, {"Raw Data  ", true}}},
      {"data block without header", Concat({data, hdrA}), {{"Raw Data  ", true}, {"a         ", false}}},
      {"two equal headerless blocks", Concat({data, data}), {{"Raw Data  ", true}, {"Raw Data  ", true}}},
  };
  for (const auto& c : cases) {
    const auto r = ParseTAP(c.tape);
    ASSERT_TRUE(r) << c.what;
    ASSERT_EQ(r->size(), c.items.size()) << c.what;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(nameOf((*r)[i]), c.items[i].first) << c.what << " item " << i;
      EXPECT_EQ((*r)[i].Data.has_value(), c.items[i].second) << c.what << " item " << i;
    }
  }
}

// With 18 data bytes N is 20, one more than a header block's 19, so a flag-0 block of this size is
// listed as headerless. Its flag is kept and its numeric fields are zero.
TEST(ParseTAP, FlagZeroBlockOfTwentyBytesIsRawData) {
  const auto r = ParseTAP(TapBlock(0x00, Counting(18)));  // N = 20
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  const TAPEntry& e = r->front();
  EXPECT_EQ(e.FileType, kTapeHeaderless);
  EXPECT_EQ(nameOf(e), "Raw Data  ");
  EXPECT_EQ(e.Start, 0);
  EXPECT_EQ(e.Length, 0);
  EXPECT_EQ(e.AutostartLine, 0);
  EXPECT_EQ(*e.Data, Counting(18));
  EXPECT_EQ(e.Flag, 0x00);
}

// The header's stated length of 100 is kept although only 7 data bytes follow, and the rebuild
// writes both blocks back unchanged.
TEST(ParseTAP, HeaderLengthFieldIsNotCorrected) {
  const Bytes tape =
      Concat({TapHeaderBlock(kTapeBytes, "short", 100, 0, 32768), TapBlock(0xFF, Counting(7))});
  const auto r = ParseTAP(tape);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->front().Length, 100);
  EXPECT_EQ(r->front().Data->size(), 7u);
  EXPECT_EQ(*BuildTAP(*r), tape);
}

// A data block with N = 2 pairs with its header as present but empty Data, which is different from
// a header with no data block.
TEST(ParseTAP, EmptyDataBlockIsPresentButEmpty) {
  const Bytes tape = Concat({TapHeaderBlock(kTapeBytes, "e", 0, 0, 32768), TapBlock(0xFF, {})});
  const auto r = ParseTAP(tape);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->front().Data);
  EXPECT_TRUE(r->front().Data->empty());
  EXPECT_EQ(*BuildTAP(*r), tape) << "an empty data block must be written back";
}

// This tape gives seven entries: four header-and-data pairs, a headerless 0xFF block, a header
// with no data, and a pair whose type byte is 7.
TEST(BuildTAP, WellFormedTapeRoundTripsByteForByte) {
  const Bytes tape = Concat({
      TapHeaderFile(kTapeProgram, "loader", 10, 20, Counting(24)),
      TapHeaderFile(kTapeBytes, "screen", 16384, 32768, Counting(6912)),
      TapHeaderFile(kTapeNumArray, "nums", 0xC100, 32768, Counting(11)),
      TapHeaderFile(kTapeCharArray, "chars", 0xC200, 32768, Counting(5)), TapBlock(0xFF, Counting(300)),
      TapHeaderBlock(kTapeBytes, "lonely", 9, 0, 32768),
      TapHeaderFile(7, "oddtype", 1, 32768, Counting(2)),  // type bytes beyond 0-3 survive
  });
  const auto r = ParseTAP(tape);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 7u);
  const auto built = BuildTAP(*r);
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, tape);
}

// On rebuild, parameter 2 of a non-program is written as 32768 whatever it held (1234 here), so
// this tape does not round-trip byte for byte.
TEST(BuildTAP, NonProgramParameter2BecomesNoAutostart) {
  const auto r = ParseTAP(TapHeaderFile(kTapeBytes, "code", 32768 + 5, 1234, Counting(4)));
  ASSERT_TRUE(r);
  const auto built = BuildTAP(*r);
  ASSERT_TRUE(built);
  EXPECT_EQ(*built, TapHeaderFile(kTapeBytes, "code", 32768 + 5, 32768, Counting(4)));
}

// A flag-0 block with a 17-byte body counts as a header even with type 0xFF. It pairs with the
// first 0xFF block only; the second becomes its own entry. Start and Param2 keep 0x1234 and
// 0xABCD, so the tape rebuilds unchanged.
TEST(BuildTAP, HeaderOfType255IsAHeaderAndKeepsItsParameters) {
  const Bytes tape = Concat({TapBlock(0x00, fixtures::TapeHeader(0xFF, "custom", 2, 0x1234, 0xABCD)),
                             TapBlock(0xFF, Counting(2)), TapBlock(0xFF, Counting(3))});
  const auto r = ParseTAP(tape);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  const TAPEntry& h = r->front();
  EXPECT_TRUE(h.HasHeader);
  EXPECT_EQ(h.FileType, 0xFF);
  EXPECT_EQ(nameOf(h), "custom    ");
  EXPECT_EQ(h.Start, 0x1234);
  EXPECT_EQ(h.Param2, 0xABCD);
  EXPECT_EQ(*h.Data, Counting(2));
  EXPECT_FALSE((*r)[1].HasHeader);
  EXPECT_EQ(*BuildTAP(*r), tape);
}

// Parsing ignores the 0x55 checksums. The rebuild computes fresh ones, so it equals a fixture
// built with correct checksums.
TEST(BuildTAP, RepairsWrongChecksums) {
  const Bytes wrong =
      Concat({TapBlockWithChecksum(0x00, fixtures::TapeHeader(kTapeBytes, "c", 3, 0, 32768), 0x55),
              TapBlockWithChecksum(0xFF, Counting(3), 0x55)});
  const auto r = ParseTAP(wrong);
  ASSERT_TRUE(r) << "wrong checksums are accepted";
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(*BuildTAP(*r), TapHeaderFile(kTapeBytes, "c", 0, 32768, Counting(3)));
}

TEST(BuildTAP, HeaderlessBlockKeepsItsFlag) {
  const Bytes tape = Concat({TapBlock(0x42, Counting(9)), TapBlock(0x00, Counting(30))});
  const auto r = ParseTAP(tape);
  ASSERT_TRUE(r);
  EXPECT_EQ(*BuildTAP(*r), tape);
}

// The length word holds data plus flag plus checksum. kMaxTapeBlockData bytes give exactly 0xFFFF,
// and one more byte (65534) would overflow it. A single oversized entry fails the whole build,
// even with a fitting entry before it.
TEST(BuildTAP, RefusesDataTooLongForALengthWord) {
  TAPEntry fits;
  fits.Data = Bytes(kMaxTapeBlockData, 0xAA);
  const auto ok = BuildTAP(std::vector<TAPEntry>{fits});
  ASSERT_TRUE(ok);
  EXPECT_EQ(LE16(*ok, 0), 0xFFFF);

  TAPEntry big;
  big.Data = Bytes(kMaxTapeBlockData + 1, 0xAA);
  const auto r = BuildTAP(std::vector<TAPEntry>{fits, big});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "TAP block too large: 65534 bytes of data (max 65533)");
}

// Every prefix of a tape parses; those that do not end on a block boundary are cut short.
TEST(ParseTAP, EveryPrefixParsesAndOnlyBlockBoundariesAreWhole) {
  // The tape is 21 bytes of header block, 14 of data block (2+1+10+1) and 7 of the 0x42 block
  // (2+1+3+1), so its boundaries are 0, 21, 35 and 42.
  const Bytes tape =
      Concat({TapHeaderFile(kTapeProgram, "p", 1, 2, Counting(10)), TapBlock(0x42, Counting(3))});
  ASSERT_EQ(tape.size(), 42u);
  for (std::size_t n = 0; n <= tape.size(); ++n) {
    const bool atBlockBoundary = n == 0 || n == 21 || n == 35 || n == 42;
    EXPECT_TRUE(ParseTAP(ByteSpan(tape.data(), n)).has_value()) << n;
    EXPECT_EQ(TAPIsCut(ByteSpan(tape.data(), n)), !atBlockBoundary) << n;
  }
}

// Each of 2000 rounds overwrites two random bytes, with a fixed seed so failures repeat. Checksum
// repair and parameter 2 rewriting keep the size, so an uncut input must rebuild to the same
// length.
TEST(ParseTAP, MutatedTapesEitherFailOrRebuildToTheSameBlockLayout) {
  const Bytes base = Concat({TapHeaderFile(0, "p", 1, 2, Counting(10)), TapBlock(0x42, Counting(3))});
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    Bytes t = base;
    for (int k = 0; k < 2; ++k) t[rng() % t.size()] = static_cast<std::uint8_t>(rng());
    const auto r = ParseTAP(t);
    if (!r) continue;
    const auto built = BuildTAP(*r);
    ASSERT_TRUE(built);
    // Checksums and parameter 2 of non-programs may be repaired; block lengths never
    // change, but for the block a tape cut short ends in, which is closed at what it holds.
    EXPECT_FALSE(TAPIsCut(*built));
    if (!TAPIsCut(t)) {
      EXPECT_EQ(built->size(), t.size());
    }
  }
}

}  // namespace
}  // namespace tolvane
