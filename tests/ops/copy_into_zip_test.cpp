// Image files copied into a ZIP archive arrive as they do in a host folder: the same
// names, the same bytes, the same Hobeta or raw form; files keep their own time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "containers/zip_test_support.hpp"
#include "dsk/datasource_dsk.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"
#include "ops/copy_run.hpp"
#include "ops/image_to_host.hpp"
#include "snapshot/datasource_sna.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using fixtures::MemSource;
using fixtures::TempDir;
using ziptest::EntryData;
using ziptest::EntryNames;

class QuietSink : public ProgressSink {
 public:
  void started(std::size_t, std::uint64_t) override {}
  void item(const std::string&, std::uint64_t) override {}
  void advanced(std::size_t, std::uint64_t) override {}
  bool cancelled() override { return false; }
};

std::vector<ItemPtr> allItems(DataSource& src) {
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  std::vector<std::string> ids;
  if (rows) {
    for (const auto& r : *rows) ids.push_back(r.ID);
  }
  auto items = src.GetItems(ids);
  EXPECT_TRUE(items);
  return items ? *items : std::vector<ItemPtr>{};
}

CopyOutcome copyAll(const SourcePtr& src, const SourcePtr& dst, const std::vector<ItemPtr>& items, bool hobeta) {
  auto plan = PlanCopy(src, dst, items, false, hobeta);
  EXPECT_TRUE(plan) << plan.error().message;
  if (!plan) return {};
  QuietSink sink;
  return RunCopy(*plan, sink);
}


// A host folder and an empty archive beside it, both as copy destinations.
struct Destinations {
  TempDir t;
  std::shared_ptr<FsDataSource> host;
  SourcePtr folder;
  SourcePtr zip;
  Destinations() {
    host = NewFsDataSource(t.Path(), nullptr, nullptr);
    folder = NewFsDataSource(t.MkDir("out"), nullptr, nullptr);
    t.Write("z.zip", Bytes{0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    zip = NewZIPDataSource(t / "z.zip", "", host, nullptr);
  }
  std::string archive() const { return t / "z.zip"; }
  // What the host folder holds, by name.
  std::map<std::string, Bytes> folderFiles() const {
    std::map<std::string, Bytes> out;
    for (const auto& n : ziptest::DirNames(t / "out")) out[n] = fixtures::ReadFileBytes(t / ("out/" + n));
    return out;
  }
  std::map<std::string, Bytes> zipFiles() const {
    std::map<std::string, Bytes> out;
    for (const auto& n : EntryNames(archive())) out[n] = EntryData(archive(), n).value_or(Bytes{});
    return out;
  }
};

const Bytes kProgram = fixtures::BasicBody(fixtures::Counting(60, 1), Bytes(20, 0xA5), std::nullopt);

// A tape of a BASIC program (80 bytes), a CODE file and a headerless block, as TAP and TZX.
Bytes tapeBlocks(bool tzx) {
  const Bytes blocks[] = {
      fixtures::TapeData(0x00, fixtures::TapeHeader(0, "demo", 80, 10, 60)),
      fixtures::TapeData(0xFF, kProgram),
      fixtures::TapeData(0x00, fixtures::TapeHeader(3, "code", 5, 32768, 32768)),
      fixtures::TapeData(0xFF, Bytes{1, 2, 3, 4, 5}),
      fixtures::TapeData(0xFF, Bytes{7, 7, 7}),
  };
  if (tzx) {
    return fixtures::TzxFile(1, 20, {fixtures::TzxStandardData(1000, blocks[0]), fixtures::TzxStandardData(1000, blocks[1]),
                                     fixtures::TzxStandardData(1000, blocks[2]), fixtures::TzxStandardData(1000, blocks[3]),
                                     fixtures::TzxStandardData(1000, blocks[4])});
  }
  Bytes tap;
  for (const auto& b : blocks) {
    const Bytes framed = fixtures::TapBlock(b[0], ByteSpan(b).subspan(1, b.size() - 2));
    tap.insert(tap.end(), framed.begin(), framed.end());
  }
  return tap;
}

// A BASIC file of 333 bytes in two sectors, with its autostart trailer, and a CODE file.
std::vector<fixtures::TRDOSFileSpec> trdosFiles() {
  Bytes basic = fixtures::BasicBody(fixtures::Counting(300, 3), Bytes(29, 0x41), 10);
  return {fixtures::FileSpec("base", 'C', 32768, static_cast<std::uint16_t>(basic.size()), basic),
          fixtures::FileSpec("prog", 'B', 329, 300, basic), fixtures::CodeFile("screen", 3)};
}

struct ImageCase {
  std::string what;
  std::string path;
  Bytes image;
  std::function<SourcePtr(const std::string&, SourcePtr)> open;
  std::vector<bool> forms;  ///< the export forms to try: Hobeta, raw
};

// Every kind of image copied whole to a host folder and into a ZIP archive gives the
// same files, in every export form the copy offers.
TEST(CopyIntoZip, ImageFilesArriveAsTheyDoInAHostFolder) {
  fixtures::CPMDiskWriter disk{fixtures::CPMDiskSpec{}};
  disk.AddFile({.name = "PROG", .ext = "BAS", .data = fixtures::Plus3DOSFile(0, kProgram, 10, 60)});
  disk.AddFile({.name = "PLAIN", .ext = "TXT", .data = Bytes(300, 0x3C)});
  const std::vector<ImageCase> cases = {
      {"TZX", "/mem/t.tzx", tapeBlocks(true), [](auto p, auto parent) { return SourcePtr(NewTZXDataSource(p, parent)); }, {false}},
      {"TAP", "/mem/t.tap", tapeBlocks(false), [](auto p, auto parent) { return SourcePtr(NewTAPDataSource(p, parent)); }, {false}},
      {"TRD", "/mem/d.trd", fixtures::MakeTRD(trdosFiles()),
       [](auto p, auto parent) { return SourcePtr(NewTRDDataSource(p, parent)); }, {true, false}},
      {"SCL", "/mem/d.scl", fixtures::MakeSCL(trdosFiles()),
       [](auto p, auto parent) { return SourcePtr(NewSCLDataSource(p, parent)); }, {true, false}},
      {"DSK", "/mem/d.dsk", disk.Image(), [](auto p, auto parent) { return SourcePtr(NewDSKDataSource(p, parent)); },
       {true, false}},
      {"SNA", "/mem/s.sna", fixtures::SNA48(), [](auto p, auto parent) { return SourcePtr(NewSNADataSource(p, parent)); },
       {false}},
  };
  for (const auto& c : cases) {
    for (bool hobeta : c.forms) {
      SCOPED_TRACE(c.what + (hobeta ? " as Hobeta" : " raw"));
      auto parent = std::make_shared<MemSource>();
      parent->Files[c.path] = c.image;
      SourcePtr src = c.open(c.path, parent);
      const auto items = allItems(*src);
      ASSERT_FALSE(items.empty());
      Destinations d;
      const CopyOutcome toFolder = copyAll(src, d.folder, items, hobeta);
      const CopyOutcome toZip = copyAll(src, d.zip, items, hobeta);
      EXPECT_EQ(toZip.errors, toFolder.errors);
      EXPECT_EQ(toZip.done, toFolder.done);
      const auto inFolder = d.folderFiles();
      ASSERT_FALSE(inFolder.empty());
      EXPECT_EQ(d.zipFiles(), inFolder);
      ziptest::ExpectUnzipTestPasses(d.archive());
    }
  }
}

// The figures the user sees: a tape program is its 80 bytes, a TR-DOS file its own
// 333 bytes (not its two sectors) raw, or a Hobeta file of its sectors.
TEST(CopyIntoZip, TapeAndTRDOSFilesKeepTheirOwnLength) {
  {
    auto parent = std::make_shared<MemSource>();
    parent->Files["/mem/t.tzx"] = tapeBlocks(true);
    SourcePtr tzx = NewTZXDataSource("/mem/t.tzx", parent);
    const auto items = allItems(*tzx);
    ASSERT_EQ(items.size(), 5u);
    // The header row alone, then every row: the program arrives with its data either way.
    for (const auto& chosen : {std::vector<ItemPtr>{items[0]}, items}) {
      Destinations d;
      const CopyOutcome out = copyAll(tzx, d.zip, chosen, false);
      EXPECT_TRUE(out.errors.empty()) << out.errors.front();
      const std::string program = items[0]->String();
      EXPECT_EQ(EntryData(d.archive(), program), kProgram) << program;
      EXPECT_EQ(EntryNames(d.archive()).size(), chosen.size() == 1 ? 1u : 3u);
    }
  }
  for (bool hobeta : {false, true}) {
    auto parent = std::make_shared<MemSource>();
    parent->Files["/mem/d.trd"] = fixtures::MakeTRD(trdosFiles());
    SourcePtr trd = NewTRDDataSource("/mem/d.trd", parent);
    const auto items = allItems(*trd);
    ASSERT_EQ(items.size(), 3u);
    Destinations d;
    const CopyOutcome out = copyAll(trd, d.zip, {items[0]}, hobeta);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    const std::string name = hobeta ? "base.$C" : "base.C";
    EXPECT_EQ(EntryNames(d.archive()), std::vector<std::string>{name});
    EXPECT_EQ(EntryData(d.archive(), name).value_or(Bytes{}).size(), hobeta ? 17u + 512u : 333u);
  }
}

TEST(CopyIntoZip, TheExportChoiceIsOfferedForAnArchiveAsForAFolder) {
  for (const char* img : {"scl", "trd", "tap", "tzx", "dsk"}) {
    EXPECT_EQ(RouteFor(img, "zip"), RouteFor(img, "filesystem")) << img;
  }
  EXPECT_EQ(RouteFor("trd", "zip"), RouteKind::ImageToHost);
}

// Host files and archive entries copied into an archive keep their modification time.
TEST(CopyIntoZip, FilesKeepTheirOwnTime) {
  Destinations d;
  const std::string file = d.t.Write("in/old.bin", fixtures::Counting(100, 1));
  const std::time_t when = 1000000000;  // 2001-09-09
  const struct utimbuf times {when, when};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  auto in = NewFsDataSource(d.t / "in", nullptr, nullptr);
  CopyOutcome out = copyAll(in, d.zip, allItems(*in), false);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  auto entries = ziptest::RawEntries(d.archive());
  ASSERT_EQ(entries.size(), 1u);
  // DOS times count in two-second steps.
  EXPECT_LE(std::abs(entries[0].mtime - when), 2);

  // From one archive into another, the entry's own time goes along.
  TempDir other;
  ziptest::BuildZip(other / "o.zip", {{"kept.bin", Bytes(10, 1)}});
  auto from = NewZIPDataSource(other / "o.zip", "", NewFsDataSource(other.Path(), nullptr, nullptr), nullptr);
  out = copyAll(from, d.zip, allItems(*from), false);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  bool found = false;
  for (const auto& r : ziptest::RawEntries(d.archive())) {
    if (r.name != "kept.bin") continue;
    found = true;
    EXPECT_LE(std::abs(r.mtime - 1600000000), 2);  // BuildZip's time
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tolvane
