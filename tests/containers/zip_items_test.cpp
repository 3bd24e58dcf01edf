// Which entries a listed ZIP item stands for: a file and a folder of one name are two
// items, and entries below a symbolic-link entry are refused on the way out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "containers/zip_test_support.hpp"
#include "fixtures/tempdir.hpp"
#include "fs/datasource_fs.hpp"
#include "zip/datasource_zip.hpp"
#include "zip/zip.hpp"

namespace tolvane {
namespace {

using fixtures::ReadFileBytes;
using fixtures::TempDir;
using ziptest::B;
using ziptest::BuildZip;
using ziptest::EntryData;
using ziptest::EntryNames;

// The entries "notes" and "notes/" are a file and a folder of one name. The folder's ID keeps its
// trailing slash, so the two IDs never collide and listing gives three rows with the folder first.
TEST(ZipItems, AFileAndAFolderOfOneNameAreTwoItems) {
  TempDir t;
  const std::string zip = t / "n.zip";
  const std::vector<ziptest::EntryLayout> layout = {
      {"notes", B("a file")}, {"notes/"}, {"notes/x.txt", B("inside")}, {"other", B("o")}};
  BuildZip(zip, layout);
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].ID, "notes/");
  EXPECT_TRUE((*rows)[0].IsDir);
  EXPECT_EQ((*rows)[1].ID, "notes");
  EXPECT_FALSE((*rows)[1].IsDir);

  // Asking for both IDs yields two separate items, not one merged entry.
  auto both = src->GetItems({"notes", "notes/"});
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u) << "marking both keeps both";
  auto file = src->GetItem("notes");
  ASSERT_TRUE(file);
  EXPECT_FALSE((*file)->GetMetadata().FS->IsDir);
  EXPECT_EQ(ReadItemBytes(**file, 64 << 20), B("a file"));

  struct Case {
    const char* what;
    std::function<Status()> change;
    std::vector<std::string> entries;
  };
  // A host folder named "notes" holding y.txt is created for the import case.
  t.Write("host/notes/y.txt", std::string("from the host"));
  auto host = NewFsDataSource(t / "host", nullptr, nullptr);
  ASSERT_TRUE(host->GetDisplayRows());
  auto hostFolder = host->GetItem(t / "host/notes");
  ASSERT_TRUE(hostFolder);
  const std::vector<Case> cases = {
      {"delete the file", [&] { return src->DeleteItems({"notes"}); }, {"notes/", "notes/x.txt", "other"}},
      {"copy a host folder of the name in",
       [&] { return src->ImportItem(**hostFolder); },
       {"notes", "other", "notes/", "notes/y.txt"}},
      {"delete the folder", [&] { return src->DeleteItems({"notes/"}); }, {"notes", "other"}},
      {"rename the file",
       [&] { return src->RenameItem("notes", "memo"); },
       {"memo", "notes/", "notes/x.txt", "other"}},
      {"rename the folder",
       [&] { return src->RenameItem("notes/", "box"); },
       {"notes", "box/", "box/x.txt", "other"}},
  };
  // The archive is rebuilt from the layout before each case, so every case starts from the same
  // four entries. Expected names are in archive order. Importing the host folder replaces only
  // "notes/" and its contents and appends them, leaving the file "notes" in place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuildZip(zip, layout);
    auto st = c.change();
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(EntryNames(zip), c.entries);
  }

  // Copied out, each brings only itself.
  BuildZip(zip, layout);
  // Each item is copied into its own directory, because both would land as "notes". The folder
  // brings only notes/x.txt, and the file brings only its own bytes.
  auto items = src->GetItems({"notes", "notes/"});
  ASSERT_TRUE(items && items->size() == 2u);
  for (const auto& item : *items) {
    const bool dir = item->GetMetadata().FS->IsDir;
    const std::string dest = t.MkDir(dir ? "out-dir" : "out-file");
    auto st = NewFsDataSource(dest, nullptr, nullptr)->ImportItem(*item);
    ASSERT_TRUE(st) << st.error().message;
    if (dir) {
      EXPECT_EQ(ReadFileBytes(dest + "/notes/x.txt"), B("inside"));
    } else {
      EXPECT_EQ(ReadFileBytes(dest + "/notes"), B("a file"));
    }
  }
}

TEST(ZipItems, EntriesBelowALinkEntryAreRefusedAndTheFolderCopyGoesOn) {
  TempDir t;
  const std::string zip = t / "l.zip";
  // Two link entries, one pointing to /etc and one to "..", each have an entry stored below them.
  // The other entries come before, between and after them, so the test shows the copy goes on past
  // a refusal.
  BuildZip(zip, {{"dir/"},
                 {"dir/link", B("/etc"), ZIP_CM_STORE, S_IFLNK | 0777},
                 {"dir/link/x", B("through the link")},
                 {"dir/a.txt", B("a")},
                 {"dir/sub/link2", B(".."), ZIP_CM_STORE, S_IFLNK | 0777},
                 {"dir/sub/link2/y", B("up")},
                 {"dir/z.txt", B("z")}});
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  auto dir = src->GetItem("dir/");
  ASSERT_TRUE(dir) << dir.error().message;
  const std::string dest = t.MkDir("out");
  auto st = NewFsDataSource(dest, nullptr, nullptr)->ImportItem(**dir);
  ASSERT_FALSE(st);
  // Both refused names are reported in archive order in one error, after the whole folder has been
  // processed.
  EXPECT_EQ(st.error().message, "refused entries with unsafe names: dir/link/x, dir/sub/link2/y");
  EXPECT_EQ(ReadFileBytes(dest + "/dir/a.txt"), B("a"));
  EXPECT_EQ(ReadFileBytes(dest + "/dir/z.txt"), B("z")) << "entries after the refused one are copied";
  // symlink_status does not follow links, so this checks that no link was made at all: the entry
  // became a regular file whose content is its target text.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dest + "/dir/link")))
      << "a link entry becomes a file holding its target";
  EXPECT_EQ(ReadFileBytes(dest + "/dir/link"), B("/etc"));
  // The stored mode 0777 does not carry over; the written file has no owner execute bit.
  EXPECT_EQ(std::filesystem::status(dest + "/dir/link").permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none)
      << "not an executable file";

  // Into another archive the same entries are refused and the rest arrives.
  const std::string other = t / "o.zip";
  BuildZip(other, {{"keep", B("k")}});
  auto into = NewZIPDataSource(other, "", nullptr, nullptr);
  // Importing into another ZIP applies the same rule. dir/z.txt arrives, and the entry below the
  // link is not added.
  st = into->ImportItem(**dir);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "refused entries with unsafe names: dir/link/x, dir/sub/link2/y");
  EXPECT_EQ(EntryData(other, "dir/z.txt"), B("z"));
  EXPECT_FALSE(EntryData(other, "dir/link/x"));
}

}  // namespace
}  // namespace tolvane
