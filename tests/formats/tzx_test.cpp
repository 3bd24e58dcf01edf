// TZX: signature, block walk, per-block lengths and durations, tape files of data blocks.
#include "formats/tzx.hpp"
#include "core/zx_chars.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>

#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "formats/tzx_parsers.hpp"

namespace tolvane {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::TapeData;
using fixtures::TapeHeader;
using fixtures::TzxBlock;
using fixtures::TzxFile;
using fixtures::TzxStandardData;

// Copies every byte of FileName, so expected names keep their trailing spaces out to ten
// characters.
std::string nameOf(const TAPEntry& e) { return std::string(e.FileName.begin(), e.FileName.end()); }

// Little-endian encoding of the low width bytes of v; for example, le(1500, 2) gives 0xDC, 0x05.
Bytes le(std::uint32_t v, int width) {
  Bytes b;
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}

TEST(ValidateTZX, SizeAndSignature) {
  // Version 1.20 with no blocks is just the 10-byte file header, which parses to an empty list.
  const Bytes ok = TzxFile(1, 20, {});
  EXPECT_TRUE(ValidateTZX(ok));
  const auto blocks = ParseTZX(ok);
  ASSERT_TRUE(blocks);
  EXPECT_TRUE(blocks->empty());

  // Nine bytes are one short of the file header.
  const auto small = ValidateTZX(ByteSpan(ok.data(), 9));
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().message, "file too small");

  Bytes badMark = ok;
  // Byte 7 lies inside the signature, so changing it makes the signature check fail.
  badMark[7] = 0x1B;
  const auto sig = ParseTZX(badMark);
  ASSERT_FALSE(sig);
  EXPECT_EQ(sig.error().message, "invalid TZX signature");
}

TEST(ParseTZX, HeaderAndDataBlocksOfAStandardSave) {
  const Bytes screen = Counting(6912);
  const Bytes tzx =
      TzxFile(1, 20,
              {TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "hello", 6912, 16384, 32768))),
               TzxStandardData(2000, TapeData(0xFF, screen))});
  const auto r = ParseTZX(tzx);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  const TZXBlock& hdr = (*r)[0];
  EXPECT_EQ(hdr.BlockType, "Standard Data");
  // 6055 is the 1000 ms pause plus 5000 plus 19*29/10 = 55 for the 19 tape bytes; the data block
  // below gets 2000 where this block gets 5000.
  EXPECT_EQ(hdr.DurationMs, 6055);
  // The name is kept at its full ten characters, trailing spaces included.
  EXPECT_EQ(hdr.Details, "Header: hello     ");
  // 24 bytes: the ID, the 2-byte pause and 2-byte length fields, and 19 tape bytes.
  EXPECT_EQ(hdr.Size, 24);
  EXPECT_EQ(hdr.BlockOffset, 10);
  ASSERT_TRUE(hdr.TapeFile);
  EXPECT_EQ(nameOf(*hdr.TapeFile), "hello     ");
  EXPECT_EQ(hdr.TapeFile->FileType, 3);
  EXPECT_EQ(hdr.TapeFile->Start, 16384);
  EXPECT_EQ(hdr.TapeFile->Length, 6912);
  ASSERT_TRUE(hdr.TapeFile->Data);
  EXPECT_EQ(*hdr.TapeFile->Data, screen);

  const TZXBlock& data = (*r)[1];
  // 24050 is the 2000 ms pause plus 2000 plus 6914*29/10, which integer division makes 20050.
  EXPECT_EQ(data.DurationMs, 24050);
  EXPECT_EQ(data.Details, "Datablock length: 6912");
  // The first block starts at 10, right after the file header, and is 24 bytes long, so the second
  // starts at 34.
  EXPECT_EQ(data.BlockOffset, 34);
  // The ID byte and the two 2-byte fields, then the flag, 6912 data bytes and the checksum.
  EXPECT_EQ(data.Size, 1 + 4 + 6914);
  EXPECT_EQ(data.FullBlockData, Bytes(tzx.begin() + 34, tzx.end()));
  EXPECT_EQ(data.RawData, Concat({{0xFF}, screen})) << "flag and data, without the checksum";
  EXPECT_EQ(hdr.DataBlock, data.FullBlockData) << "the header carries its data block along";
  EXPECT_TRUE(data.DataBlock.empty());
  ASSERT_TRUE(data.TapeFile) << "the data block is still a block of its own";
  // A data block is listed under BLOCK and its block ID in decimal, here 0x10 as 16, padded to ten
  // characters.
  EXPECT_EQ(nameOf(*data.TapeFile), "BLOCK16   ");
  EXPECT_EQ(*data.TapeFile->Data, screen);
}

TEST(ParseTZX, ProgramHeaderParameters) {
  const Bytes tzx =
      TzxFile(1, 20, {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "run", 600, 10, 500)))});
  const auto r = ParseTZX(tzx);
  ASSERT_TRUE(r);
  const TAPEntry& zx = *r->front().TapeFile;
  EXPECT_EQ(zx.AutostartLine, 10);
  EXPECT_EQ(zx.Start, 500);
  EXPECT_EQ(zx.Length, 600);
}

TEST(ParseTZX, HeaderWithoutMatchingDataHasNoDataPart) {
  const Bytes header = TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "code", 3, 32768, 32768)));
  Bytes turboBody(18, 0);
  const Bytes tape = TapeData(0xFF, Counting(3));
  // Byte 15 is the low byte of the turbo body's 3-byte data length; the tape is short enough for
  // that one byte to hold it.
  turboBody[15] = static_cast<std::uint8_t>(tape.size());
  turboBody.insert(turboBody.end(), tape.begin(), tape.end());
  struct Case {
    const char* what;
    Bytes tzx;
  };
  // In every case the header stays a tape file, but the next block is not taken as its data. The
  // next block is a turbo block, a second header, a block flagged 0x42, or a block holding only a
  // flag and a checksum.
  const Case cases[] = {
      {"header alone", TzxFile(1, 20, {header})},
      {"followed by a turbo block", TzxFile(1, 20, {header, TzxBlock(0x11, turboBody)})},
      {"followed by another header", TzxFile(1, 20, {header, header})},
      {"followed by a flag 0x42 block",
       TzxFile(1, 20, {header, TzxStandardData(0, TapeData(0x42, Counting(3)))})},
      {"followed by an empty data block", TzxFile(1, 20, {header, TzxStandardData(0, Bytes{0xFF, 0xFF})})},
  };
  for (const auto& c : cases) {
    const auto r = ParseTZX(c.tzx);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    ASSERT_TRUE(r->front().TapeFile) << c.what;
    EXPECT_FALSE(r->front().TapeFile->Data) << c.what;
  }
}

TEST(ParseTZX, HeaderlessStandardBlocks) {
  const auto r = ParseTZX(TzxFile(
      1, 20, {TzxStandardData(0, Bytes{0xFF, 0xFF}), TzxStandardData(0, TapeData(0x42, Counting(5)))}));
  ASSERT_TRUE(r);
  const TAPEntry& tiny = *(*r)[0].TapeFile;
  EXPECT_EQ(nameOf(tiny), "BLOCK16   ");
  // With no header, the type reads as 255 and the start and autostart line read as 0.
  EXPECT_EQ(tiny.FileType, 255);
  EXPECT_EQ(*tiny.Data, Bytes{}) << "a block of flag and checksum only holds no data";
  EXPECT_EQ(tiny.Flag, 0xFF);
  EXPECT_EQ(tiny.Length, 0);
  const TAPEntry& custom = *(*r)[1].TapeFile;
  EXPECT_EQ(*custom.Data, Counting(5));
  EXPECT_EQ(custom.Flag, 0x42);
  EXPECT_EQ(custom.Length, 5);
  EXPECT_EQ(custom.Start, 0);
  EXPECT_EQ(custom.AutostartLine, 0);
}

TEST(ParseTZX, TurboHeaderAndDataPair) {
  auto turbo = [](const Bytes& tape) {
    Bytes body(18, 0);
    // Bytes 13 and 14 of the turbo body hold the pause, and byte 15 begins the 3-byte data length.
    PutLE16(&body[13], 500);  // pause
    body[15] = static_cast<std::uint8_t>(tape.size());
    body.insert(body.end(), tape.begin(), tape.end());
    return TzxBlock(0x11, body);
  };
  const auto r = ParseTZX(TzxFile(
      1, 20,
      {turbo(TapeData(0x00, TapeHeader(3, "fast", 4, 40000, 32768))), turbo(TapeData(0xFF, Counting(4)))}));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].BlockType, "Turbo Data");
  EXPECT_EQ((*r)[0].DurationMs, 500 + 2 * 19);
  EXPECT_EQ(nameOf(*(*r)[0].TapeFile), "fast      ");
  // The turbo header takes the turbo block after it as its data, as a standard header does with
  // standard data.
  EXPECT_EQ(*(*r)[0].TapeFile->Data, Counting(4));
  // The turbo data block is also listed on its own, under its ID 0x11 written as 17.
  EXPECT_EQ(nameOf(*(*r)[1].TapeFile), "BLOCK17   ");
}

TEST(ParseTZX, TurboAndPureDataBlocksCarryTheirTapeDataAsItIs) {
  const Bytes tape = TapeData(0x42, Counting(80));
  Bytes wrong = TapeData(0xFF, Counting(5));
  // Flipping bits of the last byte makes the checksum wrong.
  wrong.back() ^= 0x5A;
  // Pure data body: two pulse lengths, 8 used bits, a 300 ms pause, then the tape byte count in 3
  // bytes.
  const Bytes pure = Concat({le(855, 2), le(1710, 2), {8}, le(300, 2), le(static_cast<std::uint32_t>(tape.size()), 3), tape});
  const Bytes pureWrong = Concat({le(855, 2), le(1710, 2), {8}, le(300, 2), le(7, 3), wrong});
  const auto r = ParseTZX(TzxFile(1, 20,
                                  {TzxBlock(0x14, pure), TzxBlock(0x14, pureWrong), fixtures::TzxTurboData(500, wrong),
                                   TzxBlock(0x14, Concat({Bytes(4, 0), {8}, le(0, 2), le(1, 3), {0xFF}})),
                                   TzxBlock(0x15, Concat({le(79, 2), le(0, 2), {8}, le(4, 3), Counting(4)}))}));
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 5u);
  const TAPEntry& p = *(*r)[0].TapeFile;
  EXPECT_EQ(nameOf(p), "BLOCK20   ");
  EXPECT_FALSE(p.HasHeader);
  EXPECT_EQ(p.Flag, 0x42);
  EXPECT_EQ(*p.Data, Counting(80));
  EXPECT_FALSE(p.Checksum) << "a right checksum is worked out again when written";
  // RawData drops only the checksum; the flag stays as the first byte.
  EXPECT_EQ((*r)[0].RawData, Bytes(tape.begin(), tape.end() - 1));
  for (std::size_t i : {1u, 2u}) {
    ASSERT_TRUE((*r)[i].TapeFile) << i;
    EXPECT_EQ(*(*r)[i].TapeFile->Data, Counting(5)) << i;
    EXPECT_EQ((*r)[i].TapeFile->Checksum, wrong.back()) << i << ": a wrong checksum is kept";
  }
  EXPECT_FALSE((*r)[3].TapeFile) << "one byte is not even a flag and a checksum";
  EXPECT_EQ((*r)[3].RawData, (*r)[3].FullBlockData);
  EXPECT_FALSE((*r)[4].TapeFile) << "a recording holds samples, not bytes";
}

// Hex edits of a block: a data block opens as flag and data and its checksum follows
// the edit; any other block opens whole, and its ID and length fields stay as they are.
TEST(TZXBlockWithEdit, DataFollowsTheEditAndTheFramingNeverChanges) {
  Bytes wrong = TapeData(0xFF, Counting(4));
  // Block 1 carries a checksum that does not match its bytes.
  wrong.back() ^= 0x01;
  const Bytes tzx = TzxFile(
      1, 20,
      {TzxStandardData(1000, TapeData(0xFF, Counting(4))), TzxStandardData(700, wrong),
       TzxBlock(0x14, Concat({le(855, 2), le(1710, 2), {8}, le(300, 2), le(6, 3), TapeData(0x42, Counting(4))})),
       TzxBlock(0x30, Concat({{5}, ToBytes("Hello")})), TzxBlock(0x20, le(1500, 2)), TzxBlock(0x22, {}),
       TzxBlock(0x32, Concat({le(8, 2), {1, 0, 5}, ToBytes("Title")}))});
  const auto r = ParseTZX(tzx);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 7u);
  struct Case {
    const char* what;
    std::size_t block;
    Bytes edited;
    Bytes want;  // the whole block; empty when refused
    const char* error;
  };
  // Edits of data blocks are given as the flag and then the data, without the checksum.
  const Bytes data = {0xFF, 9, 1, 2, 3};
  const Case cases[] = {
      {"a right checksum is worked out again", 0, data,
       TzxStandardData(1000, TapeData(0xFF, Bytes{9, 1, 2, 3})), ""},
      {"the flag is data too", 0, {0x00, 0, 1, 2, 3}, TzxStandardData(1000, TapeData(0x00, Counting(4))), ""},
      {"a wrong checksum keeps its byte", 1, data,
       TzxStandardData(700, Concat({data, {wrong.back()}})), ""},
      {"pure data keeps its timings", 2, {0x42, 7, 7, 7, 7},
       TzxBlock(0x14, Concat({le(855, 2), le(1710, 2), {8}, le(300, 2), le(6, 3), TapeData(0x42, Bytes(4, 7))})), ""},
      {"the text of a text block", 3, Concat({{0x30, 5}, ToBytes("Hullo")}),
       TzxBlock(0x30, Concat({{5}, ToBytes("Hullo")})), ""},
      {"the length of a text block", 3, Concat({{0x30, 4}, ToBytes("Hello")}), {},
       "the block's ID and length fields cannot be edited"},
      {"the ID of a pause", 4, Concat({{0x21}, le(1500, 2)}), {}, "the block's ID and length fields cannot be edited"},
      {"the duration of a pause", 4, Concat({{0x20}, le(9, 2)}), TzxBlock(0x20, le(9, 2)), ""},
      {"a block of its ID alone", 5, {0x23}, {}, "this block holds nothing that can be edited"},
      {"lengths inside the contents", 6, Concat({{0x32}, le(8, 2), {1, 0, 5}, ToBytes("Titel")}), {},
       "this block holds nothing that can be edited"},
      {"one byte short", 0, {0xFF, 1, 2, 3}, {}, "data size mismatch: expected 5, got 4"},
  };
  for (const auto& c : cases) {
    const TZXBlock& b = (*r)[c.block];
    const auto got = TZXBlockWithEdit(b, c.edited);
    // An empty want marks a refused edit, so the error message is checked instead.
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.what;
      EXPECT_EQ(got.error().message, c.error) << c.what;
      continue;
    }
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.what;
  }
  // Feeding each block its own RawData must rebuild FullBlockData byte for byte, for every block
  // kind in this tape.
  for (const TZXBlock& b : *r) {
    const auto same = TZXBlockWithEdit(b, b.RawData);
    ASSERT_TRUE(same) << b.Index;
    EXPECT_EQ(*same, b.FullBlockData) << b.Index << ": saving unchanged bytes changes nothing";
  }
}

// One row per block kind: the ID, the body after it, and the expected type name, duration in ms
// and details.
struct BlockCase {
  std::uint8_t id;
  Bytes body;
  const char* name;
  std::int64_t duration;
  const char* details;
};

TEST(ParseTZX, BodyLengthDurationAndDetailsOfEveryKnownBlock) {
  // Durations divide T-states by 3500 per ms. The pure tone uses its pulse length times its pulse
  // count. The direct recording uses 79 T-states per sample times 4 bytes of 8 samples, plus its
  // 20 ms pause.
  const BlockCase cases[] = {
      {0x10, Concat({le(100, 2), le(5, 2), TapeData(0xFF, Counting(3))}), "Standard Data",
       100 + 2000 + 5 * 29 / 10, "Datablock length: 3"},
      {0x10, Concat({le(7, 2), le(19, 2), TapeData(0x01, Counting(17))}), "Standard Data", 7 + 2055,
       "Datablock length: 17"},
      {0x12, Concat({le(2168, 2), le(8063, 2)}), "Pure Tone", 2168 * 8063 / 3500, ""},
      {0x13, Concat({{2}, le(667, 2), le(735, 2)}), "Pulse Sequence", 0, ""},
      {0x14, Concat({le(855, 2), le(1710, 2), {8}, le(300, 2), le(3, 3), Counting(3)}), "Pure Data", 306, ""},
      {0x15, Concat({le(79, 2), le(20, 2), {8}, le(4, 3), Counting(4)}), "Direct Recording",
       79 * 4 * 8 / 3500 + 20, ""},
      {0x16, Concat({le(3, 4), Counting(3)}), "C64 ROM Data", 0, ""},
      {0x17, Concat({le(2, 4), Counting(2)}), "C64 Turbo Data", 0, ""},
      {0x18, Concat({le(1, 4), {0}}), "CSW Recording", 0, ""},
      {0x19, Concat({le(2, 4), {0, 0}}), "Generalized Data", 0, ""},
      {0x20, le(0, 2), "Pause", 0, "0 ms"},
      {0x20, le(1500, 2), "Pause", 1500, "1500 ms"},
      {0x21, Concat({{4}, ToBytes("Side")}), "Group Start", 0, "Side"},
      {0x22, {}, "Group End", 0, ""},
      {0x23, le(0xFFFE, 2), "Jump", 0, ""},
      {0x24, le(3, 2), "Loop Start", 0, ""},
      {0x25, {}, "Loop End", 0, ""},
      {0x26, Concat({le(2, 2), le(1, 2), le(2, 2)}), "Call Sequence", 0, ""},
      {0x27, {}, "Return", 0, ""},
      {0x28, Concat({le(3, 2), {1, 0, 0}}), "Select Block", 0, ""},
      {0x2A, le(0, 4), "Stop 48K", 0, ""},
      {0x2B, Concat({le(1, 4), {1}}), "Set Signal Level", 0, ""},
      {0x30, Concat({{5}, ToBytes("Hi\x01`!")}), "Text Info", 0, "Hi\x01`!"},
      {0x31, Concat({{5, 3}, ToBytes("abc")}), "Message", 0, ""},
      {0x32, Concat({le(4, 2), {1, 0, 1, 'x'}}), "Archive Info", 0, ""},
      {0x33, Concat({{2}, Counting(6)}), "Hardware Type", 0, ""},
      {0x34, Counting(8), "Emulation Info", 0, ""},
      {0x35, Concat({ToBytes("POKEs           "), le(3, 4), Counting(3)}), "Custom Info", 0, ""},
      {0x40, Concat({{0}, le(5, 3), Counting(5)}), "Snapshot", 0, ""},
      {0x4B, Concat({le(2, 4), {0, 0}}), "Kansas City Standard", 0, ""},
      {0x5A, Counting(9), "Merge", 0, ""},
      {0x60, Concat({le(3, 4), Counting(3)}), "Unknown", 0, ""},
  };
  for (const auto& c : cases) {
    // A Pause after each block proves the walk resumed exactly after the body.
    const Bytes tzx = TzxFile(1, 20, {TzxBlock(c.id, c.body), TzxBlock(0x20, le(9, 2))});
    const auto r = ParseTZX(tzx);
    ASSERT_TRUE(r) << fmt::format("{:02X}: {}", c.id, r.error().message);
    ASSERT_EQ(r->size(), 2u) << fmt::format("{:02X}", c.id);
    const TZXBlock& b = r->front();
    EXPECT_EQ(b.BlockType, c.name) << fmt::format("{:02X}", c.id);
    // Size counts the ID byte, so a match shows that the walk read exactly the body.
    EXPECT_EQ(b.Size, static_cast<std::int64_t>(c.body.size() + 1)) << fmt::format("{:02X}", c.id);
    EXPECT_EQ(b.DurationMs, c.duration) << fmt::format("{:02X}", c.id);
    EXPECT_EQ(b.Details, c.details) << fmt::format("{:02X}", c.id);
    // The following pause reads 9 ms only when the walk landed on its ID.
    EXPECT_EQ((*r)[1].Details, "9 ms") << fmt::format("{:02X}", c.id);
  }
  EXPECT_EQ(tzxParsers().size(), 30u) << "26 classic block kinds and four later ones";
}

TEST(ParseTZX, UnknownBlockDependsOnMajorVersion) {
  const Bytes body = Concat({le(100, 4), Counting(100)});
  const auto v120 = ParseTZX(TzxFile(1, 20, {TzxBlock(0x60, body), TzxBlock(0x22, {})}));
  ASSERT_TRUE(v120);
  EXPECT_EQ((*v120)[0].BlockType, "Unknown");
  // 105 is the ID, a 4-byte length and the 100 bytes it names, so version 1.x skips an unknown ID
  // by that length.
  EXPECT_EQ((*v120)[0].Size, 105);
  EXPECT_EQ((*v120)[1].BlockOffset, 10 + 105) << "the next block starts 104 bytes after the ID";

  // In version 0.90 the same block cannot be skipped, and the whole parse fails, naming the
  // block's index.
  const auto v0 = ParseTZX(TzxFile(0, 90, {TzxBlock(0x22, {}), TzxBlock(0x60, body)}));
  ASSERT_FALSE(v0);
  EXPECT_EQ(v0.error().message,
            "error reading block 60 at index 1: unknown block ID 60 and major version < 1.00");
}

// A block that runs past the end is the last of a file cut short: it lists with the
// bytes that are there and the count its length fields call for beyond them. Bytes cut
// inside the fields that give a block's length start no block and are left out.
TEST(ParseTZX, ABlockCutShortListsWithWhatItLacks) {
  struct Case {
    const char* what;
    Bytes tzx;
    std::size_t blocks;
    std::int64_t lastSize;  // bytes present of the last block, ID included
    std::uint64_t missing;
  };
  // Text: the ID, the length byte and 3 of 10 bytes are present, leaving 7 missing. Standard data:
  // the ID, the two fields and 5 of 19 bytes, leaving 14. Pure tone: 3 of its 5 bytes. The
  // 0xFFFFFFFF length is all missing. Cut length fields leave only the pause (size 3), or no block
  // at all.
  const Case cases[] = {
      {"text past the end",
       TzxFile(1, 20, {TzxBlock(0x20, le(0, 2)), TzxBlock(0x30, Concat({{10}, ToBytes("abc")}))}), 2, 5, 7},
      {"standard data past the end",
       TzxFile(1, 20, {TzxBlock(0x10, Concat({le(0, 2), le(19, 2), Counting(5)}))}), 1, 10, 14},
      {"pure tone cut", TzxFile(1, 20, {TzxBlock(0x12, Bytes{1, 2})}), 1, 3, 2},
      {"huge 4-byte length", TzxFile(1, 20, {TzxBlock(0x16, le(0xFFFFFFFF, 4))}), 1, 5, 0xFFFFFFFF},
      {"standard data fields cut", TzxFile(1, 20, {TzxBlock(0x20, le(0, 2)), TzxBlock(0x10, Bytes{0xE8, 0x03, 0x13})}),
       1, 3, 0},
      {"custom info needs 20 bytes", TzxFile(1, 20, {TzxBlock(0x35, Counting(19))}), 0, 0, 0},
      {"unknown length cut", TzxFile(1, 20, {TzxBlock(0x60, Bytes{1, 0})}), 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = ParseTZX(c.tzx);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    ASSERT_EQ(r->size(), c.blocks) << c.what;
    if (c.blocks == 0) continue;
    const TZXBlock& last = r->back();
    EXPECT_EQ(last.Size, c.lastSize) << c.what;
    EXPECT_EQ(last.FullBlockData.size(), static_cast<std::size_t>(c.lastSize)) << c.what;
    EXPECT_EQ(last.Missing, c.missing) << c.what;
  }
  // A cut standard data block still carries its tape data, as far as it goes: flag 0,
  // then 4 of the 17 bytes between flag and checksum.
  const auto std10 = ParseTZX(cases[1].tzx);
  ASSERT_TRUE(std10 && std10->back().TapeFile);
  EXPECT_EQ(*std10->back().TapeFile->Data, Counting(4, 1));
  // 13 counts only the bytes before the checksum, one fewer than the block's 14.
  EXPECT_EQ(std10->back().TapeFile->Missing, 13u);
}

TEST(ParseTZX, AHeaderWhoseDataBlockIsCutCarriesThePresentPart) {
  const Bytes data = Counting(40, 7);
  const Bytes whole = TzxFile(1, 20,
                              {TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "code", 40, 32768, 32768))),
                               TzxStandardData(1000, TapeData(0xFF, data))});
  const auto r = ParseTZX(ByteSpan(whole.data(), whole.size() - 15));  // checksum and 14 data bytes gone
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 2u);
  const auto& header = (*r)[0].TapeFile;
  ASSERT_TRUE(header && header->Data);
  // 26 of the 40 data bytes remain.
  EXPECT_EQ(*header->Data, Bytes(data.begin(), data.begin() + 26));
  EXPECT_EQ(header->Missing, 14u);
  // The header block itself is whole; the 15 missing bytes belong to the data block.
  EXPECT_EQ((*r)[0].Missing, 0u);
  EXPECT_EQ((*r)[1].Missing, 15u);
}

TEST(TzxParsers, DurationsUse64BitArithmetic) {
  // 65535 T-states per sample over 16M samples overflows 32 bits long before the division.
  const Bytes file = Concat({le(65535, 2), le(0, 2), {8}, le(0xFFFFFF, 3)});
  // The 0x15 parser is called straight from the table on a body of only its eight field bytes.
  const auto info = tzxParsers().at(0x15)(file, 0, 1);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->DurationMs, std::int64_t{65535} * 0xFFFFFF * 8 / 3500);
  // Length counts the 8 field bytes plus the 0xFFFFFF sample bytes that the field names.
  EXPECT_EQ(info->Length, 8 + 0xFFFFFF);
}

TEST(TzxHeaderName, MapsSpectrumCharacters) {
  const Bytes name = {0x00, 0x01, 'A', 0x60, 0x7F, 0x80, 0x1F, ' ', '~', '!'};
  EXPECT_EQ(ZXBytesToString(name), " \u00A7A\u00A3\u00A9?? ~!");
}

// Every cut of a valid tape after its file header lists the blocks before the cut as
// they were, then the cut block with what it lacks or nothing for bytes that start no block.
TEST(ParseTZX, EveryTruncationOfAValidTapeListsWhatIsPresent) {
  const Bytes tzx = TzxFile(
      1, 20,
      {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "p", 2, 1, 2))),
       TzxStandardData(1000, TapeData(0xFF, Counting(2))), TzxBlock(0x30, Concat({{3}, ToBytes("end")}))});
  const auto full = ParseTZX(tzx);
  ASSERT_TRUE(full);
  // 48 bytes: the 10-byte header, the 24-byte header block, the 9-byte data block (ID, 4 field
  // bytes, flag, 2 data bytes, checksum) and the 5-byte text block.
  ASSERT_EQ(tzx.size(), 48u);
  // Cuts inside the 10-byte file header fail outright.
  for (std::size_t n = 0; n < 10; ++n) EXPECT_FALSE(ParseTZX(ByteSpan(tzx.data(), n))) << n;
  for (std::size_t n = 10; n < tzx.size(); ++n) {
    const auto r = ParseTZX(ByteSpan(tzx.data(), n));
    ASSERT_TRUE(r) << n << ": " << r.error().message;
    // at adds up the listed bytes, counting from the end of the file header.
    std::size_t at = 10;
    for (std::size_t i = 0; i < r->size(); ++i) {
      const TZXBlock& b = (*r)[i];
      if (b.Missing == 0) {
        EXPECT_EQ(b.FullBlockData, (*full)[i].FullBlockData) << n;
      } else {
        EXPECT_EQ(i + 1, r->size()) << n;
        EXPECT_EQ(b.FullBlockData.size() + b.Missing, (*full)[i].FullBlockData.size()) << n;
      }
      at += b.FullBlockData.size();
    }
    // What no block holds is shorter than the fields that give a length.
    EXPECT_LE(at, n);
    // The leftover is under 5 bytes, the size of the ID and 4 field bytes that form the longest
    // length prefix here.
    EXPECT_LT(n - at, 5u) << n;
  }
}

TEST(ParseTZX, MutatedTapesParseIntoBlocksThatTileTheFile) {
  const Bytes base = TzxFile(
      1, 20,
      {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "p", 2, 1, 2))),
       TzxStandardData(1000, TapeData(0xFF, Counting(2))), TzxBlock(0x30, Concat({{3}, ToBytes("end")})),
       TzxBlock(0x20, le(5, 2)), TzxBlock(0x35, Concat({ToBytes("0123456789abcdef"), le(1, 4), {7}}))});
  // A fixed seed keeps the 2000 mutations the same on every run.
  std::mt19937 rng(7);
  int parsed = 0;
  for (int round = 0; round < 2000; ++round) {
    Bytes t = base;
    // Each round overwrites three random bytes after the file header, which stays intact.
    for (int k = 0; k < 3; ++k) t[10 + rng() % (t.size() - 10)] = static_cast<std::uint8_t>(rng());
    const auto r = ParseTZX(t);
    if (!r) {
      // A failed parse must be a block error, never a header error, since the header is untouched.
      EXPECT_TRUE(r.error().message.starts_with("error reading block ")) << r.error().message;
      continue;
    }
    ++parsed;
    // The blocks cover the file after its header back to back, up to a few bytes that
    // start no block when a changed length leaves the file cut short.
    std::int64_t at = 10;
    for (const TZXBlock& b : *r) {
      EXPECT_EQ(b.BlockOffset, at);
      EXPECT_EQ(b.FullBlockData.size(), static_cast<std::size_t>(b.Size));
      at += b.Size;
    }
    EXPECT_LE(at, static_cast<std::int64_t>(t.size()));
    if (at < static_cast<std::int64_t>(t.size())) {
      // Leftover bytes may follow only a complete last block, because a block whose length runs
      // past the end would list with those bytes.
      EXPECT_EQ(r->back().Missing, 0u);
    }
  }
  // At least one mutated tape must still parse, or the tiling checks above would test nothing.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace tolvane
