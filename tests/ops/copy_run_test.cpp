// The copy engine's rules, run against real sources with a sink that records what it is told.
#include "ops/copy_run.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "containers/zip_test_support.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "fs/datasource_fs.hpp"
#include "fs/file_item.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using fixtures::MemItem;
using fixtures::MemSource;

// Records every call; asks to stop once `stopAfter` items are done or `stopAtBytes`
// bytes have moved.
class RecordingSink : public ProgressSink {
 public:
  // Each sink call is stored as one formatted line, in call order, so tests can compare exact
  // sequences.
  std::vector<std::string> events;
  // Both limits default to the largest value, which keeps cancelled false unless a test lowers one
  // of them.
  std::size_t stopAfter = std::numeric_limits<std::size_t>::max();
  std::uint64_t stopAtBytes = std::numeric_limits<std::uint64_t>::max();

  void started(std::size_t items, std::uint64_t bytes) override {
    events.push_back(fmt::format("started {} {}", items, bytes));
  }
  void item(const std::string& name, std::uint64_t bytes) override {
    events.push_back(fmt::format("item {} {}", name, bytes));
  }
  void advanced(std::size_t items, std::uint64_t bytes) override {
    // done_ and bytes_ are cumulative totals from the engine, and cancelled reads them. A stop can
    // therefore only follow an advanced call.
    done_ = items;
    bytes_ = bytes;
    events.push_back(fmt::format("advanced {} {}", items, bytes));
  }
  // The >= comparison makes the stop take effect as soon as a count reaches its limit. With
  // stopAfter 2, it fires right after "advanced 2 ...".
  bool cancelled() override { return done_ >= stopAfter || bytes_ >= stopAtBytes; }

 private:
  std::size_t done_ = 0;
  std::uint64_t bytes_ = 0;
};

ItemPtr hostFile(const std::string& base, const std::string& ext, Bytes data) {
  ItemMetadata md;
  // The size comes from data, so the plan's byte totals match the bytes handed over. The item's
  // name is base plus ext, so hostFile("dir", "", {}) is named "dir".
  md.FS = FSMetadata{static_cast<std::int64_t>(data.size()), false, base, ext};
  return std::make_shared<MemItem>(base + ext, std::move(data), md);
}

std::vector<std::string> tapNames(const Bytes& tap) {
  std::vector<std::string> out;
  auto entries = ParseTAP(tap);
  EXPECT_TRUE(entries) << entries.error().message;
  if (!entries) return out;
  for (const auto& e : *entries) {
    std::string name(e.FileName.begin(), e.FileName.end());
    // Trailing spaces are cut from the stored name. For a name of spaces only, find_last_not_of
    // gives npos, and npos + 1 wraps to 0, giving "".
    out.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
  }
  return out;
}

std::vector<ItemPtr> allItems(DataSource& src) {
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  // The IDs follow the display row order, so the items come back in the order the panel lists
  // them.
  std::vector<std::string> ids;
  if (rows) {
    for (const auto& r : *rows) ids.push_back(r.ID);
  }
  auto items = src.GetItems(ids);
  EXPECT_TRUE(items);
  // On failure an empty list is returned, and the EXPECTs above have already recorded the error.
  return items ? *items : std::vector<ItemPtr>{};
}

TEST(CopyRoutes, TheTableNamesTheConvertingRoutesAndImportsTheRest) {
  // Each of these four formats has a converting route in both directions with the host.
  for (const char* img : {"scl", "trd", "tap", "tzx"}) {
    EXPECT_EQ(RouteFor("filesystem", img), RouteKind::HostToImage) << img;
    EXPECT_EQ(RouteFor(img, "filesystem"), RouteKind::ImageToHost) << img;
  }
  // dsk has a converting route only toward the host.
  EXPECT_EQ(RouteFor("dsk", "filesystem"), RouteKind::ImageToHost);
  for (const auto& [s, d] : std::vector<std::pair<PanelType, PanelType>>{{"filesystem", "filesystem"},
                                                                         {"sna", "filesystem"},
                                                                         {"zip", "filesystem"},
                                                                         {"filesystem", "zip"},
                                                                         {"trd", "scl"},
                                                                         {"tap", "trd"},
                                                                         {"dsk", "trd"},
                                                                         {"filesystem", "dsk"}}) {
    // Every pair not named in the table, including host to dsk and any image-to-image copy, falls
    // back to Import.
    EXPECT_EQ(RouteFor(s, d), RouteKind::Import) << s << " -> " << d;
  }
}

struct TapeInMemory {
  // The parent keeps the image bytes at a fixed path, so file() reads back whatever the tape
  // source last wrote there.
  std::shared_ptr<MemSource> parent = std::make_shared<MemSource>();
  std::shared_ptr<TAPDataSource> tap;
  explicit TapeInMemory(Bytes bytes = {}) {
    parent->Files["/mem/t.tap"] = std::move(bytes);
    tap = NewTAPDataSource("/mem/t.tap", parent);
  }
  Bytes file() const { return parent->Files.at("/mem/t.tap"); }
};

TEST(RunCopy, ItemsArriveInTheOrderGivenAndTheSinkHearsEachOne) {
  TapeInMemory t;
  auto host = std::make_shared<MemSource>();
  std::vector<ItemPtr> items;
  for (const char* n : {"echo", "delta", "charlie", "bravo", "alpha"})
    items.push_back(hostFile(n, ".bin", Bytes(10, 1)));
  auto plan = PlanCopy(host, t.tap, items, false, false);
  ASSERT_TRUE(plan) << plan.error().message;
  RecordingSink sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_FALSE(out.stopped);
  EXPECT_EQ(out.done, 5u);
  // The tape lists the files in the order the items were given, not sorted by name.
  EXPECT_EQ(tapNames(t.file()), (std::vector<std::string>{"echo", "delta", "charlie", "bravo", "alpha"}));
  // There are 11 events: one "started", then an "item" and an "advanced" for each of the five
  // files.
  ASSERT_EQ(sink.events.size(), 11u);
  // The totals are 5 items and 5 × 10 = 50 bytes. The "advanced" counts that follow are
  // cumulative, ending at "advanced 5 50".
  EXPECT_EQ(sink.events[0], "started 5 50");
  EXPECT_EQ(sink.events[1], "item echo.bin 10");
  EXPECT_EQ(sink.events[2], "advanced 1 10");
  EXPECT_EQ(sink.events[10], "advanced 5 50");
}

TEST(RunCopy, ACancelStopsBetweenItemsAndKeepsWhatArrived) {
  TapeInMemory t;
  auto host = std::make_shared<MemSource>();
  std::vector<ItemPtr> items;
  for (const char* n : {"one", "two", "three", "four"}) items.push_back(hostFile(n, ".bin", Bytes(4, 2)));
  auto plan = PlanCopy(host, t.tap, items, false, false);
  ASSERT_TRUE(plan);
  RecordingSink sink;
  // The sink reports cancelled once the second item is done, so three and four are never taken.
  sink.stopAfter = 2;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.done, 2u);
  // total still counts all four planned items, even though only two were copied.
  EXPECT_EQ(out.total, 4u);
  EXPECT_EQ(tapNames(t.file()), (std::vector<std::string>{"one", "two"}));
}

// A stop while a large host file is being written drops that file at once: nothing of
// it reaches the target (a file it would replace stays as it was), the files before it
// stay, the ones after it are not started.
TEST(RunCopy, AStopBetweenChunksOfAHostFileRemovesThePartialTarget) {
  fixtures::TempDir dir;
  const std::string from = dir.MkDir("from");
  const std::string to = dir.MkDir("to");
  dir.Write("from/a.txt", "small");
  // b.bin is 4 MiB, 4194304 bytes, large enough to be written in several chunks.
  dir.Write("from/b.bin", std::string(4u << 20, 'b'));
  dir.Write("from/c.txt", "never");
  // The existing b.bin must survive the stop, because its replacement is never completed.
  dir.Write("to/b.bin", "the old b");
  auto src = NewFsDataSource(from, nullptr, nullptr);
  auto dst = NewFsDataSource(to, nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());
  auto items = src->GetItems({from + "/a.txt", from + "/b.bin", from + "/c.txt"});
  ASSERT_TRUE(items);
  auto plan = PlanCopy(src, dst, *items, false, false);
  ASSERT_TRUE(plan) << plan.error().message;
  RecordingSink sink;
  // The limit counts cumulative bytes: 1048576, including a.txt's 5 bytes.
  sink.stopAtBytes = 1u << 20;  // a quarter of the way through b.bin
  CopyOutcome out = RunCopy(*plan, sink);

  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.done, 1u);
  EXPECT_EQ(out.total, 3u);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(fixtures::ReadFileBytes(to + "/a.txt"), ziptest::B("small"));
  EXPECT_EQ(fixtures::ReadFileBytes(to + "/b.bin"), ziptest::B("the old b"));
  std::vector<std::string> left;
  for (const auto& e : ListEntries(to)) left.push_back(e.Name);
  // The sort makes the comparison independent of the order the folder lists its entries.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "b.bin"}));  // no temporary file, no c.txt
  // The sink heard b.bin's bytes move chunk by chunk before the stop.
  EXPECT_NE(std::find(sink.events.begin(), sink.events.end(), "advanced 1 65541"), sink.events.end());
}

// A batch into an image stops before the next item is taken; the items taken by then
// are written with the one write, so the image holds exactly the items counted as done.
// Refused items after the stop are neither counted nor reported.
TEST(RunCopy, AStoppedBatchIntoAnImageHoldsExactlyTheItemsCountedDone) {
  auto parent = std::make_shared<MemSource>();
  parent->Files["/mem/d.scl"] = fixtures::MakeSCL({fixtures::CodeFile("OLD", 1)});
  auto scl = NewSCLDataSource("/mem/d.scl", parent);
  auto host = std::make_shared<MemSource>();
  std::vector<ItemPtr> items;
  // Each 300-byte host file becomes an SCL file placed after the existing OLD.
  for (const char* n : {"one", "two", "three", "four"}) items.push_back(hostFile(n, ".C", Bytes(300, 3)));
  items.push_back(hostFile("dir", "", {}));
  auto plan = PlanCopy(host, scl, items, false, false);
  ASSERT_TRUE(plan) << plan.error().message;
  // The last step is marked refused by hand after planning, so it sits after the stop point.
  plan->steps.back().refusal = "dir: refused";
  RecordingSink sink;
  sink.stopAfter = 2;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(out.stopped);
  EXPECT_EQ(out.done, 2u);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  auto files = ParseSCL(parent->Files.at("/mem/d.scl"));
  ASSERT_TRUE(files) << files.error().message;
  std::vector<std::string> names;
  // Only the first eight name bytes are compared, and they are padded with spaces, so "one" reads
  // as "one" followed by five spaces.
  for (const auto& f : *files) names.push_back(std::string(f.FileName.begin(), f.FileName.begin() + 8));
  EXPECT_EQ(names, (std::vector<std::string>{"OLD     ", "one     ", "two     "}));
}

Bytes tapeOf(const std::vector<std::string>& names) {
  Bytes out;
  // Every name becomes a header-plus-data file of eight bytes of 7 at 32768, so three names give a
  // tape of three files.
  for (const auto& n : names) {
    const Bytes file = fixtures::TapHeaderFile(3, n, 32768, 32768, Bytes(8, 7));
    out.insert(out.end(), file.begin(), file.end());
  }
  return out;
}

TEST(RunCopy, AMoveDeletesItsSourcesOnlyAfterTheDestinationTookThem) {
  TapeInMemory from(tapeOf({"A", "B", "C"}));
  const Bytes before = from.file();
  auto diskParent = std::make_shared<MemSource>();
  diskParent->Files["/mem/d.trd"] = fixtures::MakeTRD({});
  auto disk = NewTRDDataSource("/mem/d.trd", diskParent);

  // The destination cannot be written: every source stays.
  diskParent->FailWrites = true;
  auto failing = PlanCopy(from.tap, disk, allItems(*from.tap), true, false);
  ASSERT_TRUE(failing);
  RecordingSink sink;
  CopyOutcome out = RunCopy(*failing, sink);
  EXPECT_EQ(out.errors.size(), 3u);
  EXPECT_EQ(from.file(), before);
  // Writes counts the writes made through the parent. Zero means no deletion was attempted after
  // the failed destination.
  EXPECT_EQ(from.parent->Writes, 0);

  // Written: the sources leave the tape together, in one write of the tape.
  diskParent->FailWrites = false;
  // The plan is rebuilt from fresh items once writes are allowed again. The sink is reused, and
  // its events are not checked.
  auto moving = PlanCopy(from.tap, disk, allItems(*from.tap), true, false);
  ASSERT_TRUE(moving);
  out = RunCopy(*moving, sink);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  // A single write removes all three files from the tape together.
  EXPECT_EQ(from.parent->Writes, 1);
  EXPECT_TRUE(tapNames(from.file()).empty());
  auto files = allItems(*disk);
  ASSERT_EQ(files.size(), 3u);
  // The disk lists the moved files in their tape order, from A to C.
  EXPECT_EQ(files[0]->String().substr(0, 1), "A");
  EXPECT_EQ(files[2]->String().substr(0, 1), "C");
}

TEST(PlanCopy, AHeaderAndItsOwnDataBlockSelectedTogetherTravelOnce) {
  auto tzxParent = std::make_shared<MemSource>();
  const Bytes code = {1, 2, 3, 4};
  tzxParent->Files["/mem/g.tzx"] = fixtures::TzxFile(
      1, 20,
      {fixtures::TzxStandardData(1000,
                                 fixtures::TapeData(0x00, fixtures::TapeHeader(3, "CODE", 4, 32768, 32768))),
       fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, code)),
       fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, Bytes{9, 9}))});
  auto tzx = NewTZXDataSource("/mem/g.tzx", tzxParent);
  TapeInMemory t;
  // The rows are the header, its data block and a second data block. All three are selected
  // together.
  auto plan = PlanCopy(tzx, t.tap, allItems(*tzx), false, false);
  ASSERT_TRUE(plan) << plan.error().message;
  RecordingSink sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  auto entries = ParseTAP(t.file());
  ASSERT_TRUE(entries);
  // The header with its data, then the block that no header claims; no second copy of the code.
  ASSERT_EQ(entries->size(), 2u);
  ASSERT_TRUE((*entries)[0].Data);
  EXPECT_EQ(*(*entries)[0].Data, code);
  ASSERT_TRUE((*entries)[1].Data);
  EXPECT_EQ(*(*entries)[1].Data, (Bytes{9, 9}));
}

// Info, control and signal blocks of a TZX are no files: a copy of every row leaves them
// out and counts them, except into a TZX, which takes every block as it is. A TAP keeps
// the bytes of turbo and pure data blocks but not their timings, and says so.
TEST(PlanCopy, TZXBlocksThatHoldNoDataGoOnlyIntoATZX) {
  const Bytes blocks[] = {
      fixtures::TzxBlock(0x30, Bytes{4, 'D', 'e', 'm', 'o'}),
      fixtures::TzxStandardData(1000, fixtures::TapeData(0x00, fixtures::TapeHeader(3, "code", 4, 32768, 32768))),
      fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, Bytes{1, 2, 3, 4})),
      fixtures::TzxBlock(0x20, Bytes{0xE8, 0x03}),
      fixtures::TzxTurboData(0, fixtures::TapeData(0xFF, fixtures::Counting(9))),
      fixtures::TzxPureData(0, fixtures::TapeData(0x42, fixtures::Counting(80))),
      fixtures::TzxBlock(0x15, fixtures::Concat({Bytes{79, 0, 0, 0, 8, 4, 0, 0}, fixtures::Counting(4)})),
      fixtures::TzxBlock(0x5A, ToBytes("XTape!\x1A\x01\x14")),
  };
  const Bytes tape = fixtures::TzxFile(1, 20, {blocks[0], blocks[1], blocks[2], blocks[3], blocks[4], blocks[5], blocks[6],
                                     blocks[7]});
  // Four of the eight blocks hold no data. The header and its data make one file, and the turbo
  // and pure blocks make one each, giving 3 files outside a TZX.
  const std::string leftOut = "4 blocks that hold no data were left out";
  fixtures::TempDir dir;
  auto parent = std::make_shared<MemSource>();
  parent->Files["/mem/t.tap"] = {};
  parent->Files["/mem/o.tzx"] = fixtures::TzxFile(1, 20, {});
  parent->Files["/mem/d.trd"] = fixtures::MakeTRD({});
  parent->Files["/mem/d.scl"] = fixtures::MakeSCL({});
  struct Case {
    SourcePtr dst;
    std::size_t files;
    std::vector<std::string> losses;
  };
  // Only the TAP destination reports the timing loss, and only a TZX destination takes all 8 rows
  // with no loss.
  const Case cases[] = {
      {NewTAPDataSource("/mem/t.tap", parent), 3,
       {leftOut, "2 turbo or pure data blocks were written with standard timings"}},
      {NewTZXDataSource("/mem/o.tzx", parent), 8, {}},
      {NewTRDDataSource("/mem/d.trd", parent), 3, {leftOut}},
      {NewSCLDataSource("/mem/d.scl", parent), 3, {leftOut}},
      {NewFsDataSource(dir.Path(), nullptr, nullptr), 3, {leftOut}},
  };
  // Each case opens a fresh source from the same bytes, so no case sees another case's changes.
  for (const auto& c : cases) {
    const std::string what = c.dst->GetType();
    auto from = std::make_shared<MemSource>();
    from->Files["/mem/g.tzx"] = tape;
    auto tzx = NewTZXDataSource("/mem/g.tzx", from);
    auto plan = PlanCopy(tzx, c.dst, allItems(*tzx), false, false);
    ASSERT_TRUE(plan) << what << ": " << plan.error().message;
    RecordingSink sink;
    CopyOutcome out = RunCopy(*plan, sink);
    EXPECT_TRUE(out.errors.empty()) << what << ": " << out.errors.front();
    EXPECT_EQ(out.losses, c.losses) << what;
    // The host folder is counted by listing it directly. The images are counted by their item
    // rows.
    const std::size_t files =
        what == "filesystem" ? ListEntries(dir.Path()).size() : allItems(*c.dst).size();
    EXPECT_EQ(files, c.files) << what;
  }
  // The TZX copy is compared byte for byte with the source, pauses and timings included.
  EXPECT_EQ(parent->Files["/mem/o.tzx"], tape) << "every block as it was, timings and pauses included";
  // The TAP copy gets the header and its data, the turbo block's 9 bytes under flag 0xFF, and the
  // pure block's 80 bytes under its own flag 0x42.
  EXPECT_EQ(parent->Files["/mem/t.tap"],
            fixtures::Concat({fixtures::TapHeaderFile(3, "code", 32768, 32768, Bytes{1, 2, 3, 4}), fixtures::TapBlock(0xFF, fixtures::Counting(9)),
                    fixtures::TapBlock(0x42, fixtures::Counting(80))}));

  // A move takes away only what arrived: the blocks that hold no data stay.
  auto from = std::make_shared<MemSource>();
  from->Files["/mem/g.tzx"] = tape;
  auto tzx = NewTZXDataSource("/mem/g.tzx", from);
  TapeInMemory t;
  auto plan = PlanCopy(tzx, t.tap, allItems(*tzx), true, false);
  ASSERT_TRUE(plan);
  RecordingSink sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  // After the move the source keeps only the four no-data blocks, in their original order.
  EXPECT_EQ(from->Files["/mem/g.tzx"], fixtures::TzxFile(1, 20, {blocks[0], blocks[3], blocks[6], blocks[7]}));
}

// Host places are the same when they are the same folder, however they are spelled.
TEST(PlanCopy, ASymbolicLinkToTheSourceFolderIsTheSamePlace) {
  fixtures::TempDir dir;
  const std::string real = dir.MkDir("real");
  dir.Write("real/f.txt", "keep me");
  const std::string sub = dir.MkDir("real/sub");
  // alias is a symbolic link to real, so both sources name one folder by different paths.
  ASSERT_EQ(::symlink(real.c_str(), (dir / "alias").c_str()), 0);
  auto src = NewFsDataSource(real, nullptr, nullptr);
  auto same = NewFsDataSource(dir / "alias", nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());
  auto file = src->GetItem(real + "/f.txt");
  ASSERT_TRUE(file);
  auto refused = PlanCopy(src, same, {*file}, true, false);
  ASSERT_FALSE(refused);
  // A move into the same folder is refused for the whole plan, not per item.
  EXPECT_EQ(refused.error().message, "Cannot move items to the same directory");

  // A folder never goes into itself, also when the destination is reached through the link.
  auto top = NewFsDataSource(dir.Path(), nullptr, nullptr);
  ASSERT_TRUE(top->GetDisplayRows());
  auto folder = top->GetItem(real);
  ASSERT_TRUE(folder);
  // alias/sub is real/sub, so moving real there would put the folder inside itself.
  auto inside = NewFsDataSource(dir / "alias/sub", nullptr, nullptr);
  auto plan = PlanCopy(top, inside, {*folder}, true, false);
  ASSERT_TRUE(plan);
  // Here the plan succeeds but marks its step refused. RunCopy then reports the refusal as an
  // error and leaves f.txt in place.
  EXPECT_EQ(plan->steps.at(0).refusal, "real: cannot copy a directory into itself");
  RecordingSink sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_EQ(out.errors, (std::vector<std::string>{"real: cannot copy a directory into itself"}));
  EXPECT_EQ(fixtures::ReadFileBytes(real + "/f.txt"), ziptest::B("keep me"));
}

// One image file reached by two paths, through a linked folder or a hard link, is one
// place for every kind of image, so a copy never appends a file into its own image.
TEST(PlanCopy, AnImageReachedByTwoPathsIsTheSamePlace) {
  const Bytes tap = fixtures::TapHeaderFile(3, "code", 32768, 32768, Bytes{1, 2, 3});
  struct Case {
    const char* file;
    Bytes bytes;
    std::function<SourcePtr(const std::string&, SourcePtr)> open;
  };
  const Case cases[] = {
      {"t.tap", tap, [](const std::string& p, SourcePtr h) -> SourcePtr { return NewTAPDataSource(p, h); }},
      {"t.tzx", fixtures::TzxFile(1, 20, {fixtures::TzxStandardData(1000, ByteSpan(tap).subspan(2, 19))}),
       [](const std::string& p, SourcePtr h) -> SourcePtr { return NewTZXDataSource(p, h); }},
      {"t.trd", fixtures::MakeTRD({fixtures::CodeFile("code", 1)}),
       [](const std::string& p, SourcePtr h) -> SourcePtr { return NewTRDDataSource(p, h); }},
      {"t.scl", fixtures::MakeSCL({fixtures::CodeFile("code", 1)}),
       [](const std::string& p, SourcePtr h) -> SourcePtr { return NewSCLDataSource(p, h); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fixtures::TempDir dir;
    const std::string real = dir.MkDir("real");
    const std::string path = dir.Write(std::string("real/") + c.file, c.bytes);
    ASSERT_EQ(::symlink(real.c_str(), (dir / "alias").c_str()), 0);
    const std::string other = dir.MkDir("other");
    // The hard link gives the same file a second name in another folder.
    ASSERT_EQ(::link(path.c_str(), (other + "/" + c.file).c_str()), 0);
    SourcePtr src = c.open(path, NewFsDataSource(real, nullptr, nullptr));
    auto items = src->GetDisplayRows();
    ASSERT_TRUE(items) << items.error().message;
    // The last row is copied, which is a real file in every format here.
    auto item = src->GetItem(items->back().ID);
    ASSERT_TRUE(item);
    for (const std::string& again : {dir / "alias/" + c.file, other + "/" + c.file}) {
      // Each destination is opened through a host source for the folder holding that path. The
      // image is reached once through the linked folder and once through the hard link.
      SourcePtr dst = c.open(again, NewFsDataSource(again.substr(0, again.rfind('/')), nullptr, nullptr));
      auto refused = PlanCopy(src, dst, {*item}, false, false);
      ASSERT_FALSE(refused) << again;
      EXPECT_EQ(refused.error().message, "Cannot copy items to the same directory");
    }
    // Another image of the same bytes is another place.
    const std::string copy = dir.Write(std::string("copy-") + c.file, c.bytes);
    // A separate file with identical bytes is accepted, so sameness follows the file, not its
    // content.
    EXPECT_TRUE(PlanCopy(src, c.open(copy, NewFsDataSource(dir.Path(), nullptr, nullptr)), {*item}, false, false));
    // The planning above must not have written to the source image.
    EXPECT_EQ(fixtures::ReadFileBytes(path), c.bytes);
  }
}

TEST(PlanCopy, AContainerNeverMovesIntoItsOwnInsideAtAnyDepth) {
  fixtures::TempDir dir;
  const std::string arc = dir / "arc.zip";
  // The archive holds a folder with a text file and a folder with an empty TRD image. link.zip is
  // a symbolic link to it.
  ziptest::BuildZip(arc, {{"sub/x.txt", ziptest::B("x")}, {"in/d.trd", fixtures::MakeTRD({})}});
  ASSERT_EQ(::symlink(arc.c_str(), (dir / "link.zip").c_str()), 0);
  auto host = NewFsDataSource(dir.Path(), nullptr, nullptr);
  ASSERT_TRUE(host->GetDisplayRows());
  auto root = NewZIPDataSource(arc, "", host, nullptr);
  auto sub = NewZIPDataSource(arc, "sub", root, nullptr);
  auto inDir = NewZIPDataSource(arc, "in", root, nullptr);
  // disk is the TRD image opened inside the archive's "in" folder, nested three sources deep below
  // the host.
  auto disk = TRDFactory("in/d.trd", inDir);
  ASSERT_TRUE(disk) << disk.error().message;

  for (const char* name : {"arc.zip", "link.zip"}) {
    auto item = host->GetItem(dir / name);
    ASSERT_TRUE(item) << name;
    // The targets are the archive root, a folder in it and a disk image inside it, at increasing
    // depth. Moving the archive into any of them is refused, whether it is named by its own path
    // or through the link.
    for (const SourcePtr& where : {SourcePtr(root), SourcePtr(sub), *disk}) {
      auto plan = PlanCopy(host, where, {*item}, true, false);
      ASSERT_TRUE(plan) << plan.error().message;
      EXPECT_EQ(plan->steps.at(0).refusal, std::string(name) + ": cannot move an image into itself")
          << name << " into " << where->GetType() << " " << where->GetVirtualDir();
    }
  }
  // The disk image itself, moved from its archive folder into its own panel.
  auto image = inDir->GetItem("in/d.trd");
  ASSERT_TRUE(image);
  // The image moved from its folder into a panel showing that same image is refused with the
  // image's own name.
  auto plan = PlanCopy(inDir, *disk, {*image}, true, false);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->steps.at(0).refusal, "d.trd: cannot move an image into itself");
}

}  // namespace
}  // namespace tolvane
