// Host files through a TR-DOS image and back: the catalogue holds each file's own length
// and meaning, and an export gives back the bytes that went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/trd.hpp"
#include "fs/datasource_fs.hpp"
#include "ops/copy_run.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

using fixtures::MemSource;

CopyOutcome copyAll(const SourcePtr& from, const SourcePtr& to, const std::vector<ItemPtr>& items, bool hobeta) {
  auto plan = PlanCopy(from, to, items, false, hobeta);
  EXPECT_TRUE(plan) << plan.error().message;
  if (!plan) return {};
  QuietProgress sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(out.done, items.size());
  return out;
}

// The items as a panel hands them out: after a listing.
std::vector<ItemPtr> itemsOf(DataSource& src, const std::vector<std::string>& ids) {
  EXPECT_TRUE(src.GetDisplayRows());
  auto items = src.GetItems(ids);
  EXPECT_TRUE(items) << items.error().message;
  if (!items) return {};
  EXPECT_EQ(items->size(), ids.size());
  return *items;
}

std::vector<ItemPtr> allItems(DataSource& src) {
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  std::vector<std::string> ids;
  if (rows) {
    for (const auto& r : *rows) ids.push_back(r.ID);
  }
  auto items = src.GetItems(ids);
  EXPECT_TRUE(items) << items.error().message;
  return items ? *items : std::vector<ItemPtr>{};
}

// One catalogue entry as the image holds it, read back with the format's own parser.
struct Entry {
  std::string name;
  std::uint8_t type;
  std::uint16_t start, length, line;
  int sectors;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.name << " " << e.type << " " << e.start << " " << e.length << " " << e.line << " " << e.sectors;
}

std::vector<Entry> catalogue(const std::vector<trdos::File>& files) {
  std::vector<Entry> out;
  for (const auto& f : files) {
    const std::uint16_t line = trdos::FindAutostartLine(f.Data, f.FileExt, f.Start, f.Length);
    out.push_back({trdos::DisplayName(f), f.FileExt, f.Start, f.Length, line, trdos::SectorCount(f.Data.size())});
  }
  return out;
}

struct HostCase {
  std::string file;
  Bytes content;
  Entry entry;
  std::string exported;  // the raw export's name
  std::uint16_t startAgain = 0;  // the start field once the raw export is copied in again
};

constexpr std::uint16_t kNone = trdos::kNoAutostart;

std::vector<HostCase> hostCases() {
  return {
      {"data.bin", fixtures::Counting(300, 1), {"data.C", 'C', 0, 300, kNone, 2}, "data.C", 0},
      {"title.scr", fixtures::Counting(6912, 5), {"title.C", 'C', 16384, 6912, kNone, 27}, "title.C", 0},
      {"prog.bas",
       fixtures::BasicBody(fixtures::Counting(90, 1), Bytes(20, 7), std::nullopt),
       {"prog.B", 'B', 110, 110, kNone, 1},
       "prog.B",
       110},
      {"arrays.D", fixtures::Counting(40, 2), {"arrays.D", 'D', 0, 40, kNone, 1}, "arrays.D", 0},
  };
}

template <class Source>
struct Image {
  std::shared_ptr<MemSource> parent = std::make_shared<MemSource>();
  std::shared_ptr<Source> src;
  Image(const std::string& path, Bytes bytes, std::shared_ptr<Source> (*open)(const std::string&, SourcePtr)) {
    parent->Files[path] = std::move(bytes);
    src = open(path, parent);
  }
  const Bytes& file() const { return parent->Files.begin()->second; }
};

std::vector<trdos::File> filesOfTRD(const Bytes& image) {
  auto parsed = ParseTRD(image);
  EXPECT_TRUE(parsed) << parsed.error().message;
  return parsed ? parsed->Files : std::vector<trdos::File>{};
}

std::vector<trdos::File> filesOfSCL(const Bytes& archive) {
  auto parsed = ParseSCL(archive);
  EXPECT_TRUE(parsed) << parsed.error().message;
  return parsed ? *parsed : std::vector<trdos::File>{};
}

// Host → TRD and SCL: the catalogue holds each file's real length, its type from the
// extension and a program's autostart line; a raw export gives back the host file
// byte for byte, and copied in again it makes the same entry.
TEST(HostFilesInTRDOS, KeepTheirLengthAndTypeAndComeBackByteIdentical) {
  fixtures::TempDir dir;
  const std::string in = dir.MkDir("in");
  const std::string out = dir.MkDir("out");
  std::vector<std::string> ids;
  std::vector<Entry> expected;
  for (const auto& c : hostCases()) {
    ids.push_back(dir.Write("in/" + c.file, c.content));
    expected.push_back(c.entry);
  }
  auto host = NewFsDataSource(in, nullptr, nullptr);
  auto back = NewFsDataSource(out, nullptr, nullptr);

  Image<TRDDataSource> trd("/mem/d.trd", fixtures::MakeTRD({}), NewTRDDataSource);
  copyAll(host, trd.src, itemsOf(*host, ids), false);
  EXPECT_EQ(catalogue(filesOfTRD(trd.file())), expected);

  Image<SCLDataSource> scl("/mem/a.scl", fixtures::MakeSCL({}), NewSCLDataSource);
  copyAll(host, scl.src, itemsOf(*host, ids), false);
  EXPECT_EQ(catalogue(filesOfSCL(scl.file())), expected);

  copyAll(trd.src, back, allItems(*trd.src), false);
  for (const auto& c : hostCases()) {
    EXPECT_EQ(fixtures::ReadFileBytes(out + "/" + c.exported), c.content) << c.file;
  }

  // The exported files, copied into an image again, make the same entries; only a
  // screen's load address, which a raw host file does not hold, is gone.
  std::vector<std::string> exported;
  std::vector<Entry> again;
  for (const auto& c : hostCases()) {
    exported.push_back(out + "/" + c.exported);
    again.push_back(c.entry);
    again.back().start = c.startAgain;
  }
  Image<SCLDataSource> scl2("/mem/b.scl", fixtures::MakeSCL({}), NewSCLDataSource);
  copyAll(back, scl2.src, itemsOf(*back, exported), false);
  EXPECT_EQ(catalogue(filesOfSCL(scl2.file())), again);
}

// A program with an autostart trailer keeps its line in the catalogue. Its raw form is the
// program alone (a raw host file has no place for the line); its Hobeta form keeps it all.
TEST(HostFilesInTRDOS, AProgramKeepsItsAutostartLine) {
  fixtures::TempDir dir;
  const std::string in = dir.MkDir("in");
  const Bytes program = fixtures::BasicBody(fixtures::Counting(90, 1), Bytes(20, 7), std::nullopt);
  const Bytes withLine = fixtures::BasicBody(fixtures::Counting(90, 1), Bytes(20, 7), 10);
  const std::string id = dir.Write("in/auto.bas", withLine);
  auto host = NewFsDataSource(in, nullptr, nullptr);

  Image<TRDDataSource> trd("/mem/d.trd", fixtures::MakeTRD({}), NewTRDDataSource);
  copyAll(host, trd.src, itemsOf(*host, {id}), false);
  const auto files = filesOfTRD(trd.file());
  EXPECT_EQ(catalogue(files), (std::vector<Entry>{{"auto.B", 'B', 110, 110, 10, 1}}));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::equal(withLine.begin(), withLine.end(), files[0].Data.begin()));

  const std::string raw = dir.MkDir("raw");
  copyAll(trd.src, NewFsDataSource(raw, nullptr, nullptr), allItems(*trd.src), false);
  EXPECT_EQ(fixtures::ReadFileBytes(raw + "/auto.B"), program);

  // Hobeta out and in again: the same entry, line included.
  const std::string hob = dir.MkDir("hobeta");
  copyAll(trd.src, NewFsDataSource(hob, nullptr, nullptr), allItems(*trd.src), true);
  auto hobetaDir = NewFsDataSource(hob, nullptr, nullptr);
  Image<SCLDataSource> scl("/mem/a.scl", fixtures::MakeSCL({}), NewSCLDataSource);
  copyAll(hobetaDir, scl.src, itemsOf(*hobetaDir, {hob + "/auto.$B"}), false);
  EXPECT_EQ(catalogue(filesOfSCL(scl.file())), catalogue(files));
  EXPECT_EQ(filesOfSCL(scl.file()).at(0).Data, files[0].Data);
}

// A Hobeta host file goes in as the file its header describes and comes out as the same
// Hobeta file, byte for byte.
TEST(HostFilesInTRDOS, AHobetaFileComesBackByteIdentical) {
  fixtures::TempDir dir;
  const std::string in = dir.MkDir("in");
  const std::string out = dir.MkDir("out");
  const Bytes hobeta = fixtures::MakeHobeta(fixtures::FileSpec(
      "GAME", 'B', 130, 100, fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(30, 7), 20)));
  const std::string id = dir.Write("in/GAME.$B", hobeta);
  auto host = NewFsDataSource(in, nullptr, nullptr);
  Image<TRDDataSource> trd("/mem/d.trd", fixtures::MakeTRD({}), NewTRDDataSource);
  copyAll(host, trd.src, itemsOf(*host, {id}), false);
  EXPECT_EQ(catalogue(filesOfTRD(trd.file())), (std::vector<Entry>{{"GAME.B", 'B', 130, 100, 20, 1}}));
  copyAll(trd.src, NewFsDataSource(out, nullptr, nullptr), allItems(*trd.src), true);
  EXPECT_EQ(fixtures::ReadFileBytes(out + "/GAME.$B"), hobeta);
}

}  // namespace
}  // namespace tolvane
