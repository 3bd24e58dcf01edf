// compressZ80 and ReplaceZ80Page: the ED ED scheme both ways, pages written
// back into every kind of Z80 file, and snapconv reading the result.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <random>

#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "formats/z80.hpp"

namespace tolvane {
namespace {

using fixtures::Z80PagePattern;

// Pages that stress the scheme: runs of every length around the limits, ED
// runs, lone EDs before runs, and noise.
std::vector<Bytes> HardPages() {
  std::vector<Bytes> pages;
  Bytes runs;
  // These runs straddle the short-run and 255-byte limits. Each byte is its length cast to a byte,
  // so 256 becomes 0 and neighbouring runs differ.
  for (std::size_t n : {1, 2, 4, 5, 6, 254, 255, 256, 511, 600}) runs.insert(runs.end(), n, static_cast<std::uint8_t>(n));
  // ED runs of every awkward length, each closed by 0x01 so that the runs stay apart.
  for (std::size_t n : {1, 2, 3, 5, 255, 256}) {
    runs.insert(runs.end(), n, 0xED);
    runs.push_back(0x01);
  }
  // A lone ED followed by a run of zeros.
  for (int i = 0; i < 10; ++i) runs.insert(runs.end(), {0xED, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  runs.insert(runs.end(), {0x00, 0xED, 0xED, 0x00});  // the v1 end marker as data
  // Zero padding fills the data to exactly one page.
  runs.resize(16384, 0x00);
  pages.push_back(runs);
  // The fixed seed makes the noise pages the same on every run.
  std::mt19937 rng(80);
  Bytes noise(16384);
  // About a quarter of the bytes are ED and the rest are 0 to 2, which gives frequent EDs between
  // short runs.
  for (auto& b : noise) b = rng() % 4 == 0 ? 0xED : static_cast<std::uint8_t>(rng() % 3);
  pages.push_back(noise);
  Bytes random(16384);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  pages.push_back(random);
  pages.push_back(Bytes(16384, 0xED));
  return pages;
}

TEST(CompressZ80, DecompressesToTheSameBytes) {
  for (const Bytes& page : HardPages()) {
    const Bytes packed = compressZ80(page);
    EXPECT_EQ(decompressZ80Block(packed), page);
    // The page carries no end marker, so the version 1 decoder also returns the whole page.
    EXPECT_EQ(Bytes(decompressZ80V1(packed)), Bytes(page.begin(), page.begin() + std::min<std::size_t>(page.size(), 49152)));
  }
  // Trace: ED and the 05 after it are written literally, and the remaining five 05s form a run.
  EXPECT_EQ(compressZ80(Bytes{0xED, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05}),
            (Bytes{0xED, 0x05, 0xED, 0xED, 0x05, 0x05})) << "the byte after a lone ED stays outside a run";
  // Two EDs are written as a run even though a run of two is short.
  EXPECT_EQ(compressZ80(Bytes{0xED, 0xED}), (Bytes{0xED, 0xED, 0x02, 0xED}));
  // Four equal bytes stay literal.
  EXPECT_EQ(compressZ80(Bytes(4, 7)), Bytes(4, 7));
}

// Replacing a stored page with one byte flipped keeps the file size and changes exactly one byte
// of the file.
TEST(ReplaceZ80Page, UncompressedPagesChangeOnlyTheirBytes) {
  const Bytes file = fixtures::Z80V23({.version = 3, .mode = 0},
                                      {{8, Z80PagePattern(8), false}, {4, Z80PagePattern(4), true}});
  Bytes page = Z80PagePattern(8);
  page[77] ^= 0xFF;
  auto out = ReplaceZ80Page(file, 0, page);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->size(), file.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < file.size(); ++i) differing += (*out)[i] != file[i];
  EXPECT_EQ(differing, 1u);
}

TEST(ReplaceZ80Page, CompressedPagesAreCompressedAgain) {
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    const Bytes file = fixtures::Z80V23({.version = version, .mode = 0},
                                        {{8, Z80PagePattern(8)}, {4, Z80PagePattern(4)}, {5, Z80PagePattern(5)}});
    for (const Bytes& page : HardPages()) {
      auto out = ReplaceZ80Page(file, 1, page);
      ASSERT_TRUE(out) << out.error().message;
      auto s = ParseZ80(*out);
      ASSERT_TRUE(s);
      ASSERT_EQ(s->Blocks.size(), 3u);
      EXPECT_EQ(s->Blocks[0].Data, Z80PagePattern(8));
      EXPECT_EQ(s->Blocks[1].Data, page);
      EXPECT_EQ(s->Blocks[2].Data, Z80PagePattern(5));
      // Version 3 keeps a page that no longer shrinks uncompressed.
      const bool grows = compressZ80(page).size() >= 16384;
      EXPECT_EQ(s->Blocks[1].IsCompressed, !(grows && version == 3));
    }
  }
}

TEST(ReplaceZ80Page, VersionOneKeepsItsEndMarkerAndWhatFollows) {
  Bytes ram(49152, 0x11);
  Bytes file = fixtures::Z80V1(ram, true);
  // These trailing bytes must survive the rewrite after the end marker.
  file.insert(file.end(), {0xAB, 0xCD});  // bytes after the marker
  const Bytes page = HardPages()[0];
  auto out = ReplaceZ80Page(file, 1, page);
  ASSERT_TRUE(out);
  // The expected file is the whole RAM compressed again with the new page in the middle slot.
  std::copy(page.begin(), page.end(), ram.begin() + 16384);
  Bytes want = fixtures::Z80V1(ram, true);
  want.insert(want.end(), {0xAB, 0xCD});
  EXPECT_EQ(*out, want);
  EXPECT_EQ(Bytes(out->end() - 6, out->end()), (Bytes{0x00, 0xED, 0xED, 0x00, 0xAB, 0xCD}));
  EXPECT_EQ(ParseZ80(*out)->Blocks[1].Data, page);

  // A version 1 file has pages 0 to 2 only, a replacement must be exactly one page, and cut memory
  // is refused.
  EXPECT_EQ(ReplaceZ80Page(file, 3, page).error().message, "Z80 v1 page 3 cannot take 16384 bytes");
  EXPECT_EQ(ReplaceZ80Page(file, 0, Bytes(10)).error().message, "Z80 v1 page 0 cannot take 10 bytes");
  Bytes cut(file.begin(), file.begin() + 100);
  EXPECT_EQ(ReplaceZ80Page(cut, 0, page).error().message, "Z80 v1 memory is incomplete");
}

// libspectrum (through snapconv) reads each rewritten file to the same pages:
// written out uncompressed, they are the pages we put in.
TEST(ReplaceZ80Page, SnapconvReadsTheRewrittenFiles) {
  // The test skips when snapconv is not on the PATH.
  if (std::system("command -v snapconv >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "snapconv (fuse-emulator-utils) is not installed";
  }
  fixtures::TempDir dir;
  std::vector<fixtures::Z80PageSpec> banks;
  // Banks for a full 128K file: pages 3 to 10.
  for (std::uint8_t p = 3; p <= 10; ++p) banks.push_back({p, Z80PagePattern(p)});
  Bytes ram;
  for (std::uint8_t p : {8, 4, 5}) {
    const Bytes page = Z80PagePattern(p);
    ram.insert(ram.end(), page.begin(), page.end());
  }
  struct Case {
    const char* name;
    Bytes file;
    std::size_t index;
  };
  const Case cases[] = {
      {"v3_128k", fixtures::Z80V23({.version = 3, .mode = 4, .port7FFD = 0x10}, banks), 2},
      {"v2_48k", fixtures::Z80V23({.version = 2, .mode = 0}, {{8, Z80PagePattern(8)}, {4, Z80PagePattern(4)}, {5, Z80PagePattern(5)}}), 1},
      {"v1", fixtures::Z80V1(ram, true), 2},
  };
  for (const Case& c : cases) {
    for (const Bytes& page : HardPages()) {
      auto edited = ReplaceZ80Page(c.file, c.index, page);
      ASSERT_TRUE(edited) << c.name;
      const auto ours = ParseZ80(*edited);
      ASSERT_TRUE(ours);
      const std::string in = dir.Write(std::string(c.name) + ".z80", *edited), out = dir / "plain.z80";
      // snapconv rewrites the file, and the checks below expect it to store each page
      // uncompressed.
      ASSERT_EQ(std::system(("snapconv -n " + in + " " + out + " >/dev/null 2>&1").c_str()), 0) << c.name;
      const auto theirs = ParseZ80(fixtures::ReadFileBytes(out));
      ASSERT_TRUE(theirs) << c.name;
      // Every page we parse must appear in snapconv's output with the same page number, stored
      // plain, with equal bytes.
      for (const Z80Block& b : ours->Blocks) {
        const auto it = std::find_if(theirs->Blocks.begin(), theirs->Blocks.end(),
                                     [&](const Z80Block& t) { return t.PageNumber == b.PageNumber; });
        ASSERT_NE(it, theirs->Blocks.end()) << c.name << " page " << int(b.PageNumber);
        EXPECT_FALSE(it->IsCompressed);
        EXPECT_EQ(it->Data, b.Data) << c.name << " page " << int(b.PageNumber);
      }
      EXPECT_EQ(ours->Blocks[c.index].Data, page) << c.name;
    }
  }
}

}  // namespace
}  // namespace tolvane
