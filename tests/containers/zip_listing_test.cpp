// ZIP source listing: implicit directories, duplicates, methods, sorting, navigation, lookups.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "containers/zip_test_support.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fs/datasource_fs.hpp"
#include "sources/extension_registry.hpp"
#include "zip/datasource_zip.hpp"
#include "zip/zip.hpp"

namespace tolvane {
namespace {

using fixtures::TempDir;
using ziptest::B;
using ziptest::BuildZip;
using ziptest::EntryLayout;

// The registered .trd factory always fails. These tests only need the extension to be known, which
// makes a .trd entry navigable and colours it light green.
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

// Returns the first row with that exact name, or nullptr if no row has it.
const DisplayRow* row(const std::vector<DisplayRow>& rows, const std::string& name) {
  for (const auto& r : rows) {
    if (r.Name == name) return &r;
  }
  return nullptr;
}

// No entry names "games" itself; the folder comes from the paths below it, while "docs/" is an
// explicit entry. Folders are listed before files, and names sort case-insensitively, so
// "Beta.txt" precedes "readme.txt".
TEST(ZipListing, ImplicitDirectoriesComeFirstAndEnteringDescends) {
  TempDir t;
  std::string zip = t / "a.zip";
  BuildZip(zip, {{"games/a.trd", B("trd")},
                 {"readme.txt", B("hello")},
                 {"docs/", {}},
                 {"games/deep/x.bin", B("x")},
                 {"Beta.txt", B("b")}});
  auto src = NewZIPDataSource(zip, "", nullptr, registryWithTRD());

  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(names(*rows), (std::vector<std::string>{"docs", "games", "Beta.txt", "readme.txt"}));
  EXPECT_TRUE(row(*rows, "games")->IsDir);
  EXPECT_EQ(row(*rows, "games")->ID, "games/") << "a folder's id ends in /";
  // A folder shows "<DIR>" in the Length column and nothing in the Method column.
  EXPECT_EQ(row(*rows, "games")->Cells[0].Text, "<DIR>");
  EXPECT_EQ(row(*rows, "games")->Cells[1].Text, "");
  EXPECT_EQ(src->GetStatusLine(0), "Dirs: 2 | Files: 2");
  EXPECT_EQ(src->GetStatusLine(3), "Dirs: 2 | Files: 2 | Selected: 3");
  EXPECT_EQ(src->GetType(), "zip");
  EXPECT_EQ(src->GetPath(), zip);
  // At the archive root the virtual dir is empty.
  EXPECT_EQ(src->GetVirtualDir(), "");

  ASSERT_TRUE(src->CanNavigateInto("games/"));
  // Entering a folder gives a new source with no extension. That source remembers the folder ID as
  // its virtual dir and the root source as its parent.
  auto nav = src->NavigateInto("games/");
  ASSERT_TRUE(nav) << nav.error().message;
  ASSERT_TRUE(nav->Source);
  EXPECT_EQ(nav->Ext, "");
  auto games = nav->Source;
  EXPECT_EQ(games->GetVirtualDir(), "games/") << "the id of the row it was entered from";
  EXPECT_EQ(games->GetParentSource(), src) << "leaving returns to the very same source";
  auto inner = games->GetDisplayRows();
  ASSERT_TRUE(inner);
  EXPECT_EQ(names(*inner), (std::vector<std::string>{"deep", "a.trd"}));
  EXPECT_EQ(row(*inner, "a.trd")->ID, "games/a.trd");
  EXPECT_EQ(row(*inner, "a.trd")->CustomColor, colors::LightGreen);
  EXPECT_TRUE(games->CanNavigateInto("games/a.trd"));
  // Entering a container entry builds no source; it returns only the extension ".trd", which the
  // caller uses to pick a factory.
  auto trd = games->NavigateInto("games/a.trd");
  ASSERT_TRUE(trd);
  EXPECT_FALSE(trd->Source);
  EXPECT_EQ(trd->Ext, ".trd");

  // "games/deep/" exists only as the prefix of games/deep/x.bin, yet it can still be entered by
  // that ID.
  auto deep = games->NavigateInto("games/deep/");
  ASSERT_TRUE(deep && deep->Source);
  auto deepRows = deep->Source->GetDisplayRows();
  ASSERT_TRUE(deepRows);
  EXPECT_EQ(names(*deepRows), (std::vector<std::string>{"x.bin"}));
  EXPECT_EQ((*deepRows)[0].ID, "games/deep/x.bin");
}

TEST(ZipListing, DuplicateNamesAreBothListed) {
  TempDir t;
  std::string zip = t / "dup.zip";
  // libzip refuses to add a name twice, so the second name is patched afterwards.
  BuildZip(zip, {{"same.txt", B("first")}, {"samX.txt", B("second!")}});
  Bytes raw = fixtures::ReadFileBytes(zip);
  const std::string from = "samX.txt", to = "same.txt";
  int patched = 0;
  // Every occurrence of "samX.txt" in the raw file is replaced. The name appears twice: once in
  // the local header and once in the central directory, which the assertion below checks.
  for (std::size_t i = 0; i + from.size() <= raw.size(); ++i) {
    if (std::equal(from.begin(), from.end(), raw.begin() + static_cast<std::ptrdiff_t>(i))) {
      std::copy(to.begin(), to.end(), raw.begin() + static_cast<std::ptrdiff_t>(i));
      ++patched;
    }
  }
  ASSERT_EQ(patched, 2) << "local and central header";
  t.Write("dup.zip", raw);

  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].Name, "same.txt");
  EXPECT_EQ((*rows)[1].Name, "same.txt");
  // A set is used because the test does not fix which duplicate is listed first. It only checks
  // that both lengths, 5 and 7, appear.
  std::set<std::string> lengths{(*rows)[0].Cells[0].Text, (*rows)[1].Cells[0].Text};
  EXPECT_EQ(lengths, (std::set<std::string>{"5", "7"}));
  EXPECT_EQ(src->GetStatusLine(0), "Dirs: 0 | Files: 2");
}

// The Method column names Store and Deflate and shows any other method, such as BZIP2, as "Other".
TEST(ZipListing, LengthAndMethodColumns) {
  struct Case {
    int method;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {ZIP_CM_STORE, "Store"}, {ZIP_CM_DEFLATE, "Deflate"}, {ZIP_CM_BZIP2, "Other"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // GTEST_SKIP ends the whole test, so when the method is missing neither the remaining cases
    // nor the column checks below run.
    if (!zip_compression_method_supported(c.method, 1)) GTEST_SKIP() << "libzip lacks method " << c.method;
    TempDir t;
    std::string zip = t / "m.zip";
    BuildZip(zip, {{"f.bin", Bytes(1234, 'a'), c.method}});
    auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
    auto rows = src->GetDisplayRows();
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 1u);
    // Only three cells appear for four columns, because the Name column comes from the row's Name.
    ASSERT_EQ((*rows)[0].Cells.size(), 3u);  // Length, Method, Modified
    EXPECT_EQ((*rows)[0].Cells[0].Text, "1234");
    EXPECT_EQ((*rows)[0].Cells[0].Align, Align::Right);
    EXPECT_EQ((*rows)[0].Cells[1].Text, c.expected);
    EXPECT_EQ((*rows)[0].Cells[1].Align, Align::Right);
    auto item = src->GetItem("f.bin");
    ASSERT_TRUE(item);
    auto* zi = dynamic_cast<ZIPItem*>(item->get());
    ASSERT_NE(zi, nullptr);
    EXPECT_EQ(zi->Method, c.expected);
    EXPECT_EQ(zi->Size, 1234);
    EXPECT_GT(zi->CompressedSize, 0);
    if (c.method != ZIP_CM_STORE) {
      // 1234 identical bytes always shrink under a real compressor, so any method other than Store
      // must store fewer bytes.
      EXPECT_LT(zi->CompressedSize, 1234);
    }
    auto data = ReadItemBytes(*zi, 64 << 20);
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(*data, Bytes(1234, 'a'));
  }
  // The column set is fixed: this archive path is never created, and no listing is done.
  auto cols = NewZIPDataSource("x.zip", "", nullptr, nullptr)->GetColumns();
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0].Title, "Name");
  EXPECT_EQ(cols[1].Title, "Length");
  EXPECT_EQ(cols[2].Title, "Method");
  EXPECT_EQ(cols[3].Title, "Modified");
  for (const auto& col : cols) EXPECT_EQ(col.Color, colors::Yellow);
}

TEST(ZipListing, SortsByNameAndLengthWithDirectoriesFirst) {
  TempDir t;
  std::string zip = t / "s.zip";
  BuildZip(zip, {{"c.bin", Bytes(10)},
                 {"A.bin", Bytes(300)},
                 {"zdir/x", Bytes(1)},
                 {"b.bin", Bytes(20)},
                 {"Adir/", {}}});
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  struct Case {
    int column;
    bool asc;
    std::vector<std::string> files;
  };
  // Column 0 sorts by name ignoring case (A, b, c); column 1 sorts by length (c is 10, b is 20, A
  // is 300). Descending reverses only the files.
  const std::vector<Case> cases = {
      {0, true, {"A.bin", "b.bin", "c.bin"}},
      {0, false, {"c.bin", "b.bin", "A.bin"}},
      {1, true, {"c.bin", "b.bin", "A.bin"}},
      {1, false, {"A.bin", "b.bin", "c.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << " asc " << c.asc);
    src->Sort(c.column, c.asc);
    auto rows = src->GetDisplayRows();
    ASSERT_TRUE(rows);
    auto n = names(*rows);
    ASSERT_EQ(n.size(), 5u);
    // "Adir/" is explicit and "zdir" comes only from zdir/x; both stay ahead of the files in
    // either direction.
    EXPECT_TRUE((*rows)[0].IsDir && (*rows)[1].IsDir) << "directories first in both directions";
    EXPECT_EQ(std::vector<std::string>(n.begin() + 2, n.end()), c.files);
    // Batch operations take items in listing order.
    auto items = src->GetItems({"c.bin", "A.bin", "b.bin"});
    ASSERT_TRUE(items);
    std::vector<std::string> order;
    for (const auto& it : *items) order.push_back(it->String());
    EXPECT_EQ(order, c.files);
  }
  // Name, Length and Modified sort; Method does not.
  EXPECT_EQ(src->GetSortableColumns(), (std::map<int, bool>{{0, true}, {1, true}, {3, true}}));
}

// The archive's directory is read again only when the host folder's stamp of it
// changed, or when the order changed; a folder that gives no stamp gets a read every
// time. (The stamp here comes from the parent's copy of the bytes, so a change on disk
// that leaves the copy alone shows what is read and what is not.)
TEST(ZipListing, TheDirectoryIsReadAgainWhenTheArchivesStampOrTheOrderChanges) {
  TempDir t;
  const std::string zip = t / "s.zip";
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Stamped = true;
  // The archive on disk is always rebuilt. Only when stampIt is set is the parent's copy changed
  // as well, and that copy is where the stamp comes from.
  const auto build = [&](const std::string& name, bool stampIt) {
    BuildZip(zip, {{name, Bytes(10)}});
    if (stampIt) parent->Files[zip] = fixtures::ReadFileBytes(zip);
  };
  // A listing error is returned in angle brackets, so a failure shows up inside the compared
  // vector.
  const auto listed = [](DataSource& src) {
    auto rows = src.GetDisplayRows();
    return rows ? names(*rows) : std::vector<std::string>{"<" + rows.error().message + ">"};
  };
  build("a.bin", true);
  auto src = NewZIPDataSource(zip, "", parent, nullptr);
  EXPECT_EQ(listed(*src), std::vector<std::string>{"a.bin"});
  build("b.bin", false);
  EXPECT_EQ(listed(*src), std::vector<std::string>{"a.bin"}) << "same stamp: not read";
  // A sort order different from the last listing's forces a fresh read, even though the stamp is
  // unchanged.
  src->Sort(1, true);
  EXPECT_EQ(listed(*src), std::vector<std::string>{"b.bin"}) << "another order: read";
  build("c.bin", true);
  EXPECT_EQ(listed(*src), std::vector<std::string>{"c.bin"}) << "another stamp: read";
  // With Stamped off the parent gives no stamp, so every listing reads the archive again.
  parent->Stamped = false;
  build("d.bin", false);
  EXPECT_EQ(listed(*src), std::vector<std::string>{"d.bin"}) << "no stamp: read";
}

TEST(ZipListing, DirectoryEntriesRecognisedByModeOrDosAttribute) {
  TempDir t;
  std::string zip = t / "d.zip";
  // The first two entries have no trailing slash. "unixdir" is a folder by its S_IFDIR mode, and
  // "dosdir" by DOS attribute 0x10. The file entries use a regular-file mode and DOS attribute
  // 0x20, so they stay files. Folders sort first, then files, each alphabetically.
  BuildZip(zip, {{"unixdir", {}, ZIP_CM_STORE, S_IFDIR | 0755},
                 {"dosdir", {}, ZIP_CM_STORE, std::nullopt, 0x10},
                 {"plain", B("p"), ZIP_CM_STORE, S_IFREG | 0644},
                 {"dosfile", B("q"), ZIP_CM_STORE, std::nullopt, 0x20}});
  auto rows = NewZIPDataSource(zip, "", nullptr, nullptr)->GetDisplayRows();
  ASSERT_TRUE(rows);
  EXPECT_EQ(names(*rows), (std::vector<std::string>{"dosdir", "unixdir", "dosfile", "plain"}));
  EXPECT_TRUE(row(*rows, "unixdir")->IsDir);
  EXPECT_TRUE(row(*rows, "dosdir")->IsDir);
  EXPECT_FALSE(row(*rows, "plain")->IsDir);
}

TEST(ZipListing, UnsafeNamesAreListedWholeAtTheRootAndNeverEntered) {
  TempDir t;
  std::string zip = t / "h.zip";
  // Unsafe names are listed whole at the root, not split into folders. "dir/../../up" does not add
  // to "dir", so "dir" holds only ok.txt. "docs//" carries data and is listed as the file "docs".
  BuildZip(zip, {{"../evil.trd", B("e")},
                 {"/abs/x", B("a")},
                 {"dir/../../up", B("u")},
                 {"dir/ok.txt", B("ok")},
                 {"a//b", B("b")},
                 {"docs//", B("d")}});
  auto src = NewZIPDataSource(zip, "", nullptr, registryWithTRD());
  auto rows = src->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  // Sorting by name puts "../evil.trd" before "/abs/x", because '.' sorts before '/'.
  EXPECT_EQ(names(*rows), (std::vector<std::string>{"dir", "../evil.trd", "/abs/x", "a//b", "dir/../../up", "docs"}));
  for (const auto& r : *rows) {
    if (r.Name == "dir") continue;
    SCOPED_TRACE(r.Name);
    EXPECT_FALSE(r.IsDir);
    EXPECT_FALSE(IsFolderID(r.ID)) << "a file's id never reads as a folder's";
    EXPECT_EQ(r.CustomColor, colors::Red);
    EXPECT_FALSE(src->CanNavigateInto(r.ID)) << "not even a .trd with an unsafe name is opened";
  }
  // The entry is deleted on disk through its listed ID. The source has no parent and therefore no
  // stamp, so the next listing reads the archive again.
  ASSERT_TRUE(DeleteItemsFromZIP(zip, {"docs"}));
  auto left = src->GetDisplayRows();
  ASSERT_TRUE(left);
  EXPECT_EQ(names(*left), (std::vector<std::string>{"dir", "../evil.trd", "/abs/x", "a//b", "dir/../../up"}));

  auto dir = src->NavigateInto("dir/");
  ASSERT_TRUE(dir && dir->Source);
  auto inner = dir->Source->GetDisplayRows();
  ASSERT_TRUE(inner);
  EXPECT_EQ(names(*inner), (std::vector<std::string>{"ok.txt"})) << "no '..' directory inside dir";

  // Names with a leading slash, a "." or ".." component, or an empty component (double slash, or
  // the empty name) are unsafe. A trailing slash is allowed, and "..a" is an ordinary name.
  std::vector<std::pair<std::string, bool>> safety = {
      {"a", true},     {"a/b/", true}, {"a/b.c", true}, {"..a", true},    {"", false},
      {"/", false},    {"/a", false},  {"..", false},   {"../a", false},  {"a/../b", false},
      {"a/..", false}, {"./a", false}, {"a//b", false}, {"a/./b", false},
  };
  for (const auto& [name, safe] : safety) EXPECT_EQ(IsSafeEntryName(name), safe) << name;
}

TEST(ZipListing, LookupsAndItemContracts) {
  TempDir t;
  std::string zip = t / "l.zip";
  BuildZip(zip, {{"sub/f.TXT", B("data")}, {"root.bin", B("r")}});
  auto src = NewZIPDataSource(zip, "", nullptr, nullptr);
  ASSERT_TRUE(src->GetDisplayRows());

  EXPECT_EQ(src->GetItem("nope").error().message, "item not found: nope");
  EXPECT_EQ(src->NavigateInto("nope").error().message, "item not found");
  EXPECT_FALSE(src->CanNavigateInto("nope"));
  EXPECT_FALSE(src->CanNavigateInto("root.bin")) << "no factory for .bin";
  // One unknown ID fails the whole batch, and the message names that ID.
  EXPECT_EQ(src->GetItems({"root.bin", "nope"}).error().message,
            "nope has changed on disk since it was listed; nothing was written");
  auto items = src->GetItems({"root.bin"});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);

  auto dir = src->GetItem("sub/");
  ASSERT_TRUE(dir);
  // A folder item has no content. Reading gives "invalid argument", and writing is refused.
  EXPECT_EQ((*dir)->GetReader().error().message, "invalid argument");
  EXPECT_EQ((*dir)->Write(B("x")).error().message, "cannot write to a directory");
  auto md = (*dir)->GetMetadata();
  ASSERT_TRUE(md.FS);
  EXPECT_TRUE(md.FS->IsDir);
  EXPECT_FALSE(md.ZX);
  EXPECT_FALSE(md.Permissions);

  // This source is opened at the "sub" folder with src as parent, but items are still looked up by
  // their full ID. String() gives just the base name.
  auto sub = NewZIPDataSource(zip, "sub", src, nullptr);
  auto f = sub->GetItem("sub/f.TXT");
  ASSERT_TRUE(f) << f.error().message;
  EXPECT_EQ((*f)->String(), "f.TXT");
  EXPECT_EQ((*f)->ID(), "sub/f.TXT");
  md = (*f)->GetMetadata();
  EXPECT_EQ(md.FS->Ext, ".TXT");
  EXPECT_EQ(md.FS->BaseName, "f");
  EXPECT_EQ(md.FS->Size, 4);

  // The copy keeps every field except Writer. With Writer empty, Write reports the item as
  // read-only.
  ZIPItem detached = *dynamic_cast<ZIPItem*>(f->get());
  detached.Writer = {};
  EXPECT_EQ(detached.Write(B("x")).error().message, "item is read-only");

  auto bytes = sub->ReadFile("sub/f.TXT", 1 << 20);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, B("data"));
  EXPECT_EQ(sub->ReadFile("sub/none", 1 << 20).error().message, "entry not found in zip: sub/none");
  // "sub" is only an implied folder with no entry of its own, so no reader can be opened for it.
  EXPECT_EQ(OpenZIPEntryReader(zip, "sub").error().message, "entry not found in zip: sub");

  // A missing archive fails the listing, is never navigable, and prefixes its delete error with
  // "error loading ZIP: ".
  auto missing = NewZIPDataSource(t / "missing.zip", "", nullptr, nullptr);
  EXPECT_FALSE(missing->GetDisplayRows());
  EXPECT_FALSE(missing->CanNavigateInto("x"));
  EXPECT_NE(missing->DeleteItems({"x"}).error().message.find("error loading ZIP: "),
            std::string::npos);
  t.Write("garbage.zip", B("this is not a zip archive at all, just text"));
  EXPECT_FALSE(NewZIPDataSource(t / "garbage.zip", "", nullptr, nullptr)->GetDisplayRows());
}

// Lengths of one billion and above switch to the short form. 1000000000 bytes divided by 1048576
// is 953.67, shown as "953.7Mb", while 999999999 stays in full digits.
TEST(ZipListing, SizesFromOneBillionUseTheShortForm) {
  TempDir t;
  std::string zip = t / "big.zip";
  BuildZip(zip, {{"big.bin", Bytes(100), ZIP_CM_STORE}, {"edge.bin", Bytes(100), ZIP_CM_STORE}});
  // Claim huge uncompressed sizes in the central directory only; listing reads nothing else.
  Bytes raw = fixtures::ReadFileBytes(zip);
  int patched = 0;
  // The loop scans for central directory headers (signature 0x02014b50). In each header the name
  // length is at offset 28, the name itself at offset 46, and the uncompressed size at offset 24.
  // The bound keeps the fixed 46-byte header inside the file.
  for (std::size_t i = 0; i + 46 < raw.size(); ++i) {
    if (LE32(raw, i) != 0x02014b50) continue;
    std::string n(raw.begin() + static_cast<std::ptrdiff_t>(i + 46),
                  raw.begin() + static_cast<std::ptrdiff_t>(i + 46 + LE16(raw, i + 28)));
    PutLE32(raw.data() + i + 24, n == "big.bin" ? 1000000000u : 999999999u);
    ++patched;
  }
  ASSERT_EQ(patched, 2);
  t.Write("big.zip", raw);
  auto rows = NewZIPDataSource(zip, "", nullptr, nullptr)->GetDisplayRows();
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(row(*rows, "big.bin")->Cells[0].Text, "953.7Mb");
  EXPECT_EQ(row(*rows, "edge.bin")->Cells[0].Text, "999999999");
}

TEST(ZipFactory, OpensHostArchivesAndRefusesNestedOnes) {
  TempDir t;
  std::string zip = t / "Outer.ZIP";
  BuildZip(zip, {{"inner.zip", B("PK\x05\x06")}, {"f.txt", B("f")}});
  // A host file with the inner archive's relative name must never be opened instead.
  t.Write("inner.zip", B("decoy"));
  auto registry = NewExtensionRegistry();
  registry->Register(".zip", OpenZIPArchive);
  const DataSourceFactory* factory = registry->Get(".zip");
  ASSERT_NE(factory, nullptr);

  auto fs = NewFsDataSource(t.Path(), nullptr, registry);
  auto rows = fs->GetDisplayRows();
  ASSERT_TRUE(rows);
  // The host file is named "Outer.ZIP", yet it matches the registered ".zip" extension.
  ASSERT_TRUE(fs->CanNavigateInto(zip));
  auto nav = fs->NavigateInto(zip);
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->Ext, ".zip");
  auto outer = (*factory)(zip, fs);
  ASSERT_TRUE(outer) << outer.error().message;
  EXPECT_EQ((*outer)->GetType(), "zip");
  EXPECT_EQ((*outer)->GetPath(), zip);
  EXPECT_EQ((*outer)->GetParentSource(), fs);
  auto outerRows = (*outer)->GetDisplayRows();
  ASSERT_TRUE(outerRows);
  // inner.zip is coloured light green because its extension has a registered factory.
  EXPECT_EQ(row(*outerRows, "inner.zip")->CustomColor, colors::LightGreen);

  auto innerNav = (*outer)->NavigateInto("inner.zip");
  ASSERT_TRUE(innerNav);
  EXPECT_EQ(innerNav->Ext, ".zip");
  // The factory is called with the inner relative name and the outer archive as parent. It refuses
  // instead of opening anything.
  auto inner = (*factory)("inner.zip", *outer);
  ASSERT_FALSE(inner);
  EXPECT_EQ(inner.error().message, "cannot open a ZIP archive inside another container: inner.zip");
}

}  // namespace
}  // namespace tolvane
