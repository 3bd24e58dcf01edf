// Damaged snapshots and disk images: random byte changes and truncations of
// valid fixtures never crash a parser, and what does parse is consistent.
#include <gtest/gtest.h>

#include <random>

#include "fixtures/snapdsk_fixtures.hpp"
#include "formats/dsk.hpp"
#include "formats/sna.hpp"
#include "formats/z80.hpp"

namespace tolvane {
namespace {

// A copy of `seed` with a few bytes changed and sometimes cut short. Changes
// favour the first kilobyte, where the headers and tables are.
Bytes mutate(const Bytes& seed, std::mt19937& rng) {
  Bytes b = seed;
  const int changes = 1 + static_cast<int>(rng() % 8);
  for (int i = 0; i < changes && !b.empty(); ++i) {
    const std::size_t span = (rng() % 2 == 0) ? std::min<std::size_t>(b.size(), 1024) : b.size();
    b[rng() % span] = static_cast<std::uint8_t>(rng());
  }
  if (rng() % 4 == 0 && !b.empty()) b.resize(rng() % b.size());
  return b;
}

TEST(Mutations, SNAParsesOnlyWhatItCanRebuild) {
  std::mt19937 rng(1);
  const std::vector<Bytes> seeds = {fixtures::SNA48(), fixtures::SNA128(131103), fixtures::SNA128(147487)};
  int parsed = 0;
  for (int i = 0; i < 300; ++i) {
    const Bytes b = mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], rng);
    auto s = ParseSNA(b);
    if (!s) {
      EXPECT_FALSE(s.error().message.empty());
      continue;
    }
    ++parsed;
    auto built = BuildSNA(*s);
    ASSERT_TRUE(built);
    // A snapshot cut short is built whole: its bytes, then zeros.
    if (s->Cut) {
      ASSERT_GT(built->size(), b.size());
      EXPECT_EQ(Bytes(built->begin(), built->begin() + static_cast<std::ptrdiff_t>(b.size())), b);
    } else {
      EXPECT_EQ(*built, b);
    }
  }
  EXPECT_GT(parsed, 0);
}

TEST(Mutations, Z80BlocksStayWithinTheFileAndAPage) {
  std::mt19937 rng(2);
  Bytes ram;
  for (std::uint8_t p : {8, 4, 5}) {
    const Bytes page = fixtures::Z80PagePattern(p);
    ram.insert(ram.end(), page.begin(), page.end());
  }
  const std::vector<Bytes> seeds = {
      fixtures::Z80V1(ram, true), fixtures::Z80V1(ram, false),
      fixtures::Z80V23({.version = 3, .mode = 4},
                       {{8, fixtures::Z80PagePattern(8), false}, {3, fixtures::Z80PagePattern(3), true}}),
      fixtures::Z80V23({.version = 2, .mode = 0}, {{8, fixtures::Z80PagePattern(8), true}})};
  for (int i = 0; i < 400; ++i) {
    const Bytes b = mutate(seeds[static_cast<std::size_t>(i) % seeds.size()], rng);
    auto s = ParseZ80(b);
    if (!s) continue;
    for (const auto& block : s->Blocks) {
      EXPECT_LE(block.Data.size(), 16384u);
      if (!block.IsCompressed) {
        // Of a block cut short, what is present; zeros stand for the rest.
        EXPECT_LE(static_cast<std::size_t>(block.DataOffset + block.RawLength), b.size());
        EXPECT_EQ(block.Data.size(), static_cast<std::size_t>(block.RawLength) + block.Missing);
        EXPECT_EQ(Bytes(block.Data.begin(), block.Data.begin() + block.RawLength),
                  Bytes(b.begin() + block.DataOffset, b.begin() + block.DataOffset + block.RawLength));
      }
    }
  }
}

TEST(Mutations, DSKFilesHoldExactlyTheirSize) {
  std::mt19937 rng(3);
  const std::vector<Bytes> seeds = {fixtures::Plus3SampleDisk(), fixtures::CPCSampleDisk()};
  for (int i = 0; i < 200; ++i) {
    const Bytes& seed = seeds[static_cast<std::size_t>(i) % seeds.size()];
    Bytes b = mutate(seed, rng);
    // Also hit the directory and the +3 format record.
    for (std::size_t at : {std::size_t{256 + 256}, std::size_t{256 + 256 + 4864 + 256}}) {
      if (at < b.size() && rng() % 2 == 0) b[at + rng() % 512] = static_cast<std::uint8_t>(rng());
    }
    auto p = ParseDSK(b);
    if (!p) continue;
    EXPECT_EQ(p->Meta.NumFiles, static_cast<int>(p->Files.size()));
    for (const auto& f : p->Files) {
      EXPECT_EQ(static_cast<std::int64_t>(f.Data.size()), f.Size);
      EXPECT_LE(f.UserNumber, 15);
    }
  }
}

}  // namespace
}  // namespace tolvane
