// Containers inside a ZIP archive, opened through the registry and written back; ZX files copied in.
#include <gtest/gtest.h>

#include "containers/zip_test_support.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "formats/tzx.hpp"
#include "sources/extension_registry.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using fixtures::TempDir;
using ziptest::B;
using ziptest::BuildZip;
using ziptest::EntryData;
using ziptest::EntryNames;
using ziptest::RawEntries;

// Returns the Name of each display row in order. If listing fails, it records a non-fatal test
// failure and returns an empty vector, so the caller's comparison fails instead of reading an
// error value.
std::vector<std::string> names(DataSource& src) {
  std::vector<std::string> out;
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  if (rows) {
    for (const auto& r : *rows) out.push_back(r.Name);
  }
  return out;
}

// Opens the archive from a host directory panel and the image inside it, the way Enter does.
struct Chain {
  // Each Chain has its own registry, so two chains opened on one archive share no registrations.
  std::shared_ptr<ExtensionRegistry> registry = NewExtensionRegistry();
  std::shared_ptr<FsDataSource> fs;
  // These are the archive root, the directory level reached from it, and the container opened from
  // an entry of that level. A field stays null when an earlier step of openChain failed.
  SourcePtr zipRoot, zipDir, image;
};

// The steps run in order: register factories, list the host directory, open the archive through
// the ".zip" factory with the host source as parent, enter dir, then open imageId. After any
// failed step it returns early, so callers must ASSERT on image before using it.
Chain openChain(const TempDir& t, const std::string& zip, const std::string& dir,
                const std::string& imageId) {
  Chain c;
  c.registry->Register(".zip", OpenZIPArchive);
  c.registry->Register(".trd", TRDFactory);
  c.registry->Register(".tap", OpenTAP);
  c.fs = NewFsDataSource(t.Path(), nullptr, c.registry);
  EXPECT_TRUE(c.fs->GetDisplayRows());
  // Get returns a pointer to the factory, which is dereferenced without a check because ".zip" was
  // registered just above.
  auto root = (*c.registry->Get(".zip"))(zip, c.fs);
  EXPECT_TRUE(root) << root.error().message;
  if (!root) return c;
  c.zipRoot = *root;
  auto nav = c.zipRoot->NavigateInto(dir);
  EXPECT_TRUE(nav && nav->Source);
  if (!nav || !nav->Source) return c;
  c.zipDir = nav->Source;
  EXPECT_TRUE(c.zipDir->GetDisplayRows());
  // The image entry must be navigable from the directory level, which is what makes Enter open it
  // as a container rather than a plain file.
  EXPECT_TRUE(c.zipDir->CanNavigateInto(imageId));
  auto file = c.zipDir->NavigateInto(imageId);
  EXPECT_TRUE(file);
  if (!file) return c;
  // The factory is chosen from the extension that NavigateInto reports, not from anything the test
  // passes in. "games/game.trd" therefore resolves through ".trd" to TRDFactory.
  const DataSourceFactory* factory = c.registry->Get(file->Ext);
  EXPECT_NE(factory, nullptr) << file->Ext;
  if (factory == nullptr) return c;
  // The image is opened with the ZIP directory level as its parent. Its writes go through that
  // level, as the first test shows by reading the archive back.
  auto image = (*factory)(imageId, c.zipDir);
  EXPECT_TRUE(image) << image.error().message;
  if (image) c.image = *image;
  return c;
}

// The image is a TRD with two files inside "games/" of a ZIP; importing a file into it must
// rewrite only that archive entry and leave the archive otherwise intact.
TEST(ZipNested, ATRDInsideAnArchiveOpensChangesAndIsWrittenBack) {
  TempDir t;
  std::string zip = t / "disks.zip";
  Bytes trd = fixtures::MakeTRD({fixtures::CodeFile("LOADER", 2), fixtures::CodeFile("SCREEN", 27)});
  // "gamesx.trd" shares the "games" prefix without being inside the directory, and "notes.txt" is
  // a sibling; both must come through the rewrite unchanged.
  BuildZip(zip, {{"games/game.trd", trd}, {"gamesx.trd", B("not a disk")}, {"games/notes.txt", B("n")}});
  // Raw entry records taken before the change, compared field by field after it.
  auto before = RawEntries(zip);

  Chain c = openChain(t, zip, "games/", "games/game.trd");
  ASSERT_TRUE(c.image);
  EXPECT_EQ(c.image->GetType(), "trd");
  // TR-DOS names are padded with spaces to eight characters, so "LOADER" lists as "LOADER" plus
  // four spaces.
  EXPECT_EQ(names(*c.image), (std::vector<std::string>{"LOADER    ", "SCREEN    "}));

  ItemMetadata md;
  // The item claims to be a 300-byte host file named "added" with a ".bin" extension, matching the
  // 300 bytes that Counting supplies.
  md.FS = FSMetadata{300, false, "added", ".bin"};
  auto st = c.image->ImportItem(fixtures::MemItem("added.bin", fixtures::Counting(300, 9), md));
  ASSERT_TRUE(st) << st.error().message;

  // A rewritten entry keeps its index instead of being appended, so the names come back in build
  // order.
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"games/game.trd", "gamesx.trd", "games/notes.txt"}))
      << "the rewritten image keeps its place";
  auto after = RawEntries(zip);
  // Index 1 and index 2 are the untouched entries and must match in every raw field.
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  // The rewritten entry may change its data and CRC, but its method, time and attributes stay the
  // same.
  EXPECT_EQ(after[0].method, before[0].method);
  EXPECT_EQ(after[0].mtime, before[0].mtime);
  EXPECT_EQ(after[0].attr, before[0].attr);
  auto stored = EntryData(zip, "games/game.trd");
  ASSERT_TRUE(stored);
  // The image keeps its byte size while its contents differ, which shows the new file went into
  // the existing image and did not grow it.
  EXPECT_EQ(stored->size(), trd.size());
  EXPECT_NE(*stored, trd);
  ziptest::ExpectUnzipTestPasses(zip);

  // A fresh chain reads the image back from the archive on disk.
  Chain again = openChain(t, zip, "games/", "games/game.trd");
  ASSERT_TRUE(again.image);
  // "added" is padded to eight characters like the other TR-DOS names.
  EXPECT_EQ(names(*again.image), (std::vector<std::string>{"LOADER    ", "SCREEN    ", "added     "}));
  // Only the archive is left in the directory, so no temporary file from the rewrite remains next
  // to it.
  EXPECT_EQ(ziptest::DirNames(t.Path()), (std::vector<std::string>{"disks.zip"}));
}

TEST(ZipNested, ZXFilesFromDiskAndTapeAreStoredUnderTheirNames) {
  TempDir t;
  std::string zip = t / "mix.zip";
  Bytes trd = fixtures::MakeTRD({fixtures::FileSpec("PROG", 'B', 20, 20, fixtures::Counting(20, 4))});
  Bytes tap = fixtures::TapHeaderFile(3, "screen", 16384, 32768, fixtures::Counting(6912, 2));
  // "out/" is an explicit directory entry with no data, giving the imports a level to land in.
  BuildZip(zip, {{"in/d.trd", trd}, {"in/t.tap", tap}, {"out/"}});

  Chain disk = openChain(t, zip, "in/", "in/d.trd");
  ASSERT_TRUE(disk.image);
  // A second chain over the same archive opens the TAP. Both images share the archive but hold
  // separate sources.
  Chain tape = openChain(t, zip, "in/", "in/t.tap");
  ASSERT_TRUE(tape.image);

  // This is a ZIP level for "out" whose parent is the first chain's archive root, using that
  // chain's registry.
  auto out = NewZIPDataSource(zip, "out", disk.zipRoot, disk.registry);
  // The first listed file of each image is copied out. The entry name is the item's String under
  // "out/", and its stored bytes must equal what ReadItemBytes gives for the item, capped at 64 <<
  // 20 = 67108864 bytes.
  for (const auto& src : {disk.image, tape.image}) {
    auto rows = src->GetDisplayRows();
    ASSERT_TRUE(rows && !rows->empty());
    auto item = src->GetItem((*rows)[0].ID);
    ASSERT_TRUE(item) << item.error().message;
    auto st = out->ImportItem(**item);
    ASSERT_TRUE(st) << st.error().message;
    auto expected = ReadItemBytes(**item, 64 << 20);
    ASSERT_TRUE(expected);
    EXPECT_EQ(EntryData(zip, "out/" + (*item)->String()), *expected) << (*item)->String();
  }
  auto listed = names(*out);
  // Exactly two entries are listed, one from the disk and one from the tape, so neither import
  // replaced the other.
  ASSERT_EQ(listed.size(), 2u);
  ziptest::ExpectUnzipTestPasses(zip);
}

// Hobeta files kept in an archive arrive in images as the TR-DOS files they hold, as
// Hobeta host files do; an entry with a Hobeta name but no valid header is a plain file.
TEST(ZipNested, HobetaEntriesAreUnpackedIntoTRDOSAndTapeImages) {
  TempDir t;
  std::string zip = t / "hob.zip";
  // The program bytes are compared below against both TR-DOS and tape data: the TR-DOS copy holds
  // the first 134 bytes, and the tape copy the first 130.
  const Bytes program = fixtures::BasicBody(fixtures::Counting(100, 1), Bytes(30, 2), 10);
  BuildZip(zip, {{"h/LOADER.$B", fixtures::MakeHobeta(fixtures::FileSpec("LOADER", 'B', 130, 100, program))},
                 {"h/PIC.$C", fixtures::MakeHobeta(fixtures::FileSpec("SCREEN", 'C', 16384, 6912,
                                                                          fixtures::Counting(6912, 5)))},
                 {"h/FAKE.$C", B("not a hobeta file")}});
  // Only ".zip" and ".trd" are registered; the destinations below are built directly, not through
  // the registry.
  auto registry = NewExtensionRegistry();
  registry->Register(".zip", OpenZIPArchive);
  registry->Register(".trd", TRDFactory);
  auto fs = NewFsDataSource(t.Path(), nullptr, registry);
  auto dir = NewZIPDataSource(zip, "h", fs, registry);
  std::vector<ItemPtr> items;
  // Items are fetched by full entry ID from the "h" level and kept, so every destination receives
  // the same three items in the same order.
  for (const char* id : {"h/LOADER.$B", "h/PIC.$C", "h/FAKE.$C"}) {
    auto item = dir->GetItem(id);
    ASSERT_TRUE(item) << id << ": " << item.error().message;
    items.push_back(*item);
  }

  // The in-memory parent holds one empty container of each kind: a TRD and an SCL with no files,
  // an empty TAP and a TZX with no blocks. Each is written back into Files, where the parsers
  // below read it.
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files["/mem/a.trd"] = fixtures::MakeTRD({});
  parent->Files["/mem/a.scl"] = fixtures::MakeSCL({});
  parent->Files["/mem/a.tap"] = {};
  parent->Files["/mem/a.tzx"] = fixtures::TzxFile(1, 20, {});
  const SourcePtr destinations[] = {NewTRDDataSource("/mem/a.trd", parent), NewSCLDataSource("/mem/a.scl", parent),
                                    NewTAPDataSource("/mem/a.tap", parent), NewTZXDataSource("/mem/a.tzx", parent)};
  for (const auto& dst : destinations) {
    for (const auto& item : items) {
      auto st = dst->ImportItem(*item);
      ASSERT_TRUE(st) << dst->GetType() << " " << item->String() << ": " << st.error().message;
    }
  }

  // ASSERT inside the lambda returns only from the lambda, so a wrong file count skips that
  // image's remaining checks but not the other image's.
  auto checkTRDOS = [&](const std::vector<trdos::File>& files, const char* what) {
    ASSERT_EQ(files.size(), 3u) << what;
    EXPECT_EQ(trdos::DisplayName(files[0]), "LOADER.B") << what;
    // TR-DOS keeps the Hobeta header's values: Start 130 and Length 100, as given to FileSpec.
    EXPECT_EQ(files[0].Start, 130) << what;
    EXPECT_EQ(files[0].Length, 100) << what;
    EXPECT_EQ(files[0].AutostartLine, 10) << what;
    EXPECT_EQ(Bytes(files[0].Data.begin(), files[0].Data.begin() + 134), program) << what;
    EXPECT_EQ(trdos::DisplayName(files[1]), "SCREEN.C") << what;
    EXPECT_EQ(files[1].Start, 16384) << what;
    // The 6912-byte screen fills exactly 27 sectors of 256 bytes, since 27 × 256 = 6912.
    EXPECT_EQ(files[1].Data.size(), 27u * 256u) << what;
    // The plain file takes its name from the entry name and its type letter from "$C".
    EXPECT_EQ(trdos::DisplayName(files[2]), "FAKE.C") << what << ": a plain file";
  };
  auto trd = ParseTRD(parent->Files["/mem/a.trd"]);
  ASSERT_TRUE(trd);
  checkTRDOS(trd->Files, "TRD");
  auto scl = ParseSCL(parent->Files["/mem/a.scl"]);
  ASSERT_TRUE(scl);
  checkTRDOS(*scl, "SCL");

  auto checkTape = [&](const std::vector<TAPEntry>& files, const char* what) {
    ASSERT_EQ(files.size(), 3u) << what;
    EXPECT_EQ(std::string(files[0].FileName.begin(), files[0].FileName.end()), "LOADER    ") << what;
    EXPECT_EQ(files[0].FileType, kTapeProgram) << what;
    // On tape the two BASIC header values appear swapped compared with TR-DOS: the tape Length is
    // 130 (TR-DOS Start) and the tape Start is 100 (TR-DOS Length).
    EXPECT_EQ(files[0].Length, 130) << what;
    EXPECT_EQ(files[0].Start, 100) << what;
    EXPECT_EQ(files[0].AutostartLine, 10) << what;
    // The tape block carries only the first 130 bytes, the tape Length, and not the 134 that
    // TR-DOS holds.
    EXPECT_EQ(*files[0].Data, Bytes(program.begin(), program.begin() + 130)) << what;
    EXPECT_EQ(files[1].FileType, kTapeBytes) << what;
    EXPECT_EQ(files[1].Start, 16384) << what;
    // The screen arrives as exactly its 6912 bytes, without the sector padding it has on TR-DOS.
    EXPECT_EQ(*files[1].Data, fixtures::Counting(6912, 5)) << what;
    // Tape names are padded to ten characters.
    EXPECT_EQ(std::string(files[2].FileName.begin(), files[2].FileName.end()), "FAKE      ") << what;
  };
  auto tap = ParseTAP(parent->Files["/mem/a.tap"]);
  ASSERT_TRUE(tap);
  checkTape(*tap, "TAP");
  auto tzx = ParseTZX(parent->Files["/mem/a.tzx"]);
  ASSERT_TRUE(tzx);
  std::vector<TAPEntry> tzxFiles;
  // Only TZX blocks that carry a tape file with a header are collected, so the TZX result can be
  // checked with the same lambda as the TAP.
  for (const auto& b : *tzx) {
    if (b.TapeFile && b.TapeFile->HasHeader) tzxFiles.push_back(*b.TapeFile);
  }
  checkTape(tzxFiles, "TZX");
}

}  // namespace
}  // namespace tolvane
