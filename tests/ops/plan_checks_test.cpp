// What a plan asks before it writes: files it would replace, room in an image, names an image changes.
#include "ops/plan_checks.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "fs/datasource_fs.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "formats/tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

using fixtures::MemItem;
using fixtures::MemSource;

// Copies each char of the string into one byte, with no encoding step, so "old a" gives five bytes
// and a UTF-8 "é" stays as its two bytes.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs the plan with a QuietProgress sink, so only the returned CopyOutcome tells what happened.
CopyOutcome run(const CopyPlan& plan) {
  QuietProgress sink;
  return RunCopy(plan, sink);
}

// Builds an in-memory item shaped like a host file. The name is split at its last dot, so "GAME.c"
// gives base "GAME" and extension ".c", and a name with no dot keeps all of it as base with an
// empty extension. The size comes from the data, and the flag after it is false, while the folder
// item in the fit tests sets it true.
ItemPtr hostFile(const std::string& name, Bytes data) {
  ItemMetadata md;
  const auto dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  md.FS = FSMetadata{static_cast<std::int64_t>(data.size()), false, base, ext};
  return std::make_shared<MemItem>(name, std::move(data), md);
}

// Makes n files named f000.bin, f001.bin and so on, each `bytes` bytes long with every byte 7. The
// three-digit padding keeps every name within eight characters up to f999, so n = 130 ends at
// f129.bin.
std::vector<ItemPtr> hostFiles(std::size_t n, std::size_t bytes = 100) {
  std::vector<ItemPtr> items;
  for (std::size_t i = 0; i < n; ++i)
    items.push_back(hostFile(fmt::format("f{:03}.bin", i), Bytes(bytes, 7)));
  return items;
}

// An image held by an in-memory parent, with the bytes it has now.
template <class Source>
struct Image {
  // Holds the image bytes under their path. Writes made through the source land back in Files and
  // are counted in Writes, which the fit test reads to prove a check wrote nothing.
  std::shared_ptr<MemSource> parent = std::make_shared<MemSource>();
  std::shared_ptr<Source> src;
  // The bytes go into the parent before the factory runs, because the source reads its image from
  // the parent when it opens.
  Image(const std::string& path, Bytes bytes,
        std::shared_ptr<Source> (*open)(const std::string&, SourcePtr)) {
    // The constructor puts in just this one path, so file() below reads these same bytes after any
    // writes.
    parent->Files[path] = std::move(bytes);
    src = open(path, parent);
  }
  const Bytes& file() const { return parent->Files.begin()->second; }
};

struct Disk : Image<TRDDataSource> {
  explicit Disk(const std::vector<fixtures::TRDOSFileSpec>& files = {})
      : Image("/mem/d.trd", fixtures::MakeTRD(files), NewTRDDataSource) {}
  // Parses the image's current bytes afresh on each call and returns the display names in
  // catalogue order. A parse failure records a failed expectation and yields an empty list, so
  // callers comparing lists fail rather than crash.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    auto parsed = ParseTRD(file());
    EXPECT_TRUE(parsed);
    if (parsed) {
      for (const auto& f : parsed->Files) out.push_back(trdos::DisplayName(f));
    }
    return out;
  }
};

TEST(Overwrite, SkipLeavesOneOutAndOverwriteReplacesInAHostFolder) {
  fixtures::TempDir dir;
  const std::string dst = dir.MkDir("dst");
  dir.Write("dst/a.txt", "old a");
  dir.Write("dst/b.txt", "old b");
  auto into = NewFsDataSource(dst, nullptr, nullptr);
  auto from = std::make_shared<MemSource>();
  std::vector<ItemPtr> items;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) items.push_back(hostFile(n, B(std::string("new ") + n)));
  // Two of the three names already exist. existing lists them by name, and clashes holds their
  // indexes into items, 0 and 1.
  auto plan = PlanCopy(from, into, items, false, false);
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->existing, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(plan->clashes, (std::vector<std::size_t>{0, 1}));

  // One answer per clash, in clash order: false skips a.txt and true overwrites b.txt. That leaves
  // two steps, b.txt and c.txt.
  ResolveClashes(*plan, {false, true});
  ASSERT_EQ(plan->steps.size(), 2u);
  CopyOutcome out = run(*plan);
  // gtest streams the message only when the expectation fails, so front() is read only when errors
  // holds something.
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(fixtures::ReadFileBytes(dst + "/a.txt"), B("old a"));
  EXPECT_EQ(fixtures::ReadFileBytes(dst + "/b.txt"), B("new b.txt"));
  EXPECT_EQ(fixtures::ReadFileBytes(dst + "/c.txt"), B("new c.txt"));
}

// A TR-DOS catalogue may hold one name twice: without an answer a copy is added beside,
// with "Overwrite" the old file goes, with "Skip" the image is not touched.
TEST(Overwrite, ATRDOSFileOfTheSameNameAndTypeIsAClash) {
  // The disk holds a CODE file and a BASIC file both called GAME, so the check must match on name
  // and type together: only GAME.C clashes, and OTHER.C is new.
  const std::vector<fixtures::TRDOSFileSpec> files = {fixtures::CodeFile("GAME", 2, 1),
                                                      fixtures::FileSpec("GAME", 'B', 10, 10, Bytes(10, 3)),
                                                      fixtures::CodeFile("TAIL", 1, 5)};
  auto from = std::make_shared<MemSource>();
  const std::vector<ItemPtr> items = {hostFile("GAME.c", Bytes(300, 9)), hostFile("OTHER.c", Bytes(10, 1))};

  Disk overwrite(files);
  auto plan = PlanCopy(from, overwrite.src, items, false, false);
  ASSERT_TRUE(plan) << plan.error().message;
  EXPECT_EQ(plan->existing, (std::vector<std::string>{"GAME.C"}));
  EXPECT_EQ(plan->clashes, (std::vector<std::size_t>{0}));
  ResolveClashes(*plan, {true});
  CopyOutcome out = run(*plan);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  // The old GAME.C leaves the catalogue, the later entries move up, and the new files follow in
  // item order.
  EXPECT_EQ(overwrite.names(), (std::vector<std::string>{"GAME.B", "TAIL.C", "GAME.C", "OTHER.C"}));
  auto parsed = ParseTRD(overwrite.file());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Files[2].Data.at(0), 9) << "the new GAME.C holds the host file";
  // Worked: the empty disk's 2544 free sectors, less GAME.B (10 bytes, 1), TAIL (1), the new
  // GAME.C (300 bytes, 2) and OTHER.C (1), give 2539. The old GAME.C's two sectors are counted as
  // free again.
  EXPECT_EQ(parsed->Meta.FreeSectors, 2544 - 1 - 1 - 2 - 1);

  Disk skip(files);
  // The bytes are copied now so the run below can be proved to change nothing.
  const Bytes before = skip.file();
  plan = PlanCopy(from, skip.src, {items[0]}, false, false);
  ASSERT_TRUE(plan);
  ResolveClashes(*plan, {false});
  // A skipped clash removes its step, and this plan had only the one item, so no steps are left.
  EXPECT_TRUE(plan->steps.empty());
  run(*plan);
  EXPECT_EQ(skip.file(), before);
}

TEST(Overwrite, AnSCLFileIsReplacedInPlaceOfTheOldOne) {
  Image<SCLDataSource> scl(
      "/mem/a.scl", fixtures::MakeSCL({fixtures::CodeFile("ONE", 1, 1), fixtures::CodeFile("TWO", 1, 2)}),
      NewSCLDataSource);
  auto from = std::make_shared<MemSource>();
  // Both host names take type C from ".c". Only the upper-case one matches the stored "ONE".
  auto plan = PlanCopy(from, scl.src, {hostFile("one.c", Bytes(20, 4)), hostFile("ONE.c", Bytes(20, 5))},
                       false, false);
  ASSERT_TRUE(plan);
  // Names are compared as stored: "one" and "ONE" are two files on TR-DOS.
  EXPECT_EQ(plan->existing, (std::vector<std::string>{"ONE.C"}));
  ResolveClashes(*plan, {true});
  run(*plan);
  auto files = ParseSCL(scl.file());
  ASSERT_TRUE(files);
  std::vector<std::string> names;
  for (const auto& f : *files) names.push_back(trdos::DisplayName(f));
  // The replaced ONE goes, and both new files are appended in item order, so the last entry is the
  // one whose bytes are 5.
  EXPECT_EQ(names, (std::vector<std::string>{"TWO.C", "one.C", "ONE.C"}));
  EXPECT_EQ(files->back().Data.at(0), 5);
}

// Tapes hold one name many times; a copy there never asks.
TEST(Overwrite, TapesHaveNoClashes) {
  Image<TAPDataSource> tap("/mem/t.tap", {}, NewTAPDataSource);
  auto from = std::make_shared<MemSource>();
  // The first plan and run put x.bin on the tape, so the second plan targets a tape that already
  // holds that name.
  auto plan = PlanCopy(from, tap.src, {hostFile("x.bin", Bytes(4, 1))}, false, false);
  ASSERT_TRUE(plan);
  run(*plan);
  plan = PlanCopy(from, tap.src, {hostFile("x.bin", Bytes(4, 1))}, false, false);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->existing.empty());
  EXPECT_TRUE(plan->clashes.empty());
}

// One fit case: a label, the files already on the disk, how many files of how many bytes to copy,
// and how many of them should fit.
struct FitCase {
  const char* what;
  std::vector<fixtures::TRDOSFileSpec> onDisk;
  std::size_t files;
  std::size_t bytes;
  std::size_t fit;
};

TEST(Fit, ABatchIsCheckedAgainstTheEntriesAndSectorsOfATRD) {
  std::vector<fixtures::TRDOSFileSpec> full;
  // 120 one-sector files leave 8 of the disk's 128 catalogue entries, which is why ten new files
  // fit only eight times.
  for (int i = 0; i < 120; ++i) full.push_back(fixtures::CodeFile(fmt::format("F{}", i), 1));
  const std::vector<FitCase> cases = {
      {"128 entries", {}, 130, 100, 128},
      {"entries already taken", full, 10, 100, 8},
      {"sectors", {fixtures::CodeFile("BIG", 255)}, 12, 255 * 256, 8},  // 2544 - 255 = 2289 = 8 * 255 + 249
      {"everything fits", {}, 5, 1000, 5},
  };
  auto from = std::make_shared<MemSource>();
  for (const auto& c : cases) {
    Disk disk(c.onDisk);
    const Bytes before = disk.file();
    auto items = hostFiles(c.files, c.bytes);
    auto plan = PlanCopy(from, disk.src, items, false, false);
    ASSERT_TRUE(plan) << c.what;
    // CheckFit reckons entries and sectors from the plan alone. The two expectations after it
    // confirm that no write reached the parent and the image bytes did not change.
    const FitCheck fit = CheckFit(*plan);
    EXPECT_EQ(fit.fit, c.fit) << c.what;
    EXPECT_EQ(fit.total, c.files) << c.what;
    EXPECT_EQ(disk.parent->Writes, 0) << c.what << ": the check writes nothing";
    EXPECT_EQ(disk.file(), before) << c.what;

    // Those that fit go, in the order given; nothing fails after the fact.
    KeepFitting(*plan, fit.fit);
    CopyOutcome out = run(*plan);
    EXPECT_TRUE(out.errors.empty()) << c.what << ": " << out.errors.front();
    const auto names = disk.names();
    ASSERT_EQ(names.size(), c.onDisk.size() + c.fit) << c.what;
    // The last stored name shows which files were kept. For the sectors case fit is 8, so the last
    // file is f007, with ".bin" stored as type C.
    EXPECT_EQ(names.back(), fmt::format("f{:03}.C", c.fit - 1)) << c.what;
  }
}

TEST(Fit, AnSCLTakes255FilesAndAReplacedFileFreesItsRoom) {
  Image<SCLDataSource> scl("/mem/a.scl",
                           fixtures::MakeSCL({fixtures::FileSpec("f000", 'C', 0, 100, Bytes(100, 1))}),
                           NewSCLDataSource);
  auto from = std::make_shared<MemSource>();
  // The image already holds f000.C, so item 0 of the 256 clashes.
  auto plan = PlanCopy(from, scl.src, hostFiles(256), false, false);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->clashes, (std::vector<std::size_t>{0}));
  // A copy lets both answers be checked against the same plan.
  CopyPlan skipped = *plan;
  ResolveClashes(skipped, {false});
  // Skipping leaves 255 items. An SCL takes 255 files and already holds one, so 254 of them fit.
  EXPECT_EQ(CheckFit(skipped).fit, 254u);
  EXPECT_EQ(CheckFit(skipped).total, 255u);
  ResolveClashes(*plan, {true});
  // Overwriting f000 frees its entry, so one more file fits than when it was skipped.
  EXPECT_EQ(CheckFit(*plan).fit, 255u);

  // A full TRD takes a file that replaces one of the same size.
  std::vector<fixtures::TRDOSFileSpec> full;
  for (int i = 0; i < 128; ++i) full.push_back(fixtures::CodeFile(fmt::format("F{}", i), 1));
  Disk disk(full);
  auto item = hostFile("F7.C", Bytes(256, 2));
  // F7.C replaces a one-sector file with a 256-byte one, the same single sector, so it fits on a
  // disk whose 128 entries are all taken. NEW.C needs an entry of its own and does not fit.
  auto replace = PlanCopy(from, disk.src, {item, hostFile("NEW.C", Bytes(1, 1))}, false, false);
  ASSERT_TRUE(replace);
  ResolveClashes(*replace, {true});
  EXPECT_EQ(CheckFit(*replace).fit, 1u);
  EXPECT_EQ(CheckFit(*replace).total, 2u);
}

// Items that cannot go in at all (a folder) take no room and still report their error.
TEST(Fit, ItemsThatFailOnTheirOwnAreNotCounted) {
  Disk disk;
  auto from = std::make_shared<MemSource>();
  ItemMetadata dirMd;
  // Size 0 and the flag set true mark this item as a folder.
  dirMd.FS = FSMetadata{0, true, "sub", ""};
  auto folder = std::make_shared<MemItem>("sub", Bytes{}, dirMd);
  auto items = hostFiles(129);
  // The folder goes in at index 3, among the files, so the count must skip it at any position.
  items.insert(items.begin() + 3, folder);
  auto plan = PlanCopy(from, disk.src, items, false, false);
  ASSERT_TRUE(plan);
  const FitCheck fit = CheckFit(*plan);
  // Of the 129 files, 128 fit the catalogue, and the folder adds nothing to either count.
  EXPECT_EQ(fit.fit, 128u);
  EXPECT_EQ(fit.total, 129u);
  KeepFitting(*plan, fit.fit);
  CopyOutcome out = run(*plan);
  // KeepFitting did not drop the folder: it still runs and gives the one error, named with its own
  // "sub:" prefix.
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_NE(out.errors[0].find("sub:"), std::string::npos) << out.errors[0];
  EXPECT_EQ(disk.names().size(), 128u);
}

struct NameCase {
  std::string host;
  const char* stored;  // as the image shows it
  bool shortened;
};

// A name that does not fit the image is cut at a character, never inside one, and reported.
TEST(Shortened, NamesCutOrChangedByAnImageAreReportedForTheFilesThatArrived) {
  // Each row holds a host name, the name the TRD shows, and whether the summary must report it.
  // Trailing spaces in "pad   " are padding, so dropping them is no change.
  const std::vector<NameCase> trd = {
      {"short.c", "short.C", false},
      {"verylongname.c", "verylong.C", true},
      {"\u00FCber.c", "?ber.C", true},
      {"abcdefg\u00E9.c", "abcdefg?.C", true},       // the cut falls inside the two bytes of é
      {"abcdef\u4E2D\u6587.c", "abcdef??.C", true},  // three-byte characters
      {"\u00A3ten.c", "\u00A3ten.C", false},         // £ is a Spectrum character
      {"pad   .c", "pad.C", false},
  };
  Disk disk;
  auto from = std::make_shared<MemSource>();
  std::vector<ItemPtr> items;
  std::vector<std::string> expected;
  for (const auto& c : trd) {
    items.push_back(hostFile(c.host, Bytes(5, 1)));
    // Only changed names are expected in the summary, in item order, each as "host: saved as
    // stored".
    if (c.shortened) expected.push_back(fmt::format("{}: saved as {}", c.host, c.stored));
  }
  auto plan = PlanCopy(from, disk.src, items, false, false);
  ASSERT_TRUE(plan);
  CopyOutcome out = run(*plan);
  EXPECT_TRUE(out.errors.empty()) << out.errors.front();
  EXPECT_EQ(out.shortened, expected);
  std::vector<std::string> stored;
  for (const auto& c : trd) stored.push_back(c.stored);
  EXPECT_EQ(disk.names(), stored);
  auto parsed = ParseTRD(disk.file());
  ASSERT_TRUE(parsed);
  for (const auto& f : parsed->Files) {
    // Every stored name byte is below 0x80, so even "£" is kept as a single Spectrum character
    // rather than its UTF-8 bytes.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_LT(f.FileName[i], 0x80) << trdos::DisplayName(f);
  }

  // Tapes keep ten characters; a tape's ten become a disk's eight.
  Image<TAPDataSource> tap("/mem/t.tap", {}, NewTAPDataSource);
  // Worked: "elevenchars" loses its last letter to fit ten characters. In "café_au_lait" the "é"
  // becomes one "?" before the cut, giving "caf?_au_la", exactly ten.
  plan = PlanCopy(from, tap.src,
                  {hostFile("tenletters.bin", Bytes(3, 1)), hostFile("elevenchars.bin", Bytes(3, 1)),
                   hostFile("caf\u00E9_au_lait.bin", Bytes(3, 1))},
                  false, false);
  ASSERT_TRUE(plan);
  out = run(*plan);
  EXPECT_EQ(out.shortened, (std::vector<std::string>{"elevenchars.bin: saved as elevenchar",
                                                     "caf\u00E9_au_lait.bin: saved as caf?_au_la"}));
  auto entries = ParseTAP(tap.file());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ(std::string((*entries)[2].FileName.begin(), (*entries)[2].FileName.end()), "caf?_au_la");

  // Rows 0 and 1 are the first two tape files, tenletters and elevenchar. Copied to a disk they
  // are cut again to eight, and their type shows there as C.
  Disk fromTape;
  auto rows = tap.src->GetDisplayRows();
  ASSERT_TRUE(rows);
  auto tapeItems = tap.src->GetItems({(*rows)[0].ID, (*rows)[1].ID});
  ASSERT_TRUE(tapeItems);
  plan = PlanCopy(tap.src, fromTape.src, *tapeItems, false, false);
  ASSERT_TRUE(plan);
  out = run(*plan);
  EXPECT_EQ(out.shortened, (std::vector<std::string>{"tenletters.Bytes: saved as tenlette.C",
                                                     "elevenchar.Bytes: saved as elevench.C"}));

  // Only files that arrived are reported: the second one is left out for want of room.
  Disk nearlyFull({fixtures::CodeFile("BIG", 255), fixtures::CodeFile("BIG2", 255),
                   fixtures::CodeFile("BIG3", 255), fixtures::CodeFile("BIG4", 255),
                   fixtures::CodeFile("BIG5", 255), fixtures::CodeFile("BIG6", 255),
                   fixtures::CodeFile("BIG7", 255), fixtures::CodeFile("BIG8", 255),
                   fixtures::CodeFile("BIG9", 255), fixtures::CodeFile("BIG10", 248)});
  plan = PlanCopy(from, nearlyFull.src,
                  {hostFile("firstlongname.c", Bytes(256, 1)), hostFile("secondlongname.c", Bytes(256, 1))},
                  false, false);
  ASSERT_TRUE(plan);
  ASSERT_EQ(CheckFit(*plan).fit, 1u);
  KeepFitting(*plan, 1);
  out = run(*plan);
  EXPECT_EQ(out.shortened, (std::vector<std::string>{"firstlongname.c: saved as firstlon.C"}));
}

// A Spectrum file with a name field of its own, as a snapshot region or a tape block is.
ItemPtr zxFile(const std::string& shown, const std::string& name, std::uint8_t tapeType, Bytes data) {
  ItemMetadata md;
  md.ZX = std::make_shared<ZXMetadata>();
  const std::string field = fmt::format("{:<10}", name);
  std::copy_n(field.begin(), 10, md.ZX->FileName.begin());
  md.ZX->FileType = tapeType;
  md.ZX->Length = static_cast<std::uint16_t>(data.size());
  md.ZX->Data = std::move(data);
  return std::make_shared<MemItem>(shown, Bytes{}, md);
}

// One batch: a label, the items, the names the image should show in order, and the summary lines
// expected.
struct BatchNamesCase {
  const char* what;
  std::vector<ItemPtr> items;
  std::vector<std::string> stored;     // as the image shows them, in order
  std::vector<std::string> shortened;  // the lines of the summary
};

// Lists the names of header entries only, with trailing spaces cut; headerless blocks have no name
// field. A name of all spaces gives find_last_not_of npos, and npos + 1 wraps to 0, so it comes
// out empty.
std::vector<std::string> trimmedTapeNames(const Bytes& tap) {
  std::vector<std::string> out;
  auto entries = ParseTAP(tap);
  EXPECT_TRUE(entries);
  if (!entries) return out;
  for (const auto& e : *entries) {
    if (!e.HasHeader) continue;
    std::string name(e.FileName.begin(), e.FileName.end());
    out.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
  }
  return out;
}

// Two files of one batch never land under one name: the names the image had to make take
// distinct forms, reported as any other changed name, and none of them is a name the
// image holds already (that would ask to overwrite).
TEST(Shortened, FilesOfOneBatchNeverShareAName) {
  std::vector<ItemPtr> banks;
  // Each bank name is exactly ten characters, so it fits a tape whole but must be cut to eight on
  // a TRD, where all eight cuts would read "RAM bank".
  for (int b = 0; b < 8; ++b) banks.push_back(zxFile(fmt::format("RAM bank {}", b), fmt::format("RAM bank {}", b), 3, Bytes(16, 1)));
  std::vector<std::string> bankNames, bankLines;
  for (int b = 0; b < 8; ++b) {
    bankNames.push_back(fmt::format("RAM ban{}.C", b));
    bankLines.push_back(fmt::format("RAM bank {}: saved as RAM ban{}.C", b, b));
  }
  // The cases show the forms the image makes. Cut names that would meet end in a digit within
  // eight characters, as in "RAM ban3". Uncut names that repeat keep the first and append a number
  // to the rest, as in "BLOCK171". Names of different types, such as game.B and game.C, do not
  // meet at all.
  const std::vector<BatchNamesCase> trd = {
      {"two long host names",
       {hostFile("longname1.bin", Bytes(5, 1)), hostFile("longname2.bin", Bytes(5, 2)),
        hostFile("longname.bin", Bytes(5, 3))},
       {"longnam1.C", "longnam2.C", "longname.C"},
       {"longname1.bin: saved as longnam1.C", "longname2.bin: saved as longnam2.C"}},
      {"snapshot banks", banks, bankNames, bankLines},
      {"headerless blocks of one name",
       {zxFile("BLOCK17.Raw Data", "BLOCK17", 255, Bytes(4, 1)), zxFile("BLOCK17.Raw Data", "BLOCK17", 255, Bytes(4, 2)),
        zxFile("BLOCK17.Raw Data", "BLOCK17", 255, Bytes(4, 3))},
       {"BLOCK17.C", "BLOCK171.C", "BLOCK172.C"},
       {"BLOCK17.Raw Data: saved as BLOCK171.C", "BLOCK17.Raw Data: saved as BLOCK172.C"}},
      {"two extensions of one type", {hostFile("a.bin", Bytes(5, 1)), hostFile("a.cod", Bytes(5, 2))},
       {"a.C", "a1.C"}, {"a.cod: saved as a1.C"}},
      {"one name, two types", {hostFile("game.bas", Bytes(5, 1)), hostFile("game.bin", Bytes(5, 2))},
       {"game.B", "game.C"}, {}},
  };
  auto from = std::make_shared<MemSource>();
  for (const auto& c : trd) {
    Disk disk;
    auto plan = PlanCopy(from, disk.src, c.items, false, false);
    ASSERT_TRUE(plan) << c.what;
    // The disk starts empty, so no distinct form may collide with something it holds, and no
    // question arises.
    EXPECT_TRUE(plan->clashes.empty()) << c.what;
    CopyOutcome out = run(*plan);
    EXPECT_TRUE(out.errors.empty()) << c.what << ": " << out.errors.front();
    EXPECT_EQ(disk.names(), c.stored) << c.what;
    EXPECT_EQ(out.shortened, c.shortened) << c.what;
  }

  // A name the image holds already is never a distinct form: no question is asked and
  // the old file stays.
  Disk taken({fixtures::CodeFile("longnam1", 1), fixtures::CodeFile("longnam2", 1)});
  auto plan = PlanCopy(from, taken.src, {hostFile("longname1.bin", Bytes(5, 1)), hostFile("longname2.bin", Bytes(5, 2))},
                       false, false);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->clashes.empty());
  run(*plan);
  const auto names = taken.names();
  // Four distinct names mean the two new files avoided both names already on the disk, and neither
  // old file was replaced.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 4u) << fmt::format("{}", fmt::join(names, " "));

  // Tapes: names the conversion cut take distinct forms; a tape's own names may repeat.
  const std::vector<BatchNamesCase> tape = {
      {"two long host names",
       {hostFile("verylongname1.bin", Bytes(5, 1)), hostFile("verylongname2.bin", Bytes(5, 2))},
       {"verylongn1", "verylongn2"},
       {"verylongname1.bin: saved as verylongn1", "verylongname2.bin: saved as verylongn2"}},
      {"a tape's own names", {zxFile("demo.Bytes", "demo", 3, Bytes(3, 1)), zxFile("demo.Bytes", "demo", 3, Bytes(3, 2))},
       {"demo", "demo"}, {}},
      {"snapshot banks fit", {banks[0], banks[1]}, {"RAM bank 0", "RAM bank 1"}, {}},
  };
  for (const auto& c : tape) {
    Image<TAPDataSource> tap("/mem/t.tap", {}, NewTAPDataSource);
    auto p = PlanCopy(from, tap.src, c.items, false, false);
    ASSERT_TRUE(p) << c.what;
    CopyOutcome out = run(*p);
    EXPECT_TRUE(out.errors.empty()) << c.what << ": " << out.errors.front();
    EXPECT_EQ(trimmedTapeNames(tap.file()), c.stored) << c.what;
    EXPECT_EQ(out.shortened, c.shortened) << c.what;

    // A TZX gets the same names in headers whose checksums hold.
    Image<TZXDataSource> tzx("/mem/t.tzx", TZXFileHeader(1, 20), NewTZXDataSource);
    p = PlanCopy(from, tzx.src, c.items, false, false);
    ASSERT_TRUE(p) << c.what;
    out = run(*p);
    EXPECT_EQ(out.shortened, c.shortened) << c.what;
    auto blocks = ParseTZX(tzx.file());
    ASSERT_TRUE(blocks) << c.what;
    std::vector<std::string> headers;
    for (const auto& b : *blocks) {
      const Bytes& raw = b.FullBlockData;
      // Only header blocks are read. Five bytes of block ID, pause and length come before the 19
      // tape bytes of a header, and a flag byte of 0 at offset 5 marks a header.
      if (b.BlockID != 0x10 || raw.size() != 5 + 19 || raw[5] != 0x00) continue;
      std::uint8_t sum = 0;
      // XOR over the flag through the checksum byte must give zero for the checksum to hold.
      for (std::size_t i = 5; i < raw.size(); ++i) sum ^= raw[i];
      EXPECT_EQ(sum, 0) << c.what << ": the header's checksum";
      // The ten name bytes follow the flag at offset 5 and the type at offset 6.
      std::string name(raw.begin() + 7, raw.begin() + 17);
      headers.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(headers, c.stored) << c.what;
  }
}

TEST(TRDRoom, CountsFreeEntriesAndTheSectorsPastTheNextFile) {
  const Bytes empty = fixtures::MakeTRD({});
  EXPECT_EQ(TRDFreeRoom(empty).entries, 128u);
  // 2544 follows the same rule as the last line below: 160 tracks of 16 sectors, less one track of
  // 16.
  EXPECT_EQ(TRDFreeRoom(empty).sectors, 2544u);
  const Bytes some = fixtures::MakeTRD({fixtures::CodeFile("A", 3), fixtures::CodeFile("B", 2)});
  EXPECT_EQ(TRDFreeRoom(some).entries, 126u);
  // Two files of 3 and 2 sectors take two entries and five sectors: 128 - 2 = 126 and 2544 - 5 =
  // 2539.
  EXPECT_EQ(TRDFreeRoom(some).sectors, 2539u);
  // A 40-track single-sided disk.
  EXPECT_EQ(TRDFreeRoom(fixtures::MakeTRD({}, fixtures::DiskSpec(0x19))).sectors, 40u * 16 - 16);
}

}  // namespace
}  // namespace tolvane
