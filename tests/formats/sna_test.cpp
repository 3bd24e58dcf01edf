// SNA snapshots: sizes, bank lists, rebuilding and the twice-stored bank.
#include "formats/sna.hpp"

#include <gtest/gtest.h>

#include "fixtures/snapdsk_fixtures.hpp"

namespace tolvane {
namespace {

using fixtures::SNA128;
using fixtures::SNA48;
using fixtures::SNABankPattern;

TEST(SNAValidate, RefusesOtherSizesNamingAllFour) {
  // Shorter than a header, or longer than a layout ends (paged bank 0: five more banks).
  for (std::size_t size : {0, 26, 131104, 147486, 147488}) {
    // Zero bytes give a port value of 0, which pages bank 0 and leaves five more banks, so that
    // layout ends at 131103. The sizes 131104, 147486 and 147488 run past its end, and 26 does not
    // reach the 27-byte header.
    const Bytes data(size, 0);
    auto r = ValidateSNA(data);
    ASSERT_FALSE(r) << size;
    EXPECT_EQ(r.error().message,
              fmt::format("invalid SNA file size: {} bytes (expected 49179, 131103, or 147487)", size));
    EXPECT_FALSE(ParseSNA(data));
  }
  // The accepted sizes are 27 + 49152, that plus 4 more header bytes and five banks, and that plus
  // one more bank. Each is accepted even though its zero bytes page bank 0.
  for (std::size_t size : {49179, 131103, 147487}) EXPECT_TRUE(ValidateSNA(Bytes(size, 0))) << size;
}

// The 27-byte header is kept as it is, and the 48K dump is the 49152 bytes after it, with no
// further banks.
TEST(SNAParse, Reads48KHeaderFields) {
  const Bytes file = SNA48({.intMode = 2, .iff2 = false, .border = 5});
  auto s = ParseSNA(file);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_FALSE(s->Is128K);
  EXPECT_EQ(s->IntMode, 2);
  EXPECT_FALSE(s->IFF2);
  EXPECT_EQ(s->BorderColor, 5);
  EXPECT_EQ(s->RAMDump.size(), 49152u);
  EXPECT_EQ(s->RAMDump[0], 5);  // bank 5 at 0x4000
  EXPECT_TRUE(s->ExtraBanks.empty());
  EXPECT_TRUE(std::equal(s->Header.begin(), s->Header.end(), file.begin()));
}

// One 128K layout: the file size, the port value, and the bank numbers expected in ExtraBanks.
struct BankListCase {
  std::size_t size;
  std::uint8_t port;
  std::vector<int> banks;
};

class SNABankList : public testing::TestWithParam<BankListCase> {};

// ExtraBanks is 0, 1, 3, 4, 6, 7 without the bank in the port's low three bits, in ascending file
// order. Port 0x17 pages bank 7 and leaves 0, 1, 3, 4, 6. Ports 0x05 and 0x12 page banks 5 and 2,
// which are not in that list, so six banks remain. Each bank's bytes must match the fixture
// pattern for its number.
TEST_P(SNABankList, ListsRemainingBanksInFileOrder) {
  const auto& c = GetParam();
  const Bytes file = SNA128(c.size, {.port7FFD = c.port, .trdosPaged = 1, .pc = 0x1234});
  auto s = ParseSNA(file);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_TRUE(s->Is128K);
  EXPECT_EQ(s->PC, 0x1234);
  EXPECT_EQ(s->Port7FFD, c.port);
  EXPECT_EQ(s->TRDOSPaged, 1);
  std::vector<int> got;
  for (const auto& b : s->ExtraBanks) {
    got.push_back(b.Number);
    EXPECT_EQ(b.Data, SNABankPattern(b.Number)) << "bank " << int(b.Number);
  }
  EXPECT_EQ(got, c.banks);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SNABankList,
                         testing::Values(BankListCase{131103, 0x10, {1, 3, 4, 6, 7}},
                                         BankListCase{147487, 0x05, {0, 1, 3, 4, 6, 7}},
                                         BankListCase{147487, 0x12, {0, 1, 3, 4, 6, 7}},
                                         BankListCase{131103, 0x17, {0, 1, 3, 4, 6}},
                                         BankListCase{147487, 0x13, {0, 1, 4, 6, 7}}));

// A snapshot cut short holds every region its layout names; each one the file ends
// in or before says what it lacks and reads as zeros there.
TEST(SNAParse, ASnapshotCutShortCountsWhatEachRegionLacks) {
  const Bytes small = SNA48();
  const Bytes large = SNA128(147487, {.port7FFD = 0x05});  // six more banks: 0, 1, 3, 4, 6, 7
  struct Case {
    const char* what;
    Bytes file;
    std::size_t dumpMissing;
    std::vector<std::size_t> bankMissing;
  } cases[] = {
      {"48K, 1000 bytes of the dump", Bytes(small.begin(), small.begin() + 27 + 1000), 49152 - 1000, {}},
      {"48K, header only", Bytes(small.begin(), small.begin() + 27), 49152, {}},
      {"a bank stored twice, one bank short", Bytes(large.begin(), large.begin() + 131103), 0,
       {0, 0, 0, 0, 0, 16384}},
      {"128K, inside the second bank", Bytes(large.begin(), large.begin() + 49183 + 16384 + 10), 0,
       {0, 16384 - 10, 16384, 16384, 16384, 16384}},
      {"128K, inside the port byte", Bytes(large.begin(), large.begin() + 49181), 0,
       {16384, 16384, 16384, 16384, 16384}},
  };
  // Two bytes follow the dump at 49179, then the port byte, so banks start at 49183. A file ending
  // at 49181 lacks the port byte, which reads as 0, so it gets the five-bank list. Size 131103 is
  // complete for one layout, but here the port asks for six banks, so the last bank lacks all
  // 16384 bytes.
  for (const auto& c : cases) {
    EXPECT_TRUE(ValidateSNA(c.file)) << c.what;
    auto s = ParseSNA(c.file);
    ASSERT_TRUE(s) << c.what << ": " << s.error().message;
    EXPECT_TRUE(s->Cut) << c.what;
    EXPECT_EQ(s->RAMDumpMissing, c.dumpMissing) << c.what;
    std::vector<std::size_t> missing;
    for (const auto& b : s->ExtraBanks) missing.push_back(b.Missing);
    EXPECT_EQ(missing, c.bankMissing) << c.what;
    // Rebuilding a cut snapshot must begin with exactly the bytes the file had; bytes beyond them
    // are not compared.
    auto built = BuildSNA(*s);
    ASSERT_TRUE(built) << c.what;
    EXPECT_TRUE(std::equal(c.file.begin(), c.file.end(), built->begin())) << c.what;
  }
  // The full six-bank file is not marked cut.
  EXPECT_FALSE(ParseSNA(large)->Cut);
}

TEST(SNABuild, RoundTripsEveryLayoutByteForByte) {
  const std::vector<Bytes> files = {SNA48(), SNA128(131103, {.port7FFD = 0x10}),
                                    SNA128(147487, {.port7FFD = 0x02}),
                                    // paged bank 3 leaves one bank's worth of bytes at the end
                                    SNA128(147487, {.port7FFD = 0x13})};
  // Parsing then building must give identical bytes for the 48K layout and for each 128K size.
  for (const auto& file : files) {
    auto s = ParseSNA(file);
    ASSERT_TRUE(s) << s.error().message;
    auto built = BuildSNA(*s);
    ASSERT_TRUE(built) << built.error().message;
    EXPECT_EQ(*built, file) << "size " << file.size();
  }
}

TEST(SNABuild, RefusesBadModels) {
  auto none = BuildSNA(nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "snapshot is nil");

  auto s = *ParseSNA(SNA128(131103));
  // Index 2 of this snapshot's bank list is bank 4, as the message names.
  s.ExtraBanks[2].Data.resize(100);
  auto bank = BuildSNA(s);
  ASSERT_FALSE(bank);
  EXPECT_EQ(bank.error().message, "invalid bank 4 data size: 100 (expected 16384)");

  // The bank is still 100 bytes, yet the dump message is reported, so the dump size is checked
  // before the bank sizes.
  s.RAMDump.pop_back();
  auto dump = BuildSNA(s);
  ASSERT_FALSE(dump);
  EXPECT_EQ(dump.error().message, "invalid RAM dump size: 49151 (expected 49152)");
}

// Only a 147487-byte 128K file that pages bank 5 or 2 stores that bank a second time, and the call
// returns its number. A 48K file, or a layout paging bank 0, has no such bank.
TEST(SNADoubleStored, OnlyFor128KWithBank2Or5Paged) {
  EXPECT_FALSE(SNADoubleStoredBank(*ParseSNA(SNA48({.port7FFD = 0x05}))));
  EXPECT_FALSE(SNADoubleStoredBank(*ParseSNA(SNA128(131103, {.port7FFD = 0x10}))));
  EXPECT_EQ(SNADoubleStoredBank(*ParseSNA(SNA128(147487, {.port7FFD = 0x15}))), 5);
  EXPECT_EQ(SNADoubleStoredBank(*ParseSNA(SNA128(147487, {.port7FFD = 0x02}))), 2);
}

// Bank 5 sits at dump offset 0 (0x4000) and bank 2 at 16384 (0x8000); the paged copy is always at
// 32768 (0xC000).
struct MirrorCase {
  const char* name;
  std::uint8_t port;
  std::size_t fixedOffset;  // where the paged bank's own copy sits in the dump
};

class SNAMirror : public testing::TestWithParam<MirrorCase> {};

// Flipping one byte in either copy must give the other copy the same new value and change nothing
// else, so exactly two bytes differ.
TEST_P(SNAMirror, EditOfEitherCopyReachesTheOther) {
  const auto& c = GetParam();
  const auto s = *ParseSNA(SNA128(147487, {.port7FFD = c.port}));
  for (std::size_t edited : {c.fixedOffset + 10, std::size_t{32768} + 10}) {
    Bytes e = s.RAMDump;
    e[edited] ^= 0xFF;
    auto merged = MergeSNARAMDumpEdit(s, e);
    ASSERT_TRUE(merged) << merged.error().message;
    EXPECT_EQ((*merged)[c.fixedOffset + 10], static_cast<std::uint8_t>(s.RAMDump[c.fixedOffset + 10] ^ 0xFF));
    EXPECT_EQ((*merged)[32768 + 10], (*merged)[c.fixedOffset + 10]);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < merged->size(); ++i) differing += (*merged)[i] != s.RAMDump[i];
    EXPECT_EQ(differing, 2u);
  }
}

// Identical changes to both copies do not conflict, so the edit comes back unchanged.
TEST_P(SNAMirror, SameChangeToBothCopiesIsAccepted) {
  const auto& c = GetParam();
  const auto s = *ParseSNA(SNA128(147487, {.port7FFD = c.port}));
  Bytes e = s.RAMDump;
  e[c.fixedOffset + 99] = 0x42;
  e[32768 + 99] = 0x42;
  auto merged = MergeSNARAMDumpEdit(s, e);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, e);
}

// Giving the two copies different values is refused. Addresses are 0x4000 plus the dump offset, so
// bank 5 at offset 1 names 16385 and 49153.
TEST_P(SNAMirror, ContradictoryChangesAreRefused) {
  const auto& c = GetParam();
  const auto s = *ParseSNA(SNA128(147487, {.port7FFD = c.port}));
  Bytes e = s.RAMDump;
  e[c.fixedOffset + 1] = static_cast<std::uint8_t>(s.RAMDump[c.fixedOffset + 1] + 1);
  e[32768 + 1] = static_cast<std::uint8_t>(s.RAMDump[32768 + 1] + 2);
  auto merged = MergeSNARAMDumpEdit(s, e);
  ASSERT_FALSE(merged);
  EXPECT_EQ(
      merged.error().message,
      fmt::format("conflicting edits to RAM bank {}, which the SNA file stores twice: addresses {} and {} "
                  "must hold the same value",
                  c.port & 7, 0x4000 + c.fixedOffset + 1, 0xC000 + 1));
}

INSTANTIATE_TEST_SUITE_P(PagedBanks, SNAMirror,
                         testing::Values(MirrorCase{"bank5", 0x05, 0}, MirrorCase{"bank2", 0x12, 16384}),
                         [](const testing::TestParamInfo<MirrorCase>& p) {
                           return std::string(p.param.name);
                         });

// With bank 0 paged in a 131103-byte file, no bank is stored twice, so the differing bytes at
// offsets 5 and 32773 are kept as given.
TEST(SNAMirror, OtherSnapshotsTakeTheEditAsIs) {
  const auto s = *ParseSNA(SNA128(131103, {.port7FFD = 0x10}));
  Bytes e = s.RAMDump;
  e[5] = 0;
  e[32768 + 5] = 1;
  auto merged = MergeSNARAMDumpEdit(s, e);
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, e);

  // An edit whose length is not 49152 is refused, whatever the layout.
  auto wrong = MergeSNARAMDumpEdit(s, ByteSpan(e).first(100));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "RAM dump size mismatch: expected 49152, got 100");
}

}  // namespace
}  // namespace tolvane
