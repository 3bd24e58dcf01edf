// Host directory source: listing, sorting, status, navigation, import, delete, rename, safe writes.
#include "fs/datasource_fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <chrono>

#include <gtest/gtest.h>

#include "core/read_watch.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"

namespace tolvane {
namespace {

using fixtures::TempDir;

// The .trd factory always fails; only its registration matters. It makes a.TRD count as a
// container, which shows that extension matching ignores case.
std::shared_ptr<ExtensionRegistry> registryWithTRD() {
  auto r = NewExtensionRegistry();
  r->Register(".trd", [](const std::string&, SourcePtr) -> Result<SourcePtr> { return Fail("x"); });
  return r;
}

std::vector<std::string> names(const std::vector<DisplayRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.Name);
  return out;
}

// By default directories come first, then files by name ignoring case, with dot files included. A
// descending sort reverses each group, but directories stay first.
TEST(FsSource, SortsDirectoriesFirstInBothDirectionsAndIgnoresCase) {
  TempDir t;
  t.Write("b", std::string("12345"));
  t.Write("A", std::string("1"));
  t.Write("a.TRD", std::string("123"));
  t.MkDir("zdir");
  t.MkDir("Adir");
  t.Write(".hidden", std::string(""));
  auto src = NewFsDataSource(t.Path(), nullptr, registryWithTRD());

  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows);
  EXPECT_EQ(names(*rows), (std::vector<std::string>{"Adir", "zdir", ".hidden", "A", "a.TRD", "b"}));

  src->Sort(0, false);
  EXPECT_EQ(names(*src->GetDisplayRows()), (std::vector<std::string>{"zdir", "Adir", "b", "a.TRD", "A", ".hidden"}));

  // By size the files run 0, 1, 3, 5 bytes. Only the files are compared, since the order of the
  // two directories is not fixed in a size sort.
  src->Sort(1, true);
  auto bySize = names(*src->GetDisplayRows());
  EXPECT_EQ(std::vector<std::string>(bySize.begin() + 2, bySize.end()),
            (std::vector<std::string>{".hidden", "A", "a.TRD", "b"}));
  src->Sort(1, false);
  bySize = names(*src->GetDisplayRows());
  EXPECT_TRUE(bySize[0] == "Adir" || bySize[0] == "zdir") << "directories stay first when descending";
  EXPECT_EQ(std::vector<std::string>(bySize.begin() + 2, bySize.end()),
            (std::vector<std::string>{"b", "a.TRD", "A", ".hidden"}));
}

// Row IDs are full paths. A directory shows "<DIR>" and is never coloured, even with a registered
// extension. A container file is coloured and its size is right-aligned.
TEST(FsSource, RowsCarryCellsColoursAndStatus) {
  TempDir t;
  t.Write("a.TRD", std::string("123"));
  t.Write("plain.txt", std::string("hello"));
  t.MkDir("games.trd");
  auto src = NewFsDataSource(t.Path(), nullptr, registryWithTRD());
  auto rows = *src->GetDisplayRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Name, "games.trd");
  EXPECT_EQ(rows[0].Cells[0].Text, "<DIR>");
  EXPECT_TRUE(rows[0].CustomColor.IsDefault()) << "directories are never containers";
  EXPECT_EQ(rows[1].CustomColor, colors::LightGreen);
  EXPECT_EQ(rows[1].Cells[0].Text, "3");
  EXPECT_EQ(rows[1].Cells[0].Align, Align::Right);
  EXPECT_TRUE(rows[2].CustomColor.IsDefault());
  EXPECT_EQ(rows[1].ID, t / "a.TRD");

  EXPECT_EQ(src->GetStatusLine(0), "Dirs: 1 | Files: 2");
  EXPECT_EQ(src->GetStatusLine(2), "Dirs: 1 | Files: 2 | Selected: 2");

  EXPECT_TRUE(src->CanNavigateInto(t / "games.trd"));
  EXPECT_TRUE(src->CanNavigateInto(t / "a.TRD"));
  EXPECT_FALSE(src->CanNavigateInto(t / "plain.txt"));
  // For a container file NavigateInto returns the registered extension with no source. For a
  // directory it returns a new source whose parent is this object.
  auto nav = src->NavigateInto(t / "a.TRD");
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->Source, nullptr);
  EXPECT_EQ(nav->Ext, ".trd");
  nav = src->NavigateInto(t / "games.trd");
  ASSERT_TRUE(nav && nav->Source);
  EXPECT_EQ(nav->Source->GetPath(), t / "games.trd");
  EXPECT_EQ(nav->Source->GetParentSource(), src) << "leaving returns to the very same parent object";
  // Unlike GetItem, this "not found" message carries no path.
  EXPECT_EQ(src->NavigateInto(t / "nope").error().message, "item not found");
}

// GetItems silently skips unknown IDs, while GetItem reports the missing path. "/" has no parent
// source.
TEST(FsSource, ItemsLookupAndParents) {
  TempDir t;
  t.Write("x", std::string("1"));
  auto src = NewFsDataSource(t.Path(), nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());
  auto items = src->GetItems({t / "x", t / "missing"});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0]->String(), "x");
  EXPECT_EQ(src->GetItem(t / "missing").error().message, "item not found: " + (t / "missing"));

  auto root = NewFsDataSource("/", nullptr, nullptr);
  EXPECT_EQ(root->GetParentSource(), nullptr);
  auto up = src->GetParentSource();
  ASSERT_TRUE(up);
  EXPECT_EQ(up->GetPath(), std::filesystem::path(t.Path()).parent_path().string());
}

// Root bypasses directory permissions, so the listing would not fail and the test could not check
// anything.
TEST(FsSource, UnreadableDirectoryListsEmpty) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  TempDir t;
  std::string d = t.MkDir("locked");
  t.Write("locked/f", std::string("1"));
  ::chmod(d.c_str(), 0);
  auto src = NewFsDataSource(d, nullptr, nullptr);
  // The mode is restored before any ASSERT can return early, so that TempDir can still remove the
  // folder.
  auto rows = src->GetDisplayRows();
  ::chmod(d.c_str(), 0755);
  // An unreadable folder lists as empty rows, not as an error.
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
  EXPECT_EQ(src->GetStatusLine(0), "Dirs: 0 | Files: 0");
}

TEST(FsSource, DeleteAggregatesErrorsAndKeepsGoing) {
  TempDir t;
  t.Write("keep/inner/f", std::string("1"));
  t.Write("gone", std::string("1"));
  auto src = NewFsDataSource(t.Path(), nullptr, nullptr);
  // The missing item fails, but the delete goes on: "gone" and the whole "keep" tree are still
  // removed.
  auto st = src->DeleteItems({t / "missing", t / "gone", t / "keep"});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message.rfind("errors deleting items:\nmissing: ", 0), 0u) << st.error().message;
  // Exactly one newline means exactly one error line follows the heading.
  EXPECT_EQ(std::count(st.error().message.begin(), st.error().message.end(), '\n'), 1);
  EXPECT_FALSE(fixtures::PathExists(t / "gone"));
  EXPECT_FALSE(fixtures::PathExists(t / "keep"));
}

// A delete on a thread whose watch asks to stop removes nothing more: not the next
// item, and not the rest of a folder tree it is walking.
TEST(FsSource, ARaisedWatchStopsADeleteBeforeTheNextFile) {
  TempDir t;
  t.Write("tree/a/f", std::string("1"));
  t.Write("tree/g", std::string("1"));
  t.Write("single", std::string("1"));
  auto src = NewFsDataSource(t.Path(), nullptr, nullptr);
  // ScopedReadWatch ties the watch to this thread for the scope. With stop set, DeleteItems
  // succeeds without removing anything, while RemoveTree called directly reports "delete stopped".
  ReadWatch watch;
  ScopedReadWatch scope(watch);
  watch.stop = true;
  EXPECT_TRUE(src->DeleteItems({t / "single", t / "tree"})) << "stopped, not failed";
  auto tree = RemoveTree(t / "tree");
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message, "delete stopped");
  for (const char* p : {"single", "tree/a/f", "tree/g"}) EXPECT_TRUE(fixtures::PathExists(t / p)) << p;
  watch.stop = false;
  EXPECT_TRUE(src->DeleteItems({t / "single", t / "tree"}));
  EXPECT_FALSE(fixtures::PathExists(t / "single"));
  EXPECT_FALSE(fixtures::PathExists(t / "tree"));
}

// A file's stamp is given once its times have settled, and any later write to it, or a
// file put in its place, gives another stamp.
TEST(FsSource, AStampIsGivenForASettledFileAndChangesWithIt) {
  TempDir t;
  const std::string path = t.Write("tape.tap", Bytes(100, 1));
  t.MkDir("dir");
  auto src = NewFsDataSource(t.Path(), nullptr, nullptr);
  // A fresh file gets no stamp, nor do directories or missing paths.
  EXPECT_FALSE(src->StampOf(path)) << "just written: a write in the same clock tick could go unseen";
  EXPECT_FALSE(src->StampOf(t / "dir"));
  EXPECT_FALSE(src->StampOf(t / "missing"));
  std::optional<FileStamp> settled;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every 50 ms for up to 5 s until the file has aged enough to get a stamp. Two reads of
  // the stamp must then agree.
  while (!(settled = src->StampOf(path)) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(settled) << "the stamp shows a second after the last change";
  EXPECT_EQ(src->StampOf(path), settled);

  // Rewritten at the same size with its time set back by hand: the change time still
  // moves, so the file is not taken for the one stamped before.
  {
    t.Write("tape.tap", Bytes(100, 2));
    // The access time is kept (UTIME_OMIT) and the modification time is set to 1000 s after the
    // epoch. The stamp must differ whether StampOf now gives a new stamp or none.
    const timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  EXPECT_NE(src->StampOf(path), settled);
}

// The link inside the deleted tree is removed, but the folder it points to survives.
TEST(FsSource, DeleteNeverFollowsSymlinksOutOfTheTree) {
  TempDir t;
  t.Write("outside/precious", std::string("data"));
  t.MkDir("victim");
  ASSERT_EQ(::symlink((t / "outside").c_str(), (t / "victim/link").c_str()), 0);
  auto src = NewFsDataSource(t.Path(), nullptr, nullptr);
  ASSERT_TRUE(src->DeleteItems({t / "victim"}));
  EXPECT_FALSE(fixtures::PathExists(t / "victim"));
  EXPECT_TRUE(fixtures::PathExists(t / "outside/precious"));
}

TEST(FsSource, RenameToSameNameIsANoOpAndRenameMoves) {
  TempDir t;
  t.Write("a", std::string("1"));
  auto src = NewFsDataSource(t.Path(), nullptr, nullptr);
  EXPECT_TRUE(src->RenameItem(t / "a", "a"));
  EXPECT_TRUE(src->RenameItem(t / "a", "b"));
  EXPECT_TRUE(fixtures::PathExists(t / "b"));
  EXPECT_FALSE(fixtures::PathExists(t / "a"));
}

TEST(FsSource, ImportCopiesFilesAndTrees) {
  TempDir from, to;
  from.Write("tree/sub/deep.bin", Bytes{1, 2, 3});
  from.Write("tree/top.txt", std::string("top"));
  auto fromSrc = NewFsDataSource(from.Path(), nullptr, nullptr);
  ASSERT_TRUE(fromSrc->GetDisplayRows());
  auto dest = NewFsDataSource(to.Path(), nullptr, nullptr);
  auto tree = fromSrc->GetItem(from / "tree");
  ASSERT_TRUE(tree);
  ASSERT_TRUE(dest->ImportItem(**tree));
  EXPECT_EQ(fixtures::ReadFileBytes(to / "tree/sub/deep.bin"), (Bytes{1, 2, 3}));
  EXPECT_EQ(fixtures::ReadFileBytes(to / "tree/top.txt"), ToBytes("top"));

  fixtures::MemItem mem("fresh.bin", Bytes{9, 8, 7});
  ASSERT_TRUE(dest->ImportItem(mem));
  EXPECT_EQ(fixtures::ReadFileBytes(to / "fresh.bin"), (Bytes{9, 8, 7}));

  // The second FSMetadata field marks the item a folder. A MemItem is neither a host nor an
  // archive folder, so it is refused.
  ItemMetadata dirMd;
  dirMd.FS = FSMetadata{0, true, "d", ""};
  fixtures::MemItem fakeDir("d", {}, dirMd);
  auto st = dest->ImportItem(fakeDir);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "only host and archive folders can be copied here");
}

TEST(FsSource, ImportedNamesNeverLeaveTheDirectory) {
  TempDir root;
  std::string inside = root.MkDir("dest");
  auto dest = NewFsDataSource(inside, nullptr, nullptr);
  // '/' becomes '_'. "", "." and ".." get a leading '_'. "../evil" becomes ".._evil", which is no
  // longer "..", so it gets no prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"../evil", ".._evil"}, {"..", "_.."}, {".", "_."}, {"", "_"}, {"a/b.C", "a_b.C"}, {"/etc/x", "_etc_x"},
  };
  for (auto [name, stored] : cases) {
    fixtures::MemItem item(name, Bytes{1});
    ASSERT_TRUE(dest->ImportItem(item)) << name;
    EXPECT_EQ(fixtures::ReadFileBytes(inside + "/" + stored), Bytes{1}) << name;
  }
  EXPECT_FALSE(fixtures::PathExists(root / "evil"));
  // Only "dest" is left in the root: nothing was written beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.Path()), {}), 1);
}

// A reader that fails half way must not destroy the file it was to replace.
class FailingItem : public fixtures::MemItem {
 public:
  using MemItem::MemItem;
  // Fails before any byte is read.
  Result<std::unique_ptr<ByteReader>> GetReader() const override { return Fail("read error"); }
};

TEST(FsSource, FailedImportLeavesExistingFileIntact) {
  TempDir t;
  t.Write("same", std::string("original"));
  auto dest = NewFsDataSource(t.Path(), nullptr, nullptr);
  FailingItem bad("same", {});
  EXPECT_FALSE(dest->ImportItem(bad));
  EXPECT_EQ(fixtures::ReadFileBytes(t / "same"), ToBytes("original"));
  // Still one entry: the original file, with no temporary left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.Path()), {}), 1) << "no temporary left";
}

// Yields one byte, then fails.
class BreakingReader : public ByteReader {
 public:
  // The first call assumes a non-empty buffer and yields one 'x'. Every later call fails.
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    if (calls_++ > 0) return Fail("device on fire");
    buf[0] = 'x';
    return 1;
  }

 private:
  int calls_ = 0;
};

class BreakingItem : public fixtures::MemItem {
 public:
  using MemItem::MemItem;
  Result<std::unique_ptr<ByteReader>> GetReader() const override {
    return std::unique_ptr<ByteReader>(new BreakingReader());
  }
};

// Importing onto a symlink replaces the file it points to, not the link. The target keeps its own
// 0600 mode although the item asks for 0644.
TEST(FsSource, ImportOverAFileReplacesItAsASaveDoes) {
  TempDir t;
  const std::string real = t.Write("real.txt", std::string("old"));
  ::chmod(real.c_str(), 0600);
  ASSERT_EQ(::symlink(real.c_str(), (t / "link.txt").c_str()), 0);
  auto dest = NewFsDataSource(t.Path(), nullptr, nullptr);
  ItemMetadata md;
  md.Permissions = 0644;
  ASSERT_TRUE(dest->ImportItem(fixtures::MemItem("link.txt", ToBytes("new"), md)));
  struct stat st {};
  ASSERT_EQ(::lstat((t / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link keeps pointing at the replaced file";
  EXPECT_EQ(fixtures::ReadFileBytes(real), ToBytes("new"));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replaced file keeps its own mode";

  // A read failing half way leaves the file as it was and no temporary file.
  BreakingItem broken("link.txt", {});
  auto failed = dest->ImportItem(broken);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "device on fire");
  EXPECT_EQ(fixtures::ReadFileBytes(real), ToBytes("new"));
  // Two entries, real.txt and link.txt, so the failed import left no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.Path()), {}), 2) << "no temporary left";
}

// WriteFile through a symlink updates the target, keeps the link, and keeps the target's 0640
// mode.
TEST(FsSource, WriteFileKeepsModeAndSymlink) {
  TempDir t;
  std::string real = t.Write("real.trd", std::string("old"));
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(::symlink(real.c_str(), (t / "link.trd").c_str()), 0);
  auto src = NewFsDataSource(t.Path(), nullptr, nullptr);
  ASSERT_TRUE(src->WriteFile(t / "link.trd", ToBytes("new")));
  struct stat st {};
  ASSERT_EQ(::lstat((t / "link.trd").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link keeps pointing at the updated file";
  EXPECT_EQ(fixtures::ReadFileBytes(real), ToBytes("new"));
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(FileItem, HobetaRecognitionNeedsChecksumAndLength) {
  TempDir t;
  // Header "TEST    " type 'C', start 32768, length 3, one sector.
  Bytes h = {'T', 'E', 'S', 'T', ' ', ' ', ' ', ' ', 'C', 0x00, 0x80, 0x03, 0x00, 0x00, 0x01};
  unsigned sum = 0;
  for (auto b : h) sum += b;
  // The checksum is the byte sum of the 15 header bytes times 257 plus 105, kept to 16 bits and
  // stored little-endian after them.
  std::uint16_t ck = static_cast<std::uint16_t>(sum * 257 + 105);
  Bytes good = h;
  AppendLE16(good, ck);
  Bytes file = good;
  // 17 header bytes plus the one 256-byte sector the header announces.
  file.resize(17 + 256, 0);
  auto check = [&](const std::string& name, const Bytes& content) {
    std::string p = t.Write(name, content);
    FileItem fi(name, static_cast<std::int64_t>(content.size()), false, p);
    return fi.GetMetadata();
  };
  auto md = check("GAME.$C", file);
  ASSERT_TRUE(md.ZX);
  EXPECT_EQ(md.ZX->FileExt, 'C');
  EXPECT_EQ(md.ZX->Start, 32768);
  EXPECT_EQ(md.ZX->Length, 3);
  // The ZX name is the 8 header bytes padded with spaces to 10 characters.
  EXPECT_EQ(md.ZX->FileName[8], ' ');
  EXPECT_EQ(md.FS->BaseName, "GAME");
  EXPECT_EQ(md.FS->Ext, ".$C");
  EXPECT_TRUE(md.Permissions);

  EXPECT_FALSE(check("SHORT.$C", good).ZX) << "17 bytes cannot hold the announced sector";
  Bytes bad = file;
  // Byte 15 is the low byte of the checksum, so flipping a bit there breaks the checksum.
  bad[15] ^= 1;
  EXPECT_FALSE(check("BAD.$C", bad).ZX);
  // The same valid content under a .bin name is not read as Hobeta.
  EXPECT_FALSE(check("GAME.bin", file).ZX);
}

}  // namespace
}  // namespace tolvane
