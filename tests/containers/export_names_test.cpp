// Names that come from inside containers never lead out of the host directory they
// are written to: Hobeta host names are always one directory entry, and a host
// directory refuses to store an item whose name is a path.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "dsk/datasource_dsk.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/hobeta.hpp"
#include "fs/datasource_fs.hpp"
#include "tape/datasource_tap.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

namespace stdfs = std::filesystem;
using fixtures::Counting;
using fixtures::MemItem;
using fixtures::MemSource;

bool isSingleEntry(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

TEST(ExportNames, HobetaNamesAreOneDirectoryEntry) {
  // Every byte value in every position of the name, with every type byte.
  for (int b = 0; b < 256; ++b) {
    for (int type = 0; type < 256; ++type) {
      std::array<std::uint8_t, 8> name;
      name.fill(static_cast<std::uint8_t>(b));
      const std::string host = hobeta::GenerateFileName(name, static_cast<std::uint8_t>(type));
      ASSERT_TRUE(isSingleEntry(host)) << "byte " << b << ", type " << type << ": " << host;
    }
  }
  const char* hostile[] = {"../../..", "..", ".", "/", "/etc/pwd", "a/../..", "        ", "\0\0\0\0\0\0\0\0"};
  for (const char* text : hostile) {
    std::array<std::uint8_t, 8> name;
    name.fill(' ');
    for (std::size_t i = 0; i < 8 && text[i] != 0; ++i) name[i] = static_cast<std::uint8_t>(text[i]);
    for (std::uint8_t type : {std::uint8_t{'/'}, std::uint8_t{'.'}, std::uint8_t{0}, std::uint8_t{'C'}}) {
      const std::string host = hobeta::GenerateFileName(name, type);
      EXPECT_TRUE(isSingleEntry(host)) << host;
    }
  }
  EXPECT_EQ(
      hobeta::GenerateFileName(std::array<std::uint8_t, 8>{'.', '.', '/', '.', '.', '/', 'x', ' '}, 'C'),
      "..\x5F..\x5Fx.$C");
}

// The entries below `root`, as paths relative to it.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : stdfs::recursive_directory_iterator(root))
    out.insert(e.path().lexically_relative(root).string());
  return out;
}

// A CP/M disk holding one file of this name (at most 8 characters).
Bytes diskWithFile(const std::string& name) {
  fixtures::CPMDiskWriter disk(fixtures::CPMDiskSpec{});
  fixtures::CPMFileSpec file;
  file.name = name.substr(0, 8);
  file.ext = "BIN";
  file.data = Counting(300);
  disk.AddFile(file);
  return disk.Image();
}

// A TAP, TR-DOS or CP/M file may be named like a path. Imported into a host directory
// under its String, it must land inside that directory or nowhere.
TEST(ExportNames, HostDirectoryNeverWritesOutsideItself) {
  const std::string names[] = {"../escape", "../../esc", "/tmp/abs", "..", ".", "a/../../b", "sub/x"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fixtures::TempDir root;
    const std::string dest = root.MkDir("dest/inner");
    auto host = NewFsDataSource(dest, nullptr, nullptr);

    // A file of a tape and of a TRD image with this name, and a plain item.
    auto parent = std::make_shared<MemSource>();
    parent->Files["/mem/t.tap"] = fixtures::TapHeaderFile(3, name, 32768, 32768, Counting(10));
    parent->Files["/mem/d.trd"] = fixtures::MakeTRD({fixtures::CodeFile(name, 1)});
    parent->Files["/mem/p3.dsk"] = diskWithFile(name);
    auto tap = NewTAPDataSource("/mem/t.tap", parent);
    auto trd = NewTRDDataSource("/mem/d.trd", parent);
    auto dsk = NewDSKDataSource("/mem/p3.dsk", parent);
    std::vector<ItemPtr> items;
    for (DataSource* src : {static_cast<DataSource*>(tap.get()), static_cast<DataSource*>(trd.get()),
                            static_cast<DataSource*>(dsk.get())}) {
      auto rows = src->GetDisplayRows();
      ASSERT_TRUE(rows) << rows.error().message;
      ASSERT_EQ(rows->size(), 1u);
      auto item = src->GetItem(rows->front().ID);
      ASSERT_TRUE(item);
      items.push_back(*item);
    }
    items.push_back(std::make_shared<MemItem>(name, Counting(5)));

    for (const ItemPtr& item : items) {
      SCOPED_TRACE(item->String());
      const auto r = host->ImportItem(*item);
      for (const std::string& entry : Tree(root.Path())) {
        EXPECT_TRUE(entry == "dest" || entry.starts_with("dest/inner")) << entry;
        const std::string inside = stdfs::path(entry).lexically_relative("dest/inner").string();
        if (entry.starts_with("dest/inner/")) {
          EXPECT_TRUE(isSingleEntry(inside)) << entry;
        }
      }
      if (!r) {
        EXPECT_NE(r.error().message.find("invalid file name"), std::string::npos) << r.error().message;
      }
    }
    EXPECT_FALSE(stdfs::exists(root.Path() + "/../escape"));
  }
}

}  // namespace
}  // namespace tolvane
