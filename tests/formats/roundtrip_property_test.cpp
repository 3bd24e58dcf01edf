// Round-trip properties on random well-formed inputs (fixed seeds, so every run
// checks the same cases): parse(build(list)) gives the list back for TRD, SCL and
// TAP, and build(parse(x)) reproduces well-formed SCL, TAP and compacted TRD bytes
// made by the independent fixture builders.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"

namespace tolvane {
namespace {

class Rng {
 public:
  explicit Rng(std::uint32_t seed) : gen_(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Int(0, 255)); }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Int(0, 65535)); }
  bool Chance(int percent) { return Int(0, 99) < percent; }
  Bytes Fill(std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = Byte();
    return b;
  }
  // Printable text without surrounding blanks, as titles and names are stored.
  std::string Text(int maxLen) {
    std::string s(static_cast<std::size_t>(Int(0, maxLen)), ' ');
    for (auto& c : s) c = static_cast<char>(Int(0x21, 0x7E));
    return s;
  }

 private:
  std::mt19937 gen_;
};

constexpr std::uint32_t kSeeds = 300;

// A TR-DOS file as a catalogue holds it: a name whose first byte is not the end
// marker (sometimes the deleted marker), any type letter and fields, whole sectors of
// data. A BASIC file sometimes carries the autostart marker after its program.
trdos::File RandomTRDOSFile(Rng& rng, int maxSectors) {
  trdos::File f;
  for (std::size_t i = 0; i < 8; ++i) f.FileName[i] = rng.Byte();
  if (f.FileName[0] == 0x00) f.FileName[0] = 'A';
  if (rng.Chance(10)) f.FileName[0] = 0x01;
  f.FileExt = rng.Chance(30) ? 'B' : rng.Byte();
  f.Start = rng.Word();
  f.Length = rng.Word();
  f.Data = rng.Fill(static_cast<std::size_t>(rng.Int(0, maxSectors)) * trdos::kSectorSize);
  if (f.FileExt == 'B' && rng.Chance(50)) {
    f.Length = static_cast<std::uint16_t>(rng.Int(0, 200));
    f.Start = static_cast<std::uint16_t>(f.Length + rng.Int(0, 40));
    const std::size_t at = trdos::ProgramExtent('B', f.Start, f.Length);
    if (f.Data.size() < at + 4) f.Data.resize((at + 4 + 255) / 256 * 256, 0);
    f.Data[at] = 0x80;
    f.Data[at + 1] = 0xAA;
    PutLE16(f.Data.data() + at + 2, static_cast<std::uint16_t>(rng.Int(0, 9999)));
  }
  // The autostart line is not stored in a catalogue: it is read from the data.
  f.AutostartLine = trdos::FindAutostartLine(f.Data, f.FileExt, f.Start, f.Length);
  return f;
}

void ExpectSameFiles(const std::vector<trdos::File>& got, const std::vector<trdos::File>& want,
                     std::uint32_t seed) {
  ASSERT_EQ(got.size(), want.size()) << "seed " << seed;
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", file " << i);
    EXPECT_EQ(got[i].FileName, want[i].FileName);
    EXPECT_EQ(got[i].FileExt, want[i].FileExt);
    EXPECT_EQ(got[i].Start, want[i].Start);
    EXPECT_EQ(got[i].Length, want[i].Length);
    EXPECT_EQ(got[i].AutostartLine, want[i].AutostartLine);
    EXPECT_EQ(got[i].Data, want[i].Data);
  }
}

TEST(RoundTripProperty, TRDParseOfBuildGivesTheList) {
  const TRDDiskType types[] = {kTRD80x2, kTRD40x2, kTRD80x1, kTRD40x1};
  for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
    Rng rng(seed);
    TRDMetadata meta;
    meta.DiskType = types[rng.Int(0, 3)];
    meta.Title = rng.Text(8);
    meta.Password = rng.Text(9);
    // Up to 128 files, within the disk's free sectors.
    int free = TRDLogicalTracks(meta.DiskType) * 16 - 16;
    std::vector<trdos::File> files;
    const int count = rng.Chance(5) ? kTRDMaxFiles : rng.Int(0, 40);
    for (int i = 0; i < count; ++i) {
      trdos::File f = RandomTRDOSFile(rng, std::min(free / std::max(1, count - i), 24));
      free -= trdos::SectorCount(f.Data.size());
      files.push_back(std::move(f));
    }

    auto image = BuildTRD(files, meta);
    ASSERT_TRUE(image) << "seed " << seed << ": " << image.error().message;
    auto parsed = ParseTRD(*image);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.error().message;
    ExpectSameFiles(parsed->Files, files, seed);
    EXPECT_EQ(parsed->Meta.Title, meta.Title) << "seed " << seed;
    EXPECT_EQ(parsed->Meta.Password, meta.Password) << "seed " << seed;
    EXPECT_EQ(parsed->Meta.DiskType, meta.DiskType) << "seed " << seed;
    EXPECT_EQ(parsed->Meta.NumFiles, count) << "seed " << seed;
    EXPECT_EQ(parsed->Meta.FreeSectors, free) << "seed " << seed;
    const auto deleted =
        std::count_if(files.begin(), files.end(), [](const auto& f) { return f.FileName[0] == 1; });
    EXPECT_EQ(parsed->Meta.NumDeleted, deleted) << "seed " << seed;
  }
}

TEST(RoundTripProperty, SCLParseOfBuildGivesTheListAndBuildIsStable) {
  for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
    Rng rng(seed);
    std::vector<trdos::File> files;
    const int count = rng.Chance(3) ? kSCLMaxFiles : rng.Int(0, 30);
    for (int i = 0; i < count; ++i) {
      trdos::File f = RandomTRDOSFile(rng, count > 30 ? 1 : 12);
      if (rng.Chance(5)) f.FileName[0] = 0x00;  // an SCL catalogue has no end marker
      files.push_back(std::move(f));
    }
    auto archive = BuildSCL(files);
    ASSERT_TRUE(archive) << "seed " << seed << ": " << archive.error().message;
    ASSERT_TRUE(ValidateSCL(*archive)) << "seed " << seed;
    auto parsed = ParseSCL(*archive);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.error().message;
    ExpectSameFiles(*parsed, files, seed);
    auto again = BuildSCL(*parsed);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *archive) << "seed " << seed;
  }
}

// The same random files as fixture layouts, for the hand-written builders.
std::vector<fixtures::TRDOSFileSpec> RandomSpecs(Rng& rng, int count, int maxSectors) {
  std::vector<fixtures::TRDOSFileSpec> layouts;
  for (int i = 0; i < count; ++i) {
    const trdos::File f = RandomTRDOSFile(rng, maxSectors);
    layouts.push_back(fixtures::FileSpec(std::string(f.FileName.begin(), f.FileName.begin() + 8), f.FileExt,
                                       f.Start, f.Length, f.Data));
  }
  return layouts;
}

TEST(RoundTripProperty, SCLBuildOfParseReproducesWellFormedArchives) {
  for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
    Rng rng(seed);
    const Bytes archive = fixtures::MakeSCL(RandomSpecs(rng, rng.Int(0, 20), 10));
    auto parsed = ParseSCL(archive);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.error().message;
    auto built = BuildSCL(*parsed);
    ASSERT_TRUE(built);
    EXPECT_EQ(*built, archive) << "seed " << seed;
  }
}

// An image laid out the way TR-DOS leaves it after compaction (files back to back from
// track 1, counters true, title without leading blanks) comes back byte for byte.
TEST(RoundTripProperty, TRDBuildOfParseReproducesCompactedImages) {
  const std::uint8_t types[] = {0x16, 0x17, 0x18, 0x19};
  for (std::uint32_t seed = 0; seed < kSeeds / 3; ++seed) {
    Rng rng(seed);
    const auto disk = fixtures::DiskSpec(types[rng.Int(0, 3)], rng.Text(8), rng.Text(9));
    const Bytes image = fixtures::MakeTRD(RandomSpecs(rng, rng.Int(0, 30), 8), disk);
    auto parsed = ParseTRD(image);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.error().message;
    auto built = BuildTRD(parsed->Files, parsed->Meta);
    ASSERT_TRUE(built) << "seed " << seed << ": " << built.error().message;
    EXPECT_TRUE(*built == image) << "seed " << seed;
  }
}

// A random tape list in the form a parse produces: header files with or without data,
// blocks without header with any flag. Excluded are the lists that do not survive as
// tape bytes because a parse reads them differently: a block without header that looks
// exactly like a header, a header without data followed by a 0xFF block (the parse
// pairs them). Headers of type 255 are in: having a header is not a type byte.
std::vector<TAPEntry> RandomTape(Rng& rng) {
  std::vector<TAPEntry> list;
  const int count = rng.Int(0, 25);
  for (int i = 0; i < count; ++i) {
    TAPEntry e;
    if (rng.Chance(40)) {
      e.FileType = kTapeHeaderless;
      constexpr char kRaw[] = "Raw Data  ";
      std::copy_n(kRaw, 10, e.FileName.begin());
      e.Flag = rng.Chance(70) ? 0xFF : rng.Byte();
      e.Data = rng.Fill(static_cast<std::size_t>(rng.Int(0, 300)));
      if (e.Flag == 0x00 && e.Data->size() == 17) e.Data->push_back(0);
      const bool afterLoneHeader = !list.empty() && !list.back().IsHeaderless() && !list.back().Data;
      if (afterLoneHeader && e.Flag == 0xFF) e.Flag = 0xFE;
    } else {
      e.HasHeader = true;
      e.FileType = static_cast<std::uint8_t>(rng.Chance(80) ? rng.Int(0, 3) : rng.Int(4, 255));
      for (auto& b : e.FileName) b = rng.Byte();
      e.Length = rng.Word();
      e.Start = rng.Word();
      e.AutostartLine = e.FileType == kTapeProgram ? rng.Word() : kNoAutostart;
      if (e.FileType > kTapeBytes) e.Param2 = rng.Word();
      if (rng.Chance(85)) e.Data = rng.Fill(static_cast<std::size_t>(rng.Int(0, 400)));
    }
    list.push_back(std::move(e));
  }
  return list;
}

// Random renames, item writes, imports and deletes made in place give, byte for byte,
// the image BuildTRD lays out for the changed list, except for the system track's
// sectors 9-15 and uncatalogued sectors at the end of the disk, which keep their bytes.
TEST(RoundTripProperty, TRDChangesInPlaceMatchTheRebuildAndKeepForeignSectors) {
  constexpr std::size_t kHidden = 2550;  // far past any first free position reached here
  for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    Rng rng(seed);
    std::vector<trdos::File> files;
    for (int i = rng.Int(0, 6); i > 0; --i) files.push_back(RandomTRDOSFile(rng, 6));
    TRDMetadata meta;
    meta.Title = rng.Text(8);
    auto built = BuildTRD(files, meta);
    ASSERT_TRUE(built);
    Bytes image = *built;
    const Bytes foreign = rng.Fill(7 * 256 + 10 * 256);
    std::copy_n(foreign.begin(), 7 * 256, image.begin() + 9 * 256);
    std::copy_n(foreign.begin() + 7 * 256, 10 * 256, image.begin() + kHidden * 256);

    for (int step = 0; step < 12; ++step) {
      const int op = rng.Int(0, 3);
      const std::size_t n = files.size();
      if (op == 0 && n < 40) {
        trdos::File f = RandomTRDOSFile(rng, 6);
        ASSERT_TRUE(TRDAddFile(image, f));
        files.push_back(std::move(f));
      } else if (op == 1 && n > 0) {
        std::vector<std::size_t> drop;
        for (int k = rng.Int(1, 3); k > 0; --k) drop.push_back(static_cast<std::size_t>(rng.Int(0, static_cast<int>(n) - 1)));
        ASSERT_TRUE(TRDRemoveFiles(image, drop));
        std::sort(drop.begin(), drop.end());
        drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
        for (auto it = drop.rbegin(); it != drop.rend(); ++it) files.erase(files.begin() + static_cast<std::ptrdiff_t>(*it));
      } else if (op == 2 && n > 0) {
        const auto i = static_cast<std::size_t>(rng.Int(0, static_cast<int>(n) - 1));
        std::array<std::uint8_t, 8> name{};
        for (auto& b : name) b = rng.Byte();
        if (name[0] == 0x00) name[0] = 'Z';
        const std::uint8_t ext = rng.Byte();
        ASSERT_TRUE(TRDRenameFile(image, i, name, ext));
        std::copy(name.begin(), name.end(), files[i].FileName.begin());
        files[i].FileExt = ext;
      } else if (op == 3 && n > 0) {
        const auto i = static_cast<std::size_t>(rng.Int(0, static_cast<int>(n) - 1));
        files[i].Data = rng.Fill(files[i].Data.size());
        ASSERT_TRUE(TRDWriteFileData(image, i, files[i].Data));
      }
      auto expected = BuildTRD(files, meta);
      ASSERT_TRUE(expected);
      ASSERT_EQ(image.size(), expected->size());
      // The rebuild with the foreign sectors put back is what the image must be.
      Bytes want = *expected;
      std::copy_n(foreign.begin(), 7 * 256, want.begin() + 9 * 256);
      std::copy_n(foreign.begin() + 7 * 256, 10 * 256, want.begin() + kHidden * 256);
      const auto diff = std::mismatch(image.begin(), image.end(), want.begin());
      ASSERT_TRUE(diff.first == image.end())
          << "step " << step << " (op " << op << "), offset " << (diff.first - image.begin());
    }
  }
}

TEST(RoundTripProperty, TAPParseOfBuildGivesTheList) {
  for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
    Rng rng(seed);
    const std::vector<TAPEntry> list = RandomTape(rng);
    auto tape = BuildTAP(list);
    ASSERT_TRUE(tape) << "seed " << seed << ": " << tape.error().message;
    auto parsed = ParseTAP(*tape);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.error().message;
    ASSERT_EQ(parsed->size(), list.size()) << "seed " << seed;
    for (std::size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", item " << i);
      const TAPEntry& got = (*parsed)[i];
      const TAPEntry& want = list[i];
      EXPECT_EQ(got.FileType, want.FileType);
      EXPECT_EQ(got.HasHeader, want.HasHeader);
      EXPECT_EQ(got.Param2, want.Param2);
      EXPECT_EQ(got.FileName, want.FileName);
      EXPECT_EQ(got.Start, want.Start);
      EXPECT_EQ(got.Length, want.Length);
      EXPECT_EQ(got.AutostartLine, want.AutostartLine);
      EXPECT_EQ(got.Data, want.Data);
      if (want.IsHeaderless()) {
        EXPECT_EQ(got.Flag, want.Flag);
      }
    }
    auto again = BuildTAP(*parsed);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *tape) << "seed " << seed;
  }
}

// Well-formed tapes written by the fixture builders: every header followed by its 0xFF
// data block, parameter 2 of non-Program headers 32768, correct checksums.
TEST(RoundTripProperty, TAPBuildOfParseReproducesWellFormedTapes) {
  for (std::uint32_t seed = 0; seed < kSeeds; ++seed) {
    Rng rng(seed);
    Bytes tape;
    const int count = rng.Int(0, 20);
    for (int i = 0; i < count; ++i) {
      Bytes part;
      const std::string name = rng.Text(10);
      const Bytes data = rng.Fill(static_cast<std::size_t>(rng.Int(0, 500)));
      switch (rng.Int(0, 3)) {
        case 0:
          part = fixtures::TapHeaderFile(0, name, rng.Word(), rng.Word(), data);
          break;
        case 1:
          part = fixtures::TapHeaderFile(static_cast<std::uint8_t>(rng.Int(1, 3)), name, rng.Word(), 32768,
                                         data);
          break;
        case 2:
          // The header's length field need not match the data.
          part = fixtures::Concat({fixtures::TapHeaderBlock(3, name, rng.Word(), rng.Word(), 32768),
                                   fixtures::TapBlock(0xFF, data)});
          break;
        default:
          part = fixtures::TapBlock(0xFF, data);
          break;
      }
      tape.insert(tape.end(), part.begin(), part.end());
    }
    auto parsed = ParseTAP(tape);
    ASSERT_TRUE(parsed) << "seed " << seed << ": " << parsed.error().message;
    auto built = BuildTAP(*parsed);
    ASSERT_TRUE(built);
    EXPECT_TRUE(*built == tape) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tolvane
