// Z80 snapshots: header checks, hardware names, page tables and decompression.
#include "formats/z80.hpp"

#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/snapdsk_fixtures.hpp"

namespace tolvane {
namespace {

using fixtures::Z80Compress;
using fixtures::Z80Options;
using fixtures::Z80PagePattern;
using fixtures::Z80V1;
using fixtures::Z80V23;

// A version 2/3 main header with the additional-header length `extra`,
// cut or padded to `size` bytes.
Bytes v2Header(std::uint16_t extra, std::size_t size, std::uint8_t mode = 0) {
  // Allocating at least 35 bytes lets offsets 30 to 34 be written even when `size` is smaller, and
  // the resize then cuts the result. For example, v2Header(23, 31) writes the length at bytes 30
  // and 31 but keeps only byte 30. The zero fill leaves bytes 6 and 7 at zero, unlike the version
  // 1 header at the end of HeaderMessages, which sets byte 6.
  Bytes b(std::max<std::size_t>(size, 35), 0);
  PutLE16(&b[30], extra);
  b[34] = mode;
  b.resize(size);
  return b;
}

// Each bad header must give the same message from ValidateZ80 and from ParseZ80, so both share one
// set of checks.
TEST(Z80Validate, HeaderMessages) {
  struct Case {
    Bytes data;
    std::string message;
  };
  // The cases follow the check order. First comes a file under 30 bytes, then a v2/v3 file whose
  // second length byte is cut off, then a length other than 23, 54 or 55. Next, length 54 needs 30
  // + 2 + 54 = 86 bytes. Last come the hardware modes 16 and 127.
  const std::vector<Case> cases = {
      {Bytes(29, 0), "Z80 file too short: less than 30 bytes"},
      {v2Header(23, 31), "Z80 v2/v3 file too short: missing additional header length"},
      {v2Header(24, 100), "Z80 invalid additional header length: 24 (expected 23, 54, or 55)"},
      {v2Header(54, 85), "Z80 file truncated: need at least 86 bytes for header, got 85"},
      {v2Header(23, 55, 16), "Z80 invalid hardware mode: 16"},
      {v2Header(55, 87, 127), "Z80 invalid hardware mode: 127"},
  };
  for (const auto& c : cases) {
    auto r = ValidateZ80(c.data);
    // The expected message is streamed so that a failing case names itself before the dereference
    // of error() below.
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message, c.message);
    auto p = ParseZ80(c.data);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, c.message);
  }
  // Modes 128 and 15 are accepted, while 16 and 127 are refused above.
  EXPECT_TRUE(ValidateZ80(v2Header(23, 55, 128)));
  EXPECT_TRUE(ValidateZ80(v2Header(55, 87, 15)));
  Bytes v1(30, 0);
  v1[6] = 1;  // PC set: version 1, nothing more is checked
  EXPECT_TRUE(ValidateZ80(v1));
}

// The name and the 128K flag depend on the version, the mode byte and the modified bit together.
TEST(Z80Hardware, NamesByVersionModeAndModifiedBit) {
  struct Case {
    int version;
    std::uint8_t mode;
    bool modified;
    std::string name;
    bool is128K;
  };
  // Mode 3 means 128K in version 2 but 48K + M.G.T. in version 3. The modified bit turns the 48K
  // modes into 16K, the 128K modes into +2, and 7 into +2A, and it leaves Pentagon as it is.
  const std::vector<Case> cases = {
      {2, 0, false, "48K", false},
      {2, 3, false, "128K", true},
      {2, 4, false, "128K + If.1", true},
      {2, 5, false, "Unknown (5)", false},
      {2, 6, false, "Unknown (6)", false},
      {3, 3, false, "48K + M.G.T.", false},
      {3, 4, false, "128K", true},
      {3, 5, false, "128K + If.1", true},
      {3, 6, false, "128K + M.G.T.", true},
      {3, 2, false, "SamRam", false},
      {3, 7, false, "+3", true},
      {2, 8, false, "+3", true},
      {3, 9, false, "Pentagon (128K)", true},
      {3, 10, false, "Scorpion (256K)", true},
      {3, 11, false, "Didaktik-Kompakt", false},
      {3, 12, false, "+2", true},
      {3, 13, false, "+2A", true},
      {3, 14, false, "TC2048", false},
      {3, 15, false, "TC2068", false},
      {3, 128, false, "TS2068", false},
      {3, 4, true, "+2", true},
      {3, 7, true, "+2A", true},
      {3, 0, true, "16K", false},
      {3, 3, true, "16K", false},
      {2, 1, true, "16K", false},
      {2, 4, true, "+2", true},
      {3, 6, true, "+2", true},
      {3, 9, true, "Pentagon (128K)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "v" << c.version << " mode " << int(c.mode) << " modified "
                                    << c.modified);
    // With an empty page list the fixture builds a file that has a header only, which is enough
    // for naming.
    auto s = ParseZ80(Z80V23({.version = c.version, .mode = c.mode, .modified = c.modified}, {}));
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->Version, c.version);
    EXPECT_EQ(s->HardwareName, c.name);
    EXPECT_EQ(s->Is128K, c.is128K);
  }
}

// Page numbers map to a name and a load address, and the map differs between 128K and 48K files.
TEST(Z80Pages, StartAddressesFollowWhereEachBankIsPaged) {
  struct Case {
    std::uint8_t page;
    bool is128K;
    std::string name;
    int start;
  };
  // In 128K files pages 3 to 10 are banks 0 to 7: bank 5 is at 16384, bank 2 at 32768 and the rest
  // at 49152. In 48K files pages 4, 5 and 8 are banks 2, 0 and 5. Any other page is "Page N" at 0.
  const std::vector<Case> cases = {
      {0, true, "ROM (BASIC)", 0},     {0, false, "ROM 48K", 0},        {1, true, "ROM Plus D", 0},
      {2, true, "ROM (Reset)", 0},     {2, false, "Page 2", 0},         {3, true, "RAM bank 0", 49152},
      {3, false, "Page 3", 0},         {4, true, "RAM bank 1", 49152},  {4, false, "RAM bank 2", 32768},
      {5, true, "RAM bank 2", 32768},  {5, false, "RAM bank 0", 49152}, {6, true, "RAM bank 3", 49152},
      {7, true, "RAM bank 4", 49152},  {8, true, "RAM bank 5", 16384},  {8, false, "RAM bank 5", 16384},
      {9, true, "RAM bank 6", 49152},  {10, true, "RAM bank 7", 49152}, {10, false, "Page 10", 0},
      {11, false, "ROM Multiface", 0}, {12, true, "Page 12", 0},        {255, false, "Page 255", 0},
  };
  for (const auto& c : cases) {
    auto [name, start] = z80PageInfo(c.page, c.is128K);
    EXPECT_EQ(name, c.name) << int(c.page) << (c.is128K ? " 128K" : " 48K");
    EXPECT_EQ(start, c.start) << int(c.page) << (c.is128K ? " 128K" : " 48K");
  }
}

TEST(Z80Decompress, V1RunsStopAtEndMarker) {
  // Trace: 0x11 is a literal, ED ED 05 00 gives five zeros, and 0x22 is a literal. Then 00 ED ED
  // 00 ends the data, so 0x33 0x44 are dropped, which leaves 7 bytes.
  const Bytes packed = {0x11, 0xED, 0xED, 0x05, 0x00, 0x22, 0x00, 0xED, 0xED, 0x00, 0x33, 0x44};
  EXPECT_EQ(decompressZ80V1(packed), (Bytes{0x11, 0, 0, 0, 0, 0, 0x22}));
}

TEST(Z80Decompress, BlockTailShorterThanARunIsLiteral) {
  // With fewer than four bytes left, ED ED 03 cannot be a run and is copied as it is.
  EXPECT_EQ(decompressZ80Block(Bytes{0x01, 0xED, 0xED, 0x03}), (Bytes{0x01, 0xED, 0xED, 0x03}));
  // The leading ED ED 03 09 gives three 09s. The trailing ED ED 03 is only three bytes long, so it
  // stays literal.
  EXPECT_EQ(decompressZ80Block(Bytes{0xED, 0xED, 0x03, 0x09, 0xED, 0xED, 0x03}),
            (Bytes{0x09, 0x09, 0x09, 0xED, 0xED, 0x03}));
  // A zero count gives nothing; a block has no end marker.
  EXPECT_EQ(decompressZ80Block(Bytes{0xED, 0xED, 0x00, 0x07, 0x00, 0xED, 0xED, 0x00}),
            (Bytes{0x00, 0xED, 0xED, 0x00}));
}

TEST(Z80Decompress, OutputIsBoundedByAPage) {
  Bytes bomb;
  // Each group asks for 255 bytes of 0xAA, so the 1000 groups would give 255000 bytes. The output
  // stops at one page for a block and at 48K for version 1.
  for (int i = 0; i < 1000; ++i) bomb.insert(bomb.end(), {0xED, 0xED, 0xFF, 0xAA});
  EXPECT_EQ(decompressZ80Block(bomb).size(), 16384u);
  EXPECT_EQ(decompressZ80V1(bomb).size(), 49152u);
}

TEST(Z80Decompress, RoundTripsTheFixtureCompressor) {
  // Page 0xED fills the data with the escape byte, so the compressor must encode lone EDs too.
  for (std::uint8_t page : {0, 5, 8, 0xED}) {
    const Bytes data = Z80PagePattern(page);
    const Bytes packed = Z80Compress(data);
    EXPECT_LT(packed.size(), data.size());
    EXPECT_EQ(decompressZ80Block(packed), data) << int(page);
  }
}

TEST(Z80ParseV1, CompressedAndPlainGiveTheSamePages) {
  Bytes ram;
  // Pages 8, 4 and 5 are laid out in the order of version 1 memory from 16384 up, so each 16K
  // slice of `ram` is one page.
  for (std::uint8_t p : {8, 4, 5}) {
    const Bytes page = Z80PagePattern(p);
    ram.insert(ram.end(), page.begin(), page.end());
  }
  for (bool compressed : {true, false}) {
    auto s = ParseZ80(Z80V1(ram, compressed, 2, false));
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->Version, 1);
    EXPECT_EQ(s->HardwareName, "48K");
    EXPECT_EQ(s->IntMode, 2);
    EXPECT_FALSE(s->IFF1);
    EXPECT_EQ(s->BorderColor, 2);
    ASSERT_EQ(s->Blocks.size(), 3u);
    const std::vector<std::pair<std::string, int>> want = {
        {"RAM bank 5", 16384}, {"RAM bank 2", 32768}, {"RAM bank 0", 49152}};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(s->Blocks[i].Name, want[i].first);
      EXPECT_EQ(s->Blocks[i].Start, want[i].second);
      EXPECT_EQ(s->Blocks[i].Data, Bytes(ram.begin() + i * 16384, ram.begin() + (i + 1) * 16384));
      EXPECT_TRUE(s->Blocks[i].IsCompressed) << "version 1 pages are never written back";
      // Version 1 blocks report a data offset of 0.
      EXPECT_EQ(s->Blocks[i].DataOffset, 0);
    }
  }
}

// A version 1 file cut short keeps its pages with what is present; memory that ends at
// an end marker before 48K is damaged and refused.
TEST(Z80ParseV1, ShortMemoryIsCutOrRefused) {
  const Bytes ram = fixtures::Counting(49152, 1);
  for (const bool compressed : {false, true}) {
    const Bytes whole = Z80V1(ram, compressed);
    // Cut 20000 bytes into the RAM (of compressed memory: 20000 bytes of it).
    const Bytes cut(whole.begin(), whole.begin() + 30 + 20000);
    auto a = ParseZ80(cut);
    ASSERT_TRUE(a) << compressed << ": " << a.error().message;
    EXPECT_TRUE(a->Cut);
    ASSERT_EQ(a->Blocks.size(), 3u);
    // The bytes present are 48K minus what every block lacks. For the plain file that is 16384
    // from bank 5, 3616 from bank 2 and none from bank 0.
    const std::size_t present = 16384 * 3 - a->Blocks[0].Missing - a->Blocks[1].Missing - a->Blocks[2].Missing;
    EXPECT_EQ(a->Blocks[0].Missing, 0u);
    EXPECT_EQ(a->Blocks[2].Missing, 16384u);
    // Only the present part of the middle page is compared, since the rest of it is absent.
    EXPECT_EQ(Bytes(a->Blocks[1].Data.begin(), a->Blocks[1].Data.begin() + static_cast<std::ptrdiff_t>(present - 16384)),
              Bytes(ram.begin() + 16384, ram.begin() + static_cast<std::ptrdiff_t>(present)));
    if (!compressed) {
      EXPECT_EQ(present, 20000u);
    }
    EXPECT_FALSE(ParseZ80(whole)->Cut);
  }

  // A hand-built version 1 file: byte 6 marks version 1, and byte 12 set to 0x20 makes the parser
  // decompress, as the error shows.
  Bytes packed(30, 0);
  packed[6] = 1;
  packed[12] = 0x20;
  // ED ED 05 00 gives five zeros, and then 00 ED ED 00 ends the memory. Five bytes short of 49152
  // is refused rather than cut.
  packed.insert(packed.end(), {0xED, 0xED, 0x05, 0x00, 0x00, 0xED, 0xED, 0x00});
  auto b = ParseZ80(packed);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().message, "Z80 v1 decompressed data too short: 5 bytes (expected 49152)");
}

TEST(Z80ParseV23, BlocksKeepOffsetsAndCompressionState) {
  const Bytes bank5 = Z80PagePattern(8);
  const Bytes bank0 = Z80PagePattern(3);
  const Bytes file = Z80V23({.version = 3, .mode = 4, .port7FFD = 0x13, .intMode = 1},
                            {{8, bank5, false}, {3, bank0, true}});
  auto s = ParseZ80(file);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->Port7FFD, 0x13);
  EXPECT_TRUE(s->Is128K);
  ASSERT_EQ(s->Blocks.size(), 2u);
  const auto& a = s->Blocks[0];
  EXPECT_EQ(a.Name, "RAM bank 5");
  EXPECT_EQ(a.Start, 16384);
  EXPECT_FALSE(a.IsCompressed);
  // The data starts after the 30-byte base header, the 2-byte length, the 54-byte additional
  // header and the 3-byte block header, which makes 89.
  EXPECT_EQ(a.DataOffset, 32 + 54 + 3);
  // For a stored page the raw length is the full 16384.
  EXPECT_EQ(a.RawLength, 16384);
  EXPECT_EQ(Bytes(file.begin() + a.DataOffset, file.begin() + a.DataOffset + 16384), bank5);
  const auto& b = s->Blocks[1];
  EXPECT_EQ(b.Name, "RAM bank 0");
  EXPECT_EQ(b.Start, 49152);
  EXPECT_TRUE(b.IsCompressed);
  EXPECT_EQ(b.Data, bank0);
  // The second block's data follows the first page and its own 3-byte block header.
  EXPECT_EQ(b.DataOffset, a.DataOffset + 16384 + 3);
  EXPECT_EQ(b.RawLength, static_cast<int>(Z80Compress(bank0).size()));
}

// A file cut short inside a block lists that block last, with what is present of its
// page and the count it lacks; the pages before it stay as they were.
TEST(Z80ParseV23, ABlockCutShortListsLastWithWhatItLacks) {
  Bytes file =
      Z80V23({.version = 2, .mode = 0}, {{8, Z80PagePattern(8), true}, {4, Z80PagePattern(4), true}});
  const std::size_t full = file.size();
  const std::size_t packed4 = Z80Compress(Z80PagePattern(4)).size();
  // The three cuts fall one byte before the end (inside page 4's data), exactly where page 4's
  // data would start, and one byte earlier (inside its 3-byte header). Only the last of these
  // drops the block.
  for (std::size_t cut : {full - 1, full - packed4, full - packed4 - 1}) {
    Bytes damaged(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    auto s = ParseZ80(damaged);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_TRUE(s->Cut) << cut;
    ASSERT_EQ(s->Blocks.size(), cut == full - packed4 - 1 ? 1u : 2u) << cut;
    EXPECT_EQ(s->Blocks[0].Name, "RAM bank 5");
    EXPECT_EQ(s->Blocks[0].Missing, 0u);
    if (s->Blocks.size() == 2) {
      EXPECT_GT(s->Blocks[1].Missing, 0u) << cut;
    }
  }
  // Uncompressed block cut short: what is there, then zeros.
  Bytes plain = Z80V23({.version = 3}, {{8, Z80PagePattern(8), false}});
  // Removing the last 100 bytes of a stored page leaves it 100 bytes short.
  plain.resize(plain.size() - 100);
  auto s = ParseZ80(plain);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Blocks.size(), 1u);
  EXPECT_EQ(s->Blocks[0].Missing, 100u);
  Bytes want = Z80PagePattern(8);
  // The missing tail reads as zeros.
  std::fill(want.end() - 100, want.end(), std::uint8_t{0});
  EXPECT_EQ(s->Blocks[0].Data, want);
}

// In a 48K file page 3 has no bank, so it gets the generic name and start 0.
TEST(Z80ParseV23, FortyEightKPageThreeIsPageThree) {
  auto s = ParseZ80(Z80V23({.version = 3, .mode = 0}, {{3, Bytes(16384, 9), false}}));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Blocks.size(), 1u);
  EXPECT_EQ(s->Blocks[0].Name, "Page 3");
  EXPECT_EQ(s->Blocks[0].Start, 0);
}

TEST(Z80Parse, FlagsByte255ReadsAsOne) {
  Bytes file = Z80V23({.version = 3}, {});
  // The flags byte 255 is read as 1, so the border, taken from bits 1 to 3, is (1 >> 1) & 7 = 0.
  file[12] = 255;
  auto s = ParseZ80(file);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->BorderColor, 0);
  file[12] = 0x0E;
  // With 0x0E the border is (0x0E >> 1) & 7 = 7.
  EXPECT_EQ(ParseZ80(file)->BorderColor, 7);
}

}  // namespace
}  // namespace tolvane
