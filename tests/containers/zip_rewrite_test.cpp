// ZIP changes: hex-edit save, rename, delete, imports, exports, and failures that must not harm the archive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "containers/zip_test_support.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fs/datasource_fs.hpp"
#include "fs/file_item.hpp"
#include "zip/datasource_zip.hpp"
#include "zip/zip.hpp"

namespace tolvane {
namespace {

using fixtures::MemItem;
using fixtures::PathExists;
using fixtures::ReadFileBytes;
using fixtures::TempDir;
using ziptest::B;
using ziptest::BuildZip;
using ziptest::DirNames;
using ziptest::EntryData;
using ziptest::EntryNames;
using ziptest::ExpectUnzipTestPasses;
using ziptest::Raw;
using ziptest::RawEntries;

// Linear search by entry name. The returned pointer points into entries and is valid only while
// that vector lives; a null result means no entry has that name.
const Raw* rawOf(const std::vector<Raw>& entries, const std::string& name) {
  for (const auto& r : entries) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Returns the permission bits including set-id and sticky (07777). The stat result is not checked,
// so a path that cannot be read gives 0.
std::uint32_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// An unchanged inode shows the archive file was not replaced by a rewrite.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// A linear congruential generator gives deterministic bytes per seed. Each output takes the top
// eight bits of the state, whose period is longer than that of the low bits. The data is close to
// incompressible, so deflate does not make it smaller.
Bytes pseudoRandom(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// An archive made by zip(1), whose entries carry the Unix time and owner extra fields
// that libzip never writes itself.
std::string buildWithZipTool(const TempDir& t) {
  // Three files are made: a short text, a 5000-byte binary in a subdirectory, and a 3000-byte
  // text.
  t.Write("src/a.txt", std::string("alpha"));
  t.Write("src/dir/b.bin", Bytes(5000, 'b'));
  t.Write("src/c.txt", std::string(3000, 'c'));
  ::chmod((t / "src/a.txt").c_str(), 0640);
  // -r also adds a "dir/" entry before "dir/b.bin".
  std::string cmd = "cd '" + t.Path() + "/src' && zip -q -r ../z.zip a.txt dir c.txt";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return t / "z.zip";
}

// Headers with the fields an edit changes (CRC, sizes, offset) blanked.
std::vector<ziptest::CentralRecord> withoutDataFields(std::vector<ziptest::CentralRecord> records) {
  // The offsets follow the ZIP format. In a central record, bytes 16–27 are the CRC-32 and the
  // compressed and uncompressed sizes, and bytes 42–45 are the local header offset. In a local
  // header, bytes 14–25 hold the same CRC and sizes.
  for (auto& r : records) {
    std::fill(r.record.begin() + 16, r.record.begin() + 28, 0);
    std::fill(r.record.begin() + 42, r.record.begin() + 46, 0);
    std::fill(r.local.begin() + 14, r.local.begin() + 26, 0);
  }
  return records;
}

// zipinfo's line for each entry (permissions, version and system, size, text or binary,
// method, time, name), without the archive's size and totals.
std::string zipinfoEntries(const std::string& zip) {
  std::string out;
  // zipinfo -T prints times in a sortable decimal form, so a changed second shows up in the
  // comparison.
  std::istringstream lines(ziptest::RunText("zipinfo -T '" + zip + "'"));
  for (std::string line; std::getline(lines, line);) {
    // Entry lines start with a permission string beginning "-" for files or "d" for directories,
    // which drops the header and total lines.
    if (!line.empty() && (line[0] == '-' || line[0] == 'd')) out += line + "\n";
  }
  return out;
}

// A save from the hex editor changes an entry's data and nothing else: the entry keeps
// its place, method, time, attributes, extra fields and "version made by"; the other
// entries keep every stored byte.
TEST(ZipWrite, HexEditSaveKeepsTheEntryInPlaceWithAllItsHeaders) {
  if (!ziptest::HaveTool("zip")) GTEST_SKIP() << "zip(1) not installed";
  TempDir t;
  t.Write("src/a.txt", std::string("alpha"));
  t.Write("src/dir/b.bin", Bytes(5000, 'b'));
  t.Write("src/c.txt", std::string(3000, 'c'));
  ::chmod((t / "src/a.txt").c_str(), 0640);
  // .txt files stored, everything else deflated.
  ASSERT_EQ(std::system(("cd '" + t.Path() + "/src' && zip -q -n .txt -r ../z.zip a.txt dir c.txt").c_str()), 0);
  const std::string zip = t / "z.zip";
  ::chmod(zip.c_str(), 0640);
  const auto before = RawEntries(zip);
  const auto records = ziptest::CentralRecords(zip);
  ASSERT_EQ(EntryNames(zip), (std::vector<std::string>{"a.txt", "dir/", "dir/b.bin", "c.txt"}));
  ASSERT_EQ(rawOf(before, "a.txt")->method, ZIP_CM_STORE);
  ASSERT_EQ(rawOf(before, "dir/b.bin")->method, ZIP_CM_DEFLATE);
  ASSERT_TRUE(rawOf(before, "a.txt")->extraIds.contains(0x5455)) << "zip(1) writes a Unix time field";
  // An empty string, when zipinfo is missing, turns off the zipinfo comparison at the end.
  const std::string zipinfoBefore = ziptest::HaveTool("zipinfo") ? zipinfoEntries(zip) : "";

  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());
  auto a = src->GetItem("a.txt");
  ASSERT_TRUE(a);
  // Write replaces the whole entry content, here with five bytes in place of five bytes of the
  // stored entry.
  auto st = (*a)->Write(B("Alpha"));
  ASSERT_TRUE(st) << st.error().message;
  // The "dir/" level gets the root as parent and is listed before GetItem, as a panel would list
  // it.
  auto dir = NewZIPDataSource(zip, "dir/", src, nullptr);
  ASSERT_TRUE(dir->GetDisplayRows());
  auto b = dir->GetItem("dir/b.bin");
  ASSERT_TRUE(b);
  // A single changed byte in the deflated entry is enough to change its compressed data and CRC.
  Bytes edited(5000, 'b');
  edited[0] = 'B';
  st = (*b)->Write(edited);
  ASSERT_TRUE(st) << st.error().message;

  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"a.txt", "dir/", "dir/b.bin", "c.txt"}));
  EXPECT_EQ(EntryData(zip, "a.txt"), B("Alpha"));
  EXPECT_EQ(EntryData(zip, "dir/b.bin"), edited);
  const auto after = RawEntries(zip);
  for (const char* untouched : {"dir/", "c.txt"}) EXPECT_EQ(*rawOf(after, untouched), *rawOf(before, untouched));
  // After CRC, sizes and offsets are blanked, every central and local header must match byte for
  // byte, including extra fields and "version made by".
  EXPECT_EQ(withoutDataFields(ziptest::CentralRecords(zip)), withoutDataFields(records))
      << "every header keeps its fields apart from CRC, sizes and offset";
  EXPECT_EQ(modeOf(zip), 0640u) << "the archive keeps its permission bits";
  // Only the source folder and the archive remain, with no temporary file next to the archive.
  EXPECT_EQ(DirNames(t.Path()), (std::vector<std::string>{"src", "z.zip"}));
  ExpectUnzipTestPasses(zip);
  if (!zipinfoBefore.empty()) {
    EXPECT_EQ(zipinfoEntries(zip), zipinfoBefore);
  }
}

TEST(ZipWrite, RenameMovesDirectoriesWithEverythingInThemAndKeepsOrder) {
  TempDir t;
  std::string zip = t / "r.zip";
  // The entries give the rename a directory entry with children, a lookalike "gamesx.trd", an
  // implied directory "implicit/" with no entry of its own, and the unsafe name "../evil".
  BuildZip(zip, {{"games/"},
                 {"games/a.trd", B("aaa")},
                 {"gamesx.trd", B("x")},
                 {"games/sub/b.bin", Bytes(900, 7)},
                 {"other.txt", B("o")},
                 {"implicit/f", B("f")},
                 {"../evil", B("e")}});
  auto before = RawEntries(zip);
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);

  // A directory ID ends in "/", while the new name is a bare name; every entry under "games/" is
  // renamed along with it.
  auto st = src->RenameItem("games/", "progs");
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(EntryNames(zip),
            (std::vector<std::string>{"progs/", "progs/a.trd", "gamesx.trd", "progs/sub/b.bin", "other.txt",
                                      "implicit/f", "../evil"}));
  auto after = RawEntries(zip);
  // Renamed entries must equal their old raw records except for the name, so the data, method,
  // time and attributes are carried over.
  for (auto [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"games/a.trd", "progs/a.trd"},
                                                        {"games/sub/b.bin", "progs/sub/b.bin"},
                                                        {"gamesx.trd", "gamesx.trd"}}) {
    Raw expected = *rawOf(before, from);
    expected.name = to;
    EXPECT_EQ(*rawOf(after, to), expected) << from << " keeps its data, method, time and attributes";
  }

  // On a sub-level the new name is relative to that level, so "z.trd" becomes "progs/z.trd".
  auto sub = NewZIPDataSource(zip, "progs", src, nullptr);
  ASSERT_TRUE(sub->RenameItem("progs/a.trd", "z.trd"));
  // A directory that exists only as a prefix of entry names can still be renamed, which moves
  // "implicit/f" to "explicit/f".
  ASSERT_TRUE(src->RenameItem("implicit/", "explicit"));
  EXPECT_EQ(EntryNames(zip),
            (std::vector<std::string>{"progs/", "progs/z.trd", "gamesx.trd", "progs/sub/b.bin", "other.txt",
                                      "explicit/f", "../evil"}));
  ExpectUnzipTestPasses(zip);

  // Refusals leave the file exactly as it was, down to the inode.
  const Bytes bytes = ReadFileBytes(zip);
  const ino_t inode = inodeOf(zip);
  struct Refusal {
    std::string id, newName, message;
  };
  // The cases are a name held by a file, a name held only by an implied directory (for both a
  // directory and a file), a move of a directory into itself, an unsafe name, and an ID that is
  // not in the listing.
  const std::vector<Refusal> refusals = {
      {"gamesx.trd", "other.txt", "entry already exists in zip: other.txt"},
      {"progs/", "explicit", "entry already exists in zip: explicit"},
      {"gamesx.trd", "explicit", "entry already exists in zip: explicit"},
      {"progs/", "progs/inner", "cannot move a directory into itself: progs/inner"},
      {"other.txt", "../up", "unsafe entry name: ../up"},
      {"missing", "x", "missing has changed on disk since it was listed; nothing was written"},
  };
  for (const auto& r : refusals) {
    auto res = src->RenameItem(r.id, r.newName);
    ASSERT_FALSE(res) << r.id;
    EXPECT_EQ(res.error().message, r.message);
  }
  // Renaming an entry to its own name succeeds without writing anything.
  ASSERT_TRUE(src->RenameItem("other.txt", "other.txt"));
  EXPECT_EQ(ReadFileBytes(zip), bytes);
  EXPECT_EQ(inodeOf(zip), inode) << "no rewrite for a refused or empty rename";

  // An entry listed whole because of its unsafe name is renamed to a whole new name.
  ASSERT_TRUE(src->RenameItem("../evil", "rescued"));
  EXPECT_EQ(EntryData(zip, "rescued"), B("e"));
  EXPECT_EQ(DirNames(t.Path()), (std::vector<std::string>{"r.zip"}));
}

TEST(ZipWrite, RenameToANameInsideTheRenamedDirectoryUsesNoClashingIntermediateNames) {
  TempDir t;
  std::string zip = t / "c.zip";
  // Renaming a/b to a moves a/b/b/y onto a/b/y, which is itself being renamed to a/y.
  BuildZip(zip, {{"a/b/y", B("1")}, {"a/b/b/y", B("2")}});
  // Each entry must move exactly once. "1" ending at "a/y" and "2" at "a/b/y" shows that "a/b/b/y"
  // was not first moved onto "a/b/y" and then moved again to "a/y".
  ASSERT_TRUE(RenameItemInZIP(zip, "a/b/", "a"));
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"a/y", "a/b/y"}));
  EXPECT_EQ(EntryData(zip, "a/y"), B("1"));
  EXPECT_EQ(EntryData(zip, "a/b/y"), B("2"));
}

TEST(ZipWrite, DeleteRemovesDirectoriesWithEverythingBelowButNotLookalikes) {
  TempDir t;
  std::string zip = t / "d.zip";
  BuildZip(zip, {{"games/"},
                 {"games/a.trd", B("a")},
                 {"gamesx.trd", B("x")},
                 {"games/sub/deep.bin", B("d")},
                 {"implicit/one", B("1")},
                 {"implicit/two", B("2")},
                 {"keep.txt", B("k")}});
  auto before = RawEntries(zip);
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  const Bytes whole = ReadFileBytes(zip);
  // A list holding one unknown ID fails as a whole, and the valid "games/" is not deleted either.
  EXPECT_EQ(src->DeleteItems({"games/", "not-listed"}).error().message,
            "not-listed has changed on disk since it was listed; nothing was written");
  EXPECT_EQ(ReadFileBytes(zip), whole) << "nothing was deleted";
  // Deleting "implicit/" removes every entry under that prefix even though the directory has no
  // entry of its own, while "gamesx.trd" survives despite sharing the "games" prefix.
  auto st = src->DeleteItems({"games/", "implicit/"});
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"gamesx.trd", "keep.txt"}));
  EXPECT_EQ(*rawOf(RawEntries(zip), "gamesx.trd"), *rawOf(before, "gamesx.trd"));
  ExpectUnzipTestPasses(zip);

  // IDs of another level are not this level's items: nothing changes.
  auto games = NewZIPDataSource(zip, "games", src, nullptr);
  const Bytes bytes = ReadFileBytes(zip);
  EXPECT_FALSE(games->DeleteItems({"keep.txt"}));
  EXPECT_EQ(ReadFileBytes(zip), bytes);

  // Deleting everything leaves an empty archive, not a missing file.
  ASSERT_TRUE(src->DeleteItems({"gamesx.trd", "keep.txt"}));
  ASSERT_TRUE(PathExists(zip));
  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_TRUE(rows->empty());
  EXPECT_EQ(src->GetStatusLine(0), "Dirs: 0 | Files: 0");
  auto added = src->ImportItem(MemItem("again.txt", B("back")));
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"again.txt"}));
}

TEST(ZipWrite, HostDirectoryReplacesTheArchiveDirectoryOfTheSameName) {
  TempDir t;
  std::string zip = t / "h.zip";
  // The archive holds an old "games/" with a file that the host folder does not have, plus a
  // lookalike "gamesx/y" that must be kept.
  BuildZip(zip, {{"games/"}, {"games/b.trd", B("old")}, {"keep.txt", B("k")}, {"gamesx/y", B("y")}});
  t.Write("host/games/a.trd", std::string("new trd"));
  t.Write("host/games/sub/c.bin", std::string("c"));
  t.MkDir("host/games/empty");
  ::chmod((t / "host/games/sub/c.bin").c_str(), 0600);
  auto fs = NewFsDataSource(t / "host", nullptr, nullptr);
  ASSERT_TRUE(fs->GetDisplayRows());
  auto games = fs->GetItem(t / "host/games");
  ASSERT_TRUE(games);

  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());
  auto st = src->ImportItem(**games);
  ASSERT_TRUE(st) << st.error().message;
  // Kept entries stay first in their old order, and the old "games/" entries, including
  // "games/b.trd", are gone. The new ones are appended with directories before files.
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"keep.txt", "gamesx/y", "games/", "games/empty/",
                                                       "games/sub/", "games/a.trd", "games/sub/c.bin"}));
  EXPECT_EQ(EntryData(zip, "games/a.trd"), B("new trd"));
  auto raw = RawEntries(zip);
  // The upper 16 bits of the external attributes hold the Unix mode, so shifting right by 16
  // exposes the type and permission bits.
  EXPECT_EQ((rawOf(raw, "games/sub/c.bin")->attr >> 16) & 0777, 0600u);
  EXPECT_TRUE(S_ISDIR(rawOf(raw, "games/empty/")->attr >> 16));
  EXPECT_TRUE(src->GetStatusLine(0) == "Dirs: 0 | Files: 0") << "the import empties the loaded list";
  ExpectUnzipTestPasses(zip);
  EXPECT_EQ(DirNames(t.Path()), (std::vector<std::string>{"h.zip", "host"}));
}

TEST(ZipWrite, FilesGoIntoTheListedSubdirectoryUnderTheirItemName) {
  TempDir t;
  std::string zip = t / "s.zip";
  // "sub/new.bin" already exists, so the import replaces it; the new entry is appended after the
  // other entries rather than keeping the old place.
  BuildZip(zip, {{"sub/old.bin", B("old")}, {"sub/new.bin", B("stale")}, {"top.txt", B("t")}});
  auto root = NewZIPDataSource(zip, "", nullptr, nullptr);
  auto sub = NewZIPDataSource(zip, "sub", root, nullptr);

  ItemMetadata md;
  md.Permissions = 04751;  // no set-id bit ever reaches the archive
  auto st = sub->ImportItem(MemItem("new.bin", B("fresh"), md));
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"sub/old.bin", "top.txt", "sub/new.bin"}));
  EXPECT_EQ(EntryData(zip, "sub/new.bin"), B("fresh"));
  // Importing with 04751 stores 0751 in the attributes.
  EXPECT_EQ((rawOf(RawEntries(zip), "sub/new.bin")->attr >> 16) & 07777, 0751u);
  ExpectUnzipTestPasses(zip);

  const Bytes bytes = ReadFileBytes(zip);
  ItemMetadata dirMd;
  // A directory item with no host or archive folder behind it cannot be imported into a ZIP level.
  dirMd.FS = FSMetadata{0, true, "d", ""};
  auto unsupported = sub->ImportItem(MemItem("d", {}, dirMd));
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().message,
            "only host and archive folders can be copied here");
  // A name that would climb out of the archive root is refused before anything is written; the
  // bytes checked afterwards prove it.
  auto hostile = root->ImportItem(MemItem("../escape", B("x")));
  ASSERT_FALSE(hostile);
  EXPECT_EQ(hostile.error().message, "unsafe entry name: ../escape");
  EXPECT_EQ(ReadFileBytes(zip), bytes);
}

TEST(ZipWrite, DirectoriesCopyBetweenArchivesAndWithinOne) {
  TempDir t;
  std::string from = t / "from.zip";
  std::string to = t / "to.zip";
  // The source directory holds one entry whose name climbs out of "pack/".
  BuildZip(from, {{"pack/"},
                  {"pack/a.trd", Bytes(4000, 1)},
                  {"pack/deep/b.tap", B("b")},
                  {"pack/../../bad", B("x")},
                  {"other", B("o")}});
  // "dest/pack/stale" exists already and must be gone after the import, because the copied "pack"
  // replaces that directory.
  BuildZip(to, {{"dest/pack/stale", B("s")}, {"dest/keep", B("k")}});
  auto fromRoot = NewZIPDataSource(from, "", nullptr, nullptr);
  auto pack = fromRoot->GetItem("pack/");
  ASSERT_TRUE(pack);
  auto dest = NewZIPDataSource(to, "dest", nullptr, nullptr);

  // The import reports failure for the refused entry yet still writes the other entries of "pack".
  auto st = dest->ImportItem(**pack);
  ASSERT_FALSE(st) << "the unsafe entry is reported";
  EXPECT_EQ(st.error().message, "refused entries with unsafe names: pack/../../bad");
  EXPECT_EQ(EntryNames(to),
            (std::vector<std::string>{"dest/keep", "dest/pack/", "dest/pack/a.trd", "dest/pack/deep/b.tap"}));
  EXPECT_EQ(EntryData(to, "dest/pack/a.trd"), Bytes(4000, 1));
  ExpectUnzipTestPasses(to);

  // Within one archive: the source entries are read from the archive being replaced.
  auto fromSub = NewZIPDataSource(from, "pack/deep", fromRoot, nullptr);
  auto copy = fromSub->ImportItem(**pack);
  ASSERT_FALSE(copy);
  EXPECT_EQ(EntryData(from, "pack/deep/pack/a.trd"), Bytes(4000, 1));
  EXPECT_EQ(EntryData(from, "pack/deep/pack/deep/b.tap"), B("b"));
  EXPECT_EQ(EntryData(from, "pack/deep/b.tap"), B("b"));
  ExpectUnzipTestPasses(from);
}

// An item whose stream breaks after some bytes, like a disk that fails mid-copy.
class BrokenItem : public PanelItem {
 public:
  std::string ID() const override { return "broken.bin"; }
  std::string String() const override { return "broken.bin"; }
  ItemMetadata GetMetadata() const override { return {}; }
  Result<std::unique_ptr<ByteReader>> GetReader() const override {
    class Reader : public ByteReader {
     public:
      // Reads come in 4096-byte pieces with byte value (offset + i) × 31. After 49 reads, 200704
      // bytes have been sent, which passes 200000, so the 50th read fails.
      Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
        if (sent_ >= 200000) return Fail("device on fire");
        std::size_t n = std::min<std::size_t>(buf.size(), 4096);
        for (std::size_t i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>((sent_ + i) * 31);
        sent_ += n;
        return n;
      }

     private:
      std::size_t sent_ = 0;
    };
    return std::unique_ptr<ByteReader>(new Reader);
  }
  // The item cannot be written; only its reader is used here.
  Status Write(ByteSpan) override { return Fail("read only"); }
};

TEST(ZipWrite, AFailedRewriteLeavesTheArchiveByteIdenticalWithNoTemporaryFile) {
  TempDir t;
  std::string zip = t / "a.zip";
  BuildZip(zip, {{"one.txt", B("1")}, {"dir/two.bin", pseudoRandom(50000, 2)}});
  const Bytes original = ReadFileBytes(zip);
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);

  struct Case {
    std::string what;
    std::function<Status()> run;
    std::string expected;  // part of the message
  };
  // The cases cover the three ways a source can fail: a stream that breaks partway, an entry whose
  // reader cannot be opened, and a source archive entry whose stored bytes fail their CRC check.
  const std::vector<Case> cases = {
      {"stream breaks", [&] { return src->ImportItem(BrokenItem()); }, "broken.bin: device on fire"},
      {"entry cannot be opened",
       [&] {
         ZipEntry e;
         e.EntryPath = "gone.bin";
         e.Open = []() -> Result<std::unique_ptr<ByteReader>> { return Fail("open gone.bin: No such file"); };
         return AddFilesToZIP(zip, {e});
       },
       "open gone.bin: No such file"},
      {"entry of the source archive is corrupt",
       [&] {
         t.MkDir("other");
         std::string other = t / "other/src.zip";
         const std::string marker(64, 'M');
         // The marker is stored uncompressed, so its 64 'M' bytes appear as they are in the file
         // and can be found and altered.
         BuildZip(other, {{"pack/x.bin", B(marker), ZIP_CM_STORE}});
         Bytes raw = ReadFileBytes(other);
         auto at = std::search(raw.begin(), raw.end(), marker.begin(), marker.end());
         EXPECT_NE(at, raw.end());
         *at = 'N';  // the stored bytes no longer match their CRC
         t.Write("other/src.zip", raw);
         auto pack = NewZIPDataSource(other, "", nullptr, nullptr)->GetItem("pack/");
         EXPECT_TRUE(pack);
         auto st = src->ImportItem(**pack);
         // The helper archive is removed before returning, so the directory check after each case
         // sees only a.zip.
         std::filesystem::remove_all(t / "other");
         return st;
       },
       "CRC error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto st = c.run();
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().message.find(c.expected), std::string::npos) << st.error().message;
    // After every failure the archive must match its original bytes exactly, and no temporary file
    // may remain.
    EXPECT_EQ(ReadFileBytes(zip), original);
    EXPECT_EQ(DirNames(t.Path()), (std::vector<std::string>{"a.zip"}));
  }
}

TEST(ZipWrite, AFullDiskLeavesTheArchiveByteIdenticalWithNoTemporaryFile) {
  TempDir t;
  std::string zip = t / "a.zip";
  // The stored random entry keeps the archive about 100000 bytes large, so the file-size limit
  // sits just above it.
  BuildZip(zip, {{"one.txt", B("1")}, {"two.bin", pseudoRandom(100000, 3), ZIP_CM_STORE}});
  const Bytes original = ReadFileBytes(zip);

  // A file-size limit makes every write past it fail with EFBIG, as a full disk would
  // fail with ENOSPC; the child process carries the limit so the test runner does not.
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipefd[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit is the archive size plus 20000 bytes. Rewriting it with 300000 more
    // near-incompressible bytes must pass that limit, and the write then fails.
    rlimit lim{static_cast<rlim_t>(original.size() + 20000), static_cast<rlim_t>(original.size() + 20000)};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    MemoryReader r(pseudoRandom(300000, 4));
    auto st = AddFileToZIP(zip, "big.bin", r);
    std::string msg = st ? "ok" : st.error().message;
    (void)!::write(pipefd[1], msg.data(), msg.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string msg;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal would not count as a normal exit and fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(msg, "ok");
  // The error must come from writing the archive, not from reading the new data.
  EXPECT_NE(msg.find("write zip"), std::string::npos) << msg;
  EXPECT_EQ(ReadFileBytes(zip), original);
  EXPECT_EQ(DirNames(t.Path()), (std::vector<std::string>{"a.zip"}));
}

TEST(ZipWrite, ALinkedArchiveStaysALinkAndKeepsModeAndOwner) {
  TempDir t;
  t.MkDir("real");
  std::string target = t / "real/a.zip";
  BuildZip(target, {{"x.txt", B("x")}});
  ::chmod(target.c_str(), 0604);
  // Only root can give the target another owner; 65534 is then the uid and gid checked after the
  // rewrite.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  }
  std::string link = t / "link.zip";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

  auto src = NewZIPDataSource(link, "", nullptr, nullptr);
  // The archive is opened and rewritten through the symlink path.
  ASSERT_TRUE(src->ImportItem(MemItem("y.txt", B("y"))));
  struct stat lst {};
  ASSERT_EQ(::lstat(link.c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode)) << "the link was replaced by a regular file";
  EXPECT_EQ(EntryNames(target), (std::vector<std::string>{"x.txt", "y.txt"}));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // The target's folder holds only the archive afterwards, with no temporary file.
  EXPECT_EQ(DirNames(t / "real"), (std::vector<std::string>{"a.zip"}));
}

TEST(ZipExport, HostileEntriesAreRefusedAndTheRestIsCopied) {
  TempDir t;
  std::string zip = t / "h.zip";
  // The entries combine a file with set-id bits (04777), two names that climb out through "..", a
  // top-level "../" name and an absolute path.
  BuildZip(zip, {{"dir/"},
                 {"dir/ok.txt", B("ok"), ZIP_CM_DEFLATE, S_IFREG | 04777},
                 {"dir/../../evil", B("evil")},
                 {"dir/sub/../../../evil2", B("evil")},
                 {"dir/sub/x.bin", B("x"), ZIP_CM_STORE, S_IFREG | 0600},
                 {"dir/empty/"},
                 {"../evil3", B("evil")},
                 {"/tmp/evil4", B("evil")}});
  t.MkDir("out/dest");
  std::string dest = t / "out/dest";
  // An existing file at the destination is overwritten by the copy.
  t.Write("out/dest/dir/ok.txt", std::string("old content"));
  auto fs = NewFsDataSource(dest, nullptr, nullptr);
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());

  auto dir = src->GetItem("dir/");
  ASSERT_TRUE(dir);
  // Exporting "dir/" fails because of the two refused entries, yet every other entry under it is
  // written.
  auto st = fs->ImportItem(**dir);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "refused entries with unsafe names: dir/../../evil, dir/sub/../../../evil2");
  EXPECT_EQ(ReadFileBytes(dest + "/dir/ok.txt"), B("ok"));
  EXPECT_EQ(ReadFileBytes(dest + "/dir/sub/x.bin"), B("x"));
  EXPECT_TRUE(std::filesystem::is_directory(dest + "/dir/empty"));
  // umask can only be read by setting it, so it is set to 0 and the old value restored at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // 04777 drops its set-id bit and then goes through the umask, so with umask 022 the file gets
  // 0755.
  EXPECT_EQ(modeOf(dest + "/dir/ok.txt"), 0777u & ~mask) << "no set-id bits from an archive";
  EXPECT_EQ(modeOf(dest + "/dir/sub/x.bin"), 0600u);

  // Unsafe top-level entries exported one at a time are refused with the singular message.
  for (const char* id : {"../evil3", "/tmp/evil4"}) {
    auto item = src->GetItem(id);
    ASSERT_TRUE(item) << id;
    auto res = fs->ImportItem(**item);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message, std::string("refused entry with unsafe name: ") + id);
  }
  EXPECT_EQ(DirNames(t.Path()), (std::vector<std::string>{"h.zip", "out"}));
  EXPECT_EQ(DirNames(t / "out"), (std::vector<std::string>{"dest"}));
  EXPECT_EQ(DirNames(dest), (std::vector<std::string>{"dir"}));
  EXPECT_EQ(DirNames(dest + "/dir"), (std::vector<std::string>{"empty", "ok.txt", "sub"}));
  EXPECT_FALSE(PathExists("/tmp/evil4"));

  // Plain files copy out like any other item.
  auto file = NewZIPDataSource(zip, "dir/sub", src, nullptr)->GetItem("dir/sub/x.bin");
  ASSERT_TRUE(file);
  t.MkDir("flat");
  ASSERT_TRUE(NewFsDataSource(t / "flat", nullptr, nullptr)->ImportItem(**file));
  EXPECT_EQ(ReadFileBytes(t / "flat/x.bin"), B("x"));
}

TEST(ZipConcurrency, ListingWhileABackgroundImportRewritesTheArchive) {
  TempDir t;
  std::string zip = t / "c.zip";
  BuildZip(zip, {{"seed.txt", B("s")}});
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  std::atomic<bool> done{false};
  std::string importError;
  // The background thread adds 25 files of 20000 bytes each and stops at the first error, which is
  // read only after join.
  std::thread importer([&] {
    for (int i = 0; i < 25 && importError.empty(); ++i) {
      auto st = src->ImportItem(
          MemItem(fmt::format("f{:02}.bin", i), pseudoRandom(20000, static_cast<std::uint32_t>(i))));
      if (!st) importError = st.error().message;
    }
    done = true;
  });
  std::size_t last = 0;
  int listings = 0;
  // The loop lists at least once, even if the importer finishes before the first listing.
  while (!done || listings == 0) {
    auto rows = src->GetDisplayRows();
    ASSERT_TRUE(rows) << "a listing saw a half-written archive: " << rows.error().message;
    // Each listing sees at least as many rows as the one before, so it never sees an archive half
    // rewritten.
    EXPECT_GE(rows->size(), last) << "entries only ever get added";
    last = rows->size();
    (void)src->GetStatusLine(0);
    ++listings;
  }
  importer.join();
  EXPECT_EQ(importError, "");
  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows);
  // 26 rows are the seed entry plus the 25 imported files.
  EXPECT_EQ(rows->size(), 26u);
  ExpectUnzipTestPasses(zip);
}

}  // namespace
}  // namespace tolvane

namespace tolvane {
namespace {

// A replace and a delete on archives of every layout: plain ones are spliced from
// byte ranges (their comment kept), the rest (a stub before the first entry, ZIP64
// records from zip -fz) go through libzip. Either way every other entry keeps its
// stored bytes and unzip accepts the result.
TEST(ZipWrite, EveryLayoutIsRewrittenAndKeepsItsOtherEntries) {
  // build returns the path of the archive it made, and keepsComment marks the one layout whose
  // archive comment is checked afterwards.
  struct Layout {
    std::string what;
    std::function<std::string(const TempDir&)> build;
    bool keepsComment;
  };
  const std::vector<Layout> layouts = {
      {"libzip, with a comment",
       [](const TempDir& t) {
         const std::string zip = t / "z.zip";
         BuildZip(zip, {{"a.txt", B("alpha")}, {"dir/b.bin", Bytes(5000, 'b')}, {"c.txt", Bytes(3000, 'c')}});
         int err = 0;
         // libzip writes the comment when zip_close commits the archive.
         zip_t* za = zip_open(zip.c_str(), 0, &err);
         zip_set_archive_comment(za, "hello", 5);
         zip_close(za);
         return zip;
       },
       true},
      {"zip(1)", [](const TempDir& t) { return buildWithZipTool(t); }, false},
      {"a stub before the first entry",
       [](const TempDir& t) {
         const std::string zip = buildWithZipTool(t);
         // For each of the 25 arguments from seq, printf prints "STUB" and then prints the
         // argument with zero width, giving 100 stub bytes in front of the archive. zip -A then
         // adjusts the offsets for them.
         const std::string cmd = "cd '" + t.Path() + "' && printf 'STUB%.0s' $(seq 25) > s.zip && cat z.zip >> s.zip && zip -qA s.zip";
         EXPECT_EQ(std::system(cmd.c_str()), 0);
         return t / "s.zip";
       },
       false},
      {"ZIP64 records",
       [](const TempDir& t) {
         t.Write("src/a.txt", std::string("alpha"));
         t.Write("src/dir/b.bin", Bytes(5000, 'b'));
         t.Write("src/c.txt", std::string(3000, 'c'));
         // -fz forces ZIP64 records even for small entries.
         const std::string cmd = "cd '" + t.Path() + "/src' && zip -q -fz -r ../z64.zip a.txt dir c.txt";
         EXPECT_EQ(std::system(cmd.c_str()), 0);
         return t / "z64.zip";
       },
       false},
  };
  if (!ziptest::HaveTool("zip")) GTEST_SKIP() << "zip(1) is not installed";
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    TempDir t;
    const std::string zip = l.build(t);
    const auto before = RawEntries(zip);
    std::vector<std::string> names = EntryNames(zip);
    // The expected order has "a.txt" moved to the end, since AddFileToZIP removes the old entry
    // and appends the new one.
    std::erase(names, "a.txt");
    names.push_back("a.txt");
    MemoryReader r(B("new alpha"));
    auto st = AddFileToZIP(zip, "a.txt", r);
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(EntryNames(zip), names) << "the replaced entry goes last";
    EXPECT_EQ(EntryData(zip, "a.txt"), B("new alpha"));
    // The other entries keep every raw field, including their stored data.
    for (const char* kept : {"dir/b.bin", "c.txt"}) EXPECT_EQ(*rawOf(RawEntries(zip), kept), *rawOf(before, kept)) << kept;
    ExpectUnzipTestPasses(zip);

    ASSERT_TRUE(DeleteItemsFromZIP(zip, {"dir/"}));
    // Deleting "dir/" removes the directory entry and everything under it.
    std::erase_if(names, [](const std::string& n) { return n.starts_with("dir/"); });
    EXPECT_EQ(EntryNames(zip), names);
    EXPECT_EQ(*rawOf(RawEntries(zip), "c.txt"), *rawOf(before, "c.txt"));
    ExpectUnzipTestPasses(zip);
    // Only the libzip-built archive has a comment to check.
    if (l.keepsComment) {
      int err = 0;
      zip_t* za = zip_open(zip.c_str(), ZIP_RDONLY, &err);
      ASSERT_NE(za, nullptr);
      int len = 0;
      // ZIP_FL_ENC_RAW returns the comment bytes without converting their encoding, and len holds
      // their length.
      const char* comment = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW);
      EXPECT_EQ(std::string(comment ? comment : "", static_cast<std::size_t>(len)), "hello");
      zip_discard(za);
    }
  }
}

// New content for an entry on archives of every layout (entries followed by data
// descriptors among them): it stays in its place with its method, time, attributes
// and extra fields, and every other entry keeps its stored bytes.
TEST(ZipWrite, AnEntryGetsNewContentInItsPlaceInEveryLayout) {
  if (!ziptest::HaveTool("zip")) GTEST_SKIP() << "zip(1) is not installed";
  struct Layout {
    std::string what;
    std::string build;  // run in a folder holding a.txt, dir/b.bin and c.txt; makes z.zip
    std::string entry;  // the entry given new content
    // For spliced layouts the whole headers are compared after CRC, sizes and offset are blanked;
    // the others are compared only through their raw entry records.
    bool spliced;       // a plain archive: every header keeps every byte but CRC, sizes and offset
  };
  const std::vector<Layout> layouts = {
      {"zip(1), stored", "zip -q -0 -r z.zip a.txt dir c.txt", "a.txt", true},
      {"zip(1), deflated", "zip -q -r z.zip a.txt dir c.txt", "dir/b.bin", true},
      {"written to a pipe, with data descriptors", "zip -q -r - a.txt dir c.txt | cat > z.zip", "dir/b.bin", true},
      {"read from a pipe, with a ZIP64 local field", "cat dir/b.bin | zip -q z.zip - && zip -q -r z.zip a.txt c.txt", "-", false},
      {"a stub before the first entry", "zip -q -r y.zip a.txt dir c.txt && printf STUB > z.zip && cat y.zip >> z.zip && zip -qA z.zip",
       "a.txt", false},
      {"ZIP64 records", "zip -q -fz -r z.zip a.txt dir c.txt", "a.txt", false},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    TempDir t;
    t.Write("a.txt", std::string("alpha"));
    t.Write("dir/b.bin", Bytes(5000, 'b'));
    t.Write("c.txt", std::string(3000, 'c'));
    ASSERT_EQ(std::system(("cd '" + t.Path() + "' && " + l.build).c_str()), 0);
    const std::string zip = t / "z.zip";
    const auto names = EntryNames(zip);
    const auto before = RawEntries(zip);
    const auto headers = l.spliced ? withoutDataFields(ziptest::CentralRecords(zip)) : std::vector<ziptest::CentralRecord>{};
    const Raw* was = rawOf(before, l.entry);
    ASSERT_NE(was, nullptr);
    // The new content is longer than any old entry that gets replaced, so sizes and offsets must
    // change.
    const Bytes content = B("new content, longer than the old alpha");
    MemoryReader r(content);
    // Unlike AddFileToZIP, ReplaceFileInZIP keeps the entry at its index, so the name order is
    // unchanged.
    auto st = ReplaceFileInZIP(zip, l.entry, r);
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(EntryNames(zip), names);
    EXPECT_EQ(EntryData(zip, l.entry), content);
    const auto after = RawEntries(zip);
    for (const auto& old : before) {
      if (old.name == l.entry) continue;
      EXPECT_EQ(*rawOf(after, old.name), old) << old.name;
    }
    Raw expected = *was;
    const Raw& now = *rawOf(after, l.entry);
    // Only the compressed size and the CRC may differ from the old record.
    expected.compressed = now.compressed;
    expected.crc = now.crc;
    EXPECT_EQ(now, expected) << "method, time, attributes and extra fields stay";
    if (l.spliced) {
      EXPECT_EQ(withoutDataFields(ziptest::CentralRecords(zip)), headers);
    }
    ExpectUnzipTestPasses(zip);
    // The folder holds a.txt, dir, c.txt and z.zip, which is four names, plus y.zip where the
    // build made it, so any further name would be a leftover temporary file.
    EXPECT_EQ(DirNames(t.Path()).size(), l.build.find("y.zip") != std::string::npos ? 5u : 4u) << "no temporary file";
  }
}

}  // namespace
}  // namespace tolvane
