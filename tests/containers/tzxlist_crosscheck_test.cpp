// Tapes written by the TAP and TZX sources, read back by Debian's tzxlist (fuse-emulator-utils).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "formats/tzx.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "tape_test_items.hpp"

namespace tolvane {
namespace {

using fixtures::Concat;
using fixtures::Counting;
using fixtures::MemSource;
using fixtures::TempDir;
using testitems::hostFile;
using testitems::sectorPadded;
using testitems::trdosFile;

// One block as tzxlist reports it.
struct Listed {
  std::string type;       // "0x10" ...
  std::string length;     // "Block length: ..." value
  std::string rawHeader;  // "Raw header: ..." value, empty for data blocks
  std::string checksum;   // "PASS" or "FAIL", empty when not shown
  // Every non-empty trimmed line of the block, for checks that look for one exact text.
  std::vector<std::string> lines;
};

std::string trim(const std::string& s) { return TrimSpace(s); }

// Returns the trimmed text after the first place key occurs, or an empty string when key is
// absent.
std::string after(const std::string& line, const std::string& key) {
  const auto at = line.find(key);
  return at == std::string::npos ? "" : trim(line.substr(at + key.size()));
}

// Asks the shell whether tzxlist can be found; every test skips when it cannot.
bool haveTzxlist() { return std::system("command -v tzxlist >/dev/null 2>&1") == 0; }

// Runs tzxlist on the file; fails the test when it does not exit with 0.
std::vector<Listed> tzxlist(const std::string& path) {
  std::vector<Listed> out;
  // stderr is merged into the captured text, so a failure message from tzxlist shows in the test
  // output.
  FILE* p = ::popen(("tzxlist '" + path + "' 2>&1").c_str(), "r");
  if (p == nullptr) {
    ADD_FAILURE() << "cannot run tzxlist";
    return out;
  }
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  // pclose returns the wait status, which is 0 only when tzxlist exited with 0.
  const int status = ::pclose(p);
  EXPECT_EQ(status, 0) << text;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Each "--= Block #" line starts a new entry, and lines before the first one are dropped.
    if (line.starts_with("--= Block #")) {
      out.emplace_back();
      continue;
    }
    if (out.empty()) continue;
    Listed& b = out.back();
    const std::string t = trim(line);
    if (t.empty()) continue;
    b.lines.push_back(t);
    // Takes the four characters after "Block type ", e.g. "0x10".
    if (t.starts_with("Block type ")) b.type = t.substr(11, 4);
    if (t.starts_with("Block length:")) b.length = after(t, "Block length:");
    if (t.starts_with("Raw header:")) b.rawHeader = after(t, "Raw header:");
    // Any Checksum line without "(PASS)" counts as FAIL.
    if (t.starts_with("Checksum:")) b.checksum = t.find("(PASS)") != std::string::npos ? "PASS" : "FAIL";
  }
  return out;
}

// The "Raw header" line tzxlist prints for a 17-byte header: type | name | length | param1 | param2.
std::string rawHeader(const Bytes& h) {
  // Needs at least 17 bytes; the three 2-byte fields print in file order. For example,
  // TapeHeader(3, "abc", 3, 0, 32768) gives "03 | 61 62 63 20 20 20 20 20 20 20 | 03 00 | 00 00 |
  // 00 80".
  std::string s = fmt::format("{:02x} |", h[0]);
  for (int i = 1; i <= 10; ++i) s += fmt::format(" {:02x}", h[i]);
  for (int i = 11; i < 17; i += 2) s += fmt::format(" | {:02x} {:02x}", h[i], h[i + 1]);
  return s;
}

bool hasLine(const Listed& b, const std::string& text) {
  return std::find(b.lines.begin(), b.lines.end(), text) != b.lines.end();
}

struct ExpectedBlock {
  std::string length;
  Bytes header;  // empty for a data block
};

void expectListing(const std::vector<Listed>& got, const std::vector<ExpectedBlock>& want) {
  // ASSERT only returns from this helper, so a caller that indexes the listing afterwards must
  // check its size itself.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // Every block written in these tests is expected as a standard speed data block whose checksum
    // passes.
    EXPECT_EQ(got[i].type, "0x10") << i;
    EXPECT_EQ(got[i].length, want[i].length) << i;
    EXPECT_EQ(got[i].checksum, "PASS") << i;
    // tzxlist prints no raw header for a data block, so an empty expected header stands for an
    // empty string.
    EXPECT_EQ(got[i].rawHeader, want[i].header.empty() ? "" : rawHeader(want[i].header)) << i;
  }
}

// A BASIC program of 100 bytes followed by 50 bytes of variables, autostarting at line 10,
// as a TR-DOS disk holds it.
fixtures::MemItem trdosProgram() {
  Bytes data = Counting(150);
  data.insert(data.end(), {0x80, 0xAA, 10, 0});
  return trdosFile("vars", 'B', 150, 100, sectorPadded(data));
}

Bytes withMarker(Bytes data, std::uint16_t line) {
  data.insert(data.end(),
              {0x80, 0xAA, static_cast<std::uint8_t>(line), static_cast<std::uint8_t>(line >> 8)});
  return data;
}

TEST(TzxlistCrossCheck, TAPWrittenByTheSourceListsAsExpected) {
  if (!haveTzxlist()) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  auto parent = std::make_shared<MemSource>();
  // The TAP starts empty, so the listing holds only the imported blocks.
  parent->Files["t.tap"] = {};
  auto tap = NewTAPDataSource("t.tap", parent);
  ASSERT_TRUE(tap->ImportItem(hostFile("screen", ".scr", Counting(6912))));
  // The marker is not counted: the header gets length 40, autostart 20, and 40 again as the second
  // parameter.
  ASSERT_TRUE(tap->ImportItem(hostFile("prog", ".bas", withMarker(Counting(40), 20))));
  ASSERT_TRUE(tap->ImportItem(trdosProgram()));
  // The TR-DOS 'C' file becomes a bytes header (type 3) with length 300 at 32768.
  ASSERT_TRUE(tap->ImportItem(trdosFile("loader", 'C', 32768, 300, sectorPadded(Counting(300)))));
  // This import gets no header, only a data block; the flag, three bytes and checksum make the 5
  // bytes listed last.
  ASSERT_TRUE(tap->ImportItem(hostFile("x", ".raw data", Counting(3))));
  const auto rows = tap->GetDisplayRows();
  ASSERT_TRUE(rows);
  // Row 0 is the screen's header, and renaming it rewrites the name that tzxlist shows.
  ASSERT_TRUE(tap->RenameItem(rows->at(0).ID, "title"));

  TempDir dir;
  const auto listed = tzxlist(dir.Write("t.tap", parent->Files["t.tap"]));
  // A data block's length is its data plus the flag and checksum, e.g. 6912 + 2 = 6914, and each
  // header is 17 + 2 = 19.
  expectListing(listed, {
                            {"19 bytes", fixtures::TapeHeader(3, "title", 6912, 16384, 32768)},
                            {"6914 bytes", {}},
                            {"19 bytes", fixtures::TapeHeader(0, "prog", 40, 20, 40)},
                            {"42 bytes", {}},
                            {"19 bytes", fixtures::TapeHeader(0, "vars", 150, 10, 100)},
                            {"152 bytes", {}},
                            {"19 bytes", fixtures::TapeHeader(3, "loader", 300, 32768, 32768)},
                            {"302 bytes", {}},
                            {"5 bytes", {}},
                        });
  // Guards the indexed reads, because a failed size check inside expectListing does not stop this
  // test.
  if (listed.size() == 9) {
    EXPECT_TRUE(hasLine(listed[2], "Program: \"prog      \" LINE 20"));
    EXPECT_TRUE(hasLine(listed[4], "Program: \"vars      \" LINE 10"));
    // The 150 bytes include the 50 bytes of variables that follow the 100-byte program.
    EXPECT_TRUE(hasLine(listed[4], "Length: 150, includes variable length: 50"));
  }
}

TEST(TzxlistCrossCheck, TZXWrittenByTheSourceListsAsExpected) {
  if (!haveTzxlist()) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  auto parent = std::make_shared<MemSource>();
  // The tape starts with a text description block (0x30) holding "Demo", which is deleted later.
  parent->Files["t.tzx"] = fixtures::TzxFile(1, 20, {fixtures::TzxBlock(0x30, Bytes{4, 'D', 'e', 'm', 'o'})});
  parent->Files["t.tap"] = fixtures::TapHeaderFile(kTapeBytes, "fromtap", 40000, 32768, Counting(7));
  auto tzx = NewTZXDataSource("t.tzx", parent);
  auto tap = NewTAPDataSource("t.tap", parent);
  ASSERT_TRUE(tzx->ImportItem(hostFile("abc", "", Bytes{1, 2, 3})));
  ASSERT_TRUE(tzx->ImportItem(trdosProgram()));
  const auto tapRows = tap->GetDisplayRows();
  ASSERT_TRUE(tapRows);
  ASSERT_TRUE(tzx->ImportItem(**tap->GetItem(tapRows->at(0).ID)));
  // Row 0 is the description block, so afterwards only the imported blocks remain, starting with
  // the abc header.
  ASSERT_TRUE(tzx->DeleteItems({tzx->GetDisplayRows()->at(0).ID}));

  TempDir dir;
  const auto listed = tzxlist(dir.Write("t.tzx", parent->Files["t.tzx"]));
  expectListing(listed, {
                            {"19 bytes", fixtures::TapeHeader(3, "abc", 3, 0, 32768)},
                            {"5 bytes", {}},
                            {"19 bytes", fixtures::TapeHeader(0, "vars", 150, 10, 100)},
                            {"152 bytes", {}},
                            {"19 bytes", fixtures::TapeHeader(3, "fromtap", 7, 40000, 32768)},
                            {"9 bytes", {}},
                        });
  // Each imported block carries the 1000 ms pause in its own block header.
  for (const auto& b : listed) EXPECT_TRUE(hasLine(b, "Pause length: 1000 ms"));
}

// Blocks copied into a TZX stay the kind they were with their timings; copied into a TAP
// they keep their bytes; a hex edit of a data block leaves a checksum that passes.
TEST(TzxlistCrossCheck, TZXBlocksKeepTheirKindTimingsAndChecksums) {
  if (!haveTzxlist()) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  auto parent = std::make_shared<MemSource>();
  parent->Files["g.tzx"] = fixtures::TzxFile(
      1, 20,
      {fixtures::TzxStandardData(1000, fixtures::TapeData(0x00, fixtures::TapeHeader(3, "code", 4, 32768, 32768))),
       fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, Bytes{1, 2, 3, 4})),
       fixtures::TzxTurboData(0, fixtures::TapeData(0xFF, Counting(9))),
       fixtures::TzxPureData(0, fixtures::TapeData(0x42, Counting(80))),
       fixtures::TzxBlock(0x30, Bytes{4, 'D', 'e', 'm', 'o'})});
  parent->Files["o.tzx"] = fixtures::TzxFile(1, 20, {});
  parent->Files["t.tap"] = {};
  auto tzx = NewTZXDataSource("g.tzx", parent);
  auto rows = tzx->GetDisplayRows();
  ASSERT_TRUE(rows);
  auto data = tzx->GetItem(rows->at(1).ID);
  ASSERT_TRUE(data);
  // For a data block, the bytes read are the flag and the data, without the checksum.
  auto read = ReadItemBytes(**data, 1 << 20);
  ASSERT_TRUE(read);
  Bytes edited = *read;
  ASSERT_EQ(edited.size(), 5u) << "flag and data";
  // Flips the first data byte, so the saved block needs a new checksum to pass.
  edited[1] ^= 0xFF;
  ASSERT_TRUE((*data)->Write(edited));

  auto out = NewTZXDataSource("o.tzx", parent);
  auto tap = NewTAPDataSource("t.tap", parent);
  // The rows are read again, because a write drops the loaded list.
  rows = tzx->GetDisplayRows();
  ASSERT_TRUE(rows);
  for (std::size_t i = 0; i < rows->size(); ++i) {
    auto item = tzx->GetItem(rows->at(i).ID);
    ASSERT_TRUE(item);
    ASSERT_TRUE(out->ImportItem(**item)) << i;
    // Importing row 0 into the TAP already brings its data block along, as the six-byte block
    // right after the header in the TAP listing shows, so row 1 is skipped there; row 4, the text
    // block, goes only into the TZX.
    if (i != 1 && i != 4) {
      ASSERT_TRUE(tap->ImportItem(**item)) << i;
    }
  }

  TempDir dir;
  const auto listed = tzxlist(dir.Write("o.tzx", parent->Files["o.tzx"]));
  ASSERT_EQ(listed.size(), 6u);
  // The header import adds its data block and row 1 adds another, hence three 0x10 blocks; the
  // turbo, pure data and text blocks keep their own IDs.
  const char* types[] = {"0x10", "0x10", "0x10", "0x11", "0x14", "0x30"};
  for (std::size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(listed[i].type, types[i]) << i;
  EXPECT_EQ(listed[1].checksum, "PASS");
  EXPECT_EQ(listed[2].checksum, "PASS") << "the edited block, copied as it is";
  EXPECT_TRUE(hasLine(listed[2], "Datablock length: 4"));
  // The turbo block keeps the pulse timings that were written into g.tzx.
  EXPECT_TRUE(hasLine(listed[3], "Data bits are 500 (reset) and 1000 (set) tstates"));
  // 80 data bytes plus the flag and the checksum make 82.
  EXPECT_TRUE(hasLine(listed[4], "Data length: 82 bytes (8 bits in last byte used)"));
  // In the TAP, 6 = 4 + 2, 11 = 9 + 2 and 82 = 80 + 2: the turbo and pure data blocks become plain
  // TAP blocks of the same bytes.
  expectListing(tzxlist(dir.Write("t.tap", parent->Files["t.tap"])),
                {{"19 bytes", fixtures::TapeHeader(3, "code", 4, 32768, 32768)},
                 {"6 bytes", {}},
                 {"11 bytes", {}},
                 {"82 bytes", {}}});
}

// A block without header has no length field of its own: the TAP listing's
// Length column and the TZX listing's details give the bytes between its flag
// and checksum, which tzxlist calls "Datablock length".
TEST(TzxlistCrossCheck, HeaderlessBlocksShowTheDatablockLength) {
  if (!haveTzxlist()) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  // Covers a non-standard flag, empty data, and a 0x00 block of 20 bytes that is not a 17-byte
  // header; each is expected to be listed without a header.
  const std::vector<std::pair<std::uint8_t, Bytes>> blocks = {
      {0xFF, Counting(80)}, {0x42, Counting(1)}, {0xFF, {}}, {0x00, Counting(20)}};
  Bytes tapBytes;
  Bytes tzxBytes = fixtures::TzxFile(1, 20, {});
  for (const auto& [flag, data] : blocks) {
    // The same flag and data go into both formats: a TAP block, and a standard speed TZX block
    // with a 1000 ms pause.
    tapBytes = Concat({tapBytes, fixtures::TapBlock(flag, data)});
    tzxBytes = Concat({tzxBytes, fixtures::TzxStandardData(1000, fixtures::TapeData(flag, data))});
  }
  auto parent = std::make_shared<MemSource>();
  parent->Files["h.tap"] = tapBytes;
  parent->Files["h.tzx"] = tzxBytes;
  const auto tapRows = NewTAPDataSource("h.tap", parent)->GetDisplayRows();
  const auto tzxRows = NewTZXDataSource("h.tzx", parent)->GetDisplayRows();
  ASSERT_TRUE(tapRows && tzxRows);
  ASSERT_EQ(tapRows->size(), blocks.size());
  ASSERT_EQ(tzxRows->size(), blocks.size());

  TempDir dir;
  for (const char* name : {"h.tap", "h.tzx"}) {
    SCOPED_TRACE(name);
    const auto listed = tzxlist(dir.Write(name, parent->Files[name]));
    ASSERT_EQ(listed.size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      std::string theirs;
      for (const auto& line : listed[i].lines) {
        // The last "Datablock length" line wins; theirs stays empty when there is none, which
        // fails the check below.
        if (line.starts_with("Datablock length:")) theirs = after(line, "Datablock length:");
      }
      EXPECT_EQ(theirs, std::to_string(blocks[i].second.size())) << i;
      // The TAP listing's Length column is cell 2, while the TZX details are cell 1.
      EXPECT_EQ(tapRows->at(i).Cells.at(2).Text, theirs) << i;
      EXPECT_EQ(tzxRows->at(i).Cells.at(1).Text, "Datablock length: " + theirs) << i;
    }
  }
}

// Writes the lowest byte first and keeps only width bytes, so le(2168, 2) gives 0x78, 0x08.
Bytes le(std::uint32_t v, int width) {
  Bytes b;
  for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return b;
}

TEST(TzxlistCrossCheck, BlockWalkAgreesOnEveryBlockKindBothRead) {
  if (!haveTzxlist()) GTEST_SKIP() << "tzxlist (fuse-emulator-utils) is not installed";
  using fixtures::TzxBlock;
  // The turbo block's 3-byte length field is taken from this buffer's size, so it matches the
  // bytes appended after it.
  const Bytes turboTape = fixtures::TapeData(0xFF, ToBytes("xyz"));
  // One block of each kind that both readers walk. Inner length fields are counted by hand: the
  // select block's 6 is the count byte, a 2-byte offset, a length byte and "ab" (1 + 2 + 1 + 2),
  // and the archive info's 8 is 1 + 1 + 1 + 5 for the count, type, length and "Title".
  const Bytes tzx = fixtures::TzxFile(
      1, 20,
      {
          fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, ToBytes("abcde"))),
          TzxBlock(0x11, Concat({le(2168, 2),
                                 le(667, 2),
                                 le(735, 2),
                                 le(855, 2),
                                 le(1710, 2),
                                 le(3223, 2),
                                 {8},
                                 le(500, 2),
                                 le(static_cast<std::uint32_t>(turboTape.size()), 3),
                                 turboTape})),
          TzxBlock(0x12, Concat({le(2168, 2), le(100, 2)})),
          TzxBlock(0x13, Concat({{2}, le(667, 2), le(735, 2)})),
          TzxBlock(0x14, Concat({le(855, 2), le(1710, 2), {8}, le(300, 2), le(3, 3), ToBytes("abc")})),
          TzxBlock(0x15, Concat({le(79, 2), le(20, 2), {8}, le(4, 3), ToBytes("abcd")})),
          TzxBlock(0x20, le(1500, 2)),
          TzxBlock(0x21, Concat({{4}, ToBytes("Side")})),
          TzxBlock(0x22, Bytes{}),
          TzxBlock(0x24, le(2, 2)),
          TzxBlock(0x25, Bytes{}),
          TzxBlock(0x23, le(1, 2)),
          TzxBlock(0x28, Concat({le(6, 2), {1}, le(1, 2), {2}, ToBytes("ab")})),
          TzxBlock(0x2A, le(0, 4)),
          TzxBlock(0x2B, Concat({le(1, 4), {1}})),
          TzxBlock(0x30, Concat({{5}, ToBytes("Hello")})),
          TzxBlock(0x31, Concat({{5, 3}, ToBytes("abc")})),
          TzxBlock(0x32, Concat({le(8, 2), {1, 0, 5}, ToBytes("Title")})),
          TzxBlock(0x33, Bytes{1, 0, 0, 1}),
          TzxBlock(0x35, Concat({ToBytes("POKEs           "), le(3, 4), ToBytes("xyz")})),
      });
  // ParseTZX is this code's own block walk, and its block count must agree with tzxlist's.
  const auto ours = ParseTZX(tzx);
  ASSERT_TRUE(ours) << ours.error().message;
  TempDir dir;
  const auto theirs = tzxlist(dir.Write("many.tzx", tzx));
  ASSERT_EQ(theirs.size(), ours->size());
  for (std::size_t i = 0; i < ours->size(); ++i) {
    const TZXBlock& b = (*ours)[i];
    // tzxlist prints the block ID as two lowercase hex digits.
    EXPECT_EQ(theirs[i].type, fmt::format("0x{:02x}", b.BlockID)) << i;
    // Pause blocks and blocks with no details are skipped; for each of the others, some tzxlist
    // line must end with the parsed details text.
    if (!b.Details.empty() && b.BlockID != 0x20) {
      EXPECT_NE(std::find_if(theirs[i].lines.begin(), theirs[i].lines.end(),
                             [&](const std::string& l) { return l.ends_with(b.Details); }),
                theirs[i].lines.end())
          << i << ": " << b.Details;
    }
  }
}

}  // namespace
}  // namespace tolvane
