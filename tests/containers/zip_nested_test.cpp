// Containers inside a ZIP archive, opened through the registry and written back; ZX files copied in.
#include <gtest/gtest.h>

#include "containers/zip_test_support.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"
#include "fs/default_extensions.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using fixtures::TempDir;
using ziptest::B;
using ziptest::BuildZip;
using ziptest::EntryData;
using ziptest::EntryNames;
using ziptest::RawEntries;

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
  std::shared_ptr<ExtensionRegistry> registry = NewExtensionRegistry();
  std::shared_ptr<FsDataSource> fs;
  SourcePtr zipRoot, zipDir, image;
};

Chain openChain(const TempDir& t, const std::string& zip, const std::string& dir,
                const std::string& imageId) {
  Chain c;
  RegisterDefaultExtensions(*c.registry);
  c.fs = NewFsDataSource(t.Path(), nullptr, c.registry);
  EXPECT_TRUE(c.fs->GetDisplayRows());
  auto root = (*c.registry->Get(".zip"))(nullptr, zip, c.fs);
  EXPECT_TRUE(root) << root.error().message;
  if (!root) return c;
  c.zipRoot = *root;
  auto nav = c.zipRoot->NavigateInto(nullptr, dir);
  EXPECT_TRUE(nav && nav->Source);
  if (!nav || !nav->Source) return c;
  c.zipDir = nav->Source;
  EXPECT_TRUE(c.zipDir->GetDisplayRows());
  EXPECT_TRUE(c.zipDir->CanNavigateInto(imageId));
  auto file = c.zipDir->NavigateInto(nullptr, imageId);
  EXPECT_TRUE(file);
  if (!file) return c;
  const DataSourceFactory* factory = c.registry->Get(file->Ext);
  EXPECT_NE(factory, nullptr) << file->Ext;
  if (factory == nullptr) return c;
  auto image = (*factory)(nullptr, imageId, c.zipDir);
  EXPECT_TRUE(image) << image.error().message;
  if (image) c.image = *image;
  return c;
}

TEST(ZipNested, ATRDInsideAnArchiveOpensChangesAndIsWrittenBack) {
  TempDir t;
  std::string zip = t / "disks.zip";
  Bytes trd = fixtures::MakeTRD({fixtures::CodeFile("LOADER", 2), fixtures::CodeFile("SCREEN", 27)});
  BuildZip(zip, {{"games/game.trd", trd}, {"gamesx.trd", B("not a disk")}, {"games/notes.txt", B("n")}});
  auto before = RawEntries(zip);

  Chain c = openChain(t, zip, "games", "games/game.trd");
  ASSERT_TRUE(c.image);
  EXPECT_EQ(c.image->GetType(), "trd");
  EXPECT_EQ(names(*c.image), (std::vector<std::string>{"LOADER    ", "SCREEN    "}));

  ItemMetadata md;
  md.FS = FSMetadata{300, false, "added", ".bin"};
  auto st = c.image->ImportItem(fixtures::MemItem("added.bin", fixtures::Counting(300, 9), md));
  ASSERT_TRUE(st) << st.error().message;

  EXPECT_EQ(EntryNames(zip), (std::vector<std::string>{"gamesx.trd", "games/notes.txt", "games/game.trd"}))
      << "the rewritten image goes last";
  auto after = RawEntries(zip);
  EXPECT_EQ(after[0], before[1]);
  EXPECT_EQ(after[1], before[2]);
  EXPECT_EQ(after[2].method, ZIP_CM_DEFLATE);
  auto stored = EntryData(zip, "games/game.trd");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), trd.size());
  EXPECT_NE(*stored, trd);
  ziptest::ExpectUnzipTestPasses(zip);

  // A fresh chain reads the image back from the archive on disk.
  Chain again = openChain(t, zip, "games", "games/game.trd");
  ASSERT_TRUE(again.image);
  EXPECT_EQ(names(*again.image), (std::vector<std::string>{"LOADER    ", "SCREEN    ", "added     "}));
  EXPECT_EQ(ziptest::DirNames(t.Path()), (std::vector<std::string>{"disks.zip"}));
}

TEST(ZipNested, ZXFilesFromDiskAndTapeAreStoredUnderTheirNames) {
  TempDir t;
  std::string zip = t / "mix.zip";
  Bytes trd = fixtures::MakeTRD({fixtures::FileSpec("PROG", 'B', 20, 20, fixtures::Counting(20, 4))});
  Bytes tap = fixtures::TapHeaderFile(3, "screen", 16384, 32768, fixtures::Counting(6912, 2));
  BuildZip(zip, {{"in/d.trd", trd}, {"in/t.tap", tap}});

  Chain disk = openChain(t, zip, "in", "in/d.trd");
  ASSERT_TRUE(disk.image);
  Chain tape = openChain(t, zip, "in", "in/t.tap");
  ASSERT_TRUE(tape.image);

  auto out = NewZIPDataSource(zip, "out", disk.zipRoot, disk.registry);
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
  ASSERT_EQ(listed.size(), 2u);
  ziptest::ExpectUnzipTestPasses(zip);
}

}  // namespace
}  // namespace tolvane
