// No container is damaged when its final write fails: for every writable container
// and every change (delete, import, rename, item write) a failing parent write leaves
// the container's bytes as they were and no temporary file behind. The parent is an
// in-memory source whose writes fail, or a real directory in which nothing can be
// written: a full tmpfs when running as root (permission bits do not stop root), a
// read-only directory otherwise.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "containers/zip_test_support.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"
#include "fs/file_item.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

namespace stdfs = std::filesystem;
using fixtures::Counting;
using fixtures::MemItem;
using fixtures::MemSource;

// ---- the containers -------------------------------------------------------

struct Kind {
  const char* name;
  const char* file;
  Bytes (*image)();
  std::shared_ptr<DataSource> (*open)(const std::string& path, SourcePtr parent);
  /// Snapshots change only through their items' Write.
  bool onlyItemWrites = false;
};

Bytes trdImage() {
  return fixtures::MakeTRD({fixtures::CodeFile("one", 2, 1), fixtures::CodeFile("two", 1, 9)},
                           fixtures::DiskSpec(0x19, "KEEP"));
}
Bytes sclImage() {
  return fixtures::MakeSCL({fixtures::CodeFile("one", 2, 1), fixtures::CodeFile("two", 1, 9)});
}
Bytes tapImage() {
  return fixtures::Concat({fixtures::TapHeaderFile(3, "one", 32768, 32768, Counting(300, 1)),
                           fixtures::TapHeaderFile(0, "two", 10, 50, Counting(50, 7))});
}
Bytes tzxImage() {
  using namespace fixtures;
  return TzxFile(1, 20,
                 {TzxStandardData(1000, TapeData(0xFF, Counting(200, 3))), TzxBlock(0x20, Bytes{0xE8, 0x03}),
                  TzxStandardData(500, TapeData(0xFF, Counting(20, 5)))});
}
Bytes snaImage() { return fixtures::SNA48(); }
// Pages stored uncompressed: those are the ones an edit writes back.
Bytes z80Image() {
  fixtures::Z80Options o;
  return fixtures::Z80V23(o, {{8, fixtures::Z80PagePattern(8), false},
                              {4, fixtures::Z80PagePattern(4), false},
                              {5, fixtures::Z80PagePattern(5), false}});
}

const Kind kKinds[] = {
    {"TRD", "game.trd", trdImage,
     [](const std::string& p, SourcePtr parent) -> SourcePtr {
       return NewTRDDataSource(p, std::move(parent));
     }},
    {"SCL", "game.scl", sclImage,
     [](const std::string& p, SourcePtr parent) -> SourcePtr {
       return NewSCLDataSource(p, std::move(parent));
     }},
    {"TAP", "game.tap", tapImage,
     [](const std::string& p, SourcePtr parent) -> SourcePtr {
       return NewTAPDataSource(p, std::move(parent));
     }},
    {"TZX", "game.tzx", tzxImage,
     [](const std::string& p, SourcePtr parent) -> SourcePtr {
       return NewTZXDataSource(p, std::move(parent));
     }},
    {"SNA", "game.sna", snaImage,
     [](const std::string& p, SourcePtr parent) -> SourcePtr {
       return NewSNADataSource(p, std::move(parent));
     },
     true},
    {"Z80", "game.z80", z80Image,
     [](const std::string& p, SourcePtr parent) -> SourcePtr {
       return NewZ80DataSource(p, std::move(parent));
     },
     true},
};

// ---- the changes ----------------------------------------------------------

// One change to a container: returns its status, or nullopt when the source does not offer it.
using Change = std::function<std::optional<Status>(DataSource&)>;

std::string firstID(DataSource& src) {
  auto rows = src.GetDisplayRows();
  if (!rows || rows->empty()) return "";
  return rows->front().ID;
}

MemItem hostFile() {
  ItemMetadata md;
  md.FS = FSMetadata{100, false, "new", ".scr"};
  return MemItem("new.scr", Counting(100, 0x33), md);
}

const std::pair<const char*, Change> kChanges[] = {
    {"delete", [](DataSource& s) -> std::optional<Status> { return s.DeleteItems({firstID(s)}); }},
    {"import", [](DataSource& s) -> std::optional<Status> { return s.ImportItem(hostFile()); }},
    {"rename",
     [](DataSource& s) -> std::optional<Status> {
       if (auto* zx = dynamic_cast<ZXRenamer*>(&s))
         return zx->RenameZX(firstID(s), {'R', 'E', 'N', 'A', 'M', 'E', 'D', ' '}, 'X');
       if (auto* str = dynamic_cast<StringRenamer*>(&s)) return str->RenameItem(firstID(s), "renamed");
       return std::nullopt;
     }},
    {"item write",
     [](DataSource& s) -> std::optional<Status> {
       auto item = s.GetItem(firstID(s));
       if (!item) return std::unexpected(item.error());
       auto old = ReadItemBytes(**item, 64 << 20);
       if (!old) return std::unexpected(old.error());
       Bytes edited = *old;
       for (auto& b : edited) b ^= 0x5A;
       return (*item)->Write(edited);
     }},
};

// ---- in-memory parent -----------------------------------------------------

TEST(WriteFailure, FailingParentWriteLeavesEveryContainerUnchanged) {
  for (const Kind& kind : kKinds) {
    for (const auto& [what, change] : kChanges) {
      SCOPED_TRACE(testing::Message() << kind.name << " " << what);
      if (kind.onlyItemWrites && std::string(what) != "item write") continue;
      const std::string path = std::string("/mem/") + kind.file;

      // The change does write when it can, so the failing run below is about the write.
      auto healthy = std::make_shared<MemSource>();
      healthy->Files[path] = kind.image();
      auto ok = change(*kind.open(path, healthy));
      if (!ok) continue;  // the source has no such change (TZX rename)
      ASSERT_TRUE(*ok) << ok->error().message;
      EXPECT_NE(healthy->Files[path], kind.image());

      auto parent = std::make_shared<MemSource>();
      parent->Files[path] = kind.image();
      parent->FailWrites = true;
      auto failed = change(*kind.open(path, parent));
      ASSERT_TRUE(failed.has_value());
      ASSERT_FALSE(*failed);
      EXPECT_NE(failed->error().message.find("no space left on device"), std::string::npos)
          << failed->error().message;
      EXPECT_EQ(parent->Files.size(), 1u);
      EXPECT_TRUE(parent->Files[path] == kind.image());
      EXPECT_EQ(parent->Writes, 0);
    }
  }
}

// ---- a real directory that refuses writes ----------------------------------

// A directory in which no file can be written once Arm() is called: as root a small
// tmpfs filled up to the last page, otherwise a directory without write permission.
class RefusingDir {
 public:
  RefusingDir() {
    if (::geteuid() != 0) {
      path_ = dir_.Path();
      return;
    }
    path_ = dir_.MkDir("fs");
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) {
      skip_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~RefusingDir() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!mounted_ && ::geteuid() != 0) ::chmod(path_.c_str(), 0755);
  }
  RefusingDir(const RefusingDir&) = delete;
  RefusingDir& operator=(const RefusingDir&) = delete;

  const std::string& Skip() const { return skip_; }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Arm() {
    if (!mounted_) {
      ASSERT_EQ(::chmod(path_.c_str(), 0555), 0);
      return;
    }
    std::ofstream fill(*this / "filler", std::ios::binary);
    const std::string page(4096, 'x');
    while (fill.write(page.data(), static_cast<std::streamsize>(page.size())) && fill.flush()) {
    }
  }
  /// The names now in the directory.
  std::set<std::string> Names() const {
    std::set<std::string> out;
    for (const auto& e : stdfs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }
  /// What a refused write reports: no space on the tmpfs, no permission elsewhere.
  std::string Reason() const { return std::strerror(mounted_ ? ENOSPC : EACCES); }

 private:
  fixtures::TempDir dir_;
  std::string path_;
  std::string skip_;
  bool mounted_ = false;
};

void writeHostFile(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

TEST(WriteFailure, HostDirectoryThatRefusesWritesLeavesEveryContainerUnchanged) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    RefusingDir dir;
    if (!dir.Skip().empty()) GTEST_SKIP() << dir.Skip();
    const std::string path = dir / kind.file;
    writeHostFile(path, kind.image());
    ASSERT_EQ(fixtures::ReadFileBytes(path), kind.image());
    dir.Arm();
    const auto names = dir.Names();

    auto host = NewFsDataSource(dir.Path(), nullptr, nullptr);
    for (const auto& [what, change] : kChanges) {
      SCOPED_TRACE(what);
      if (kind.onlyItemWrites && std::string(what) != "item write") continue;
      auto failed = change(*kind.open(path, host));
      if (!failed) continue;
      ASSERT_FALSE(*failed);
      EXPECT_NE(failed->error().message.find(dir.Reason()), std::string::npos) << failed->error().message;
      EXPECT_TRUE(fixtures::ReadFileBytes(path) == kind.image());
      EXPECT_EQ(dir.Names(), names);
    }
  }
}

// A ZIP archive is rewritten through a temporary file beside it.
TEST(WriteFailure, ZIPArchiveInADirectoryThatRefusesWritesStaysUnchanged) {
  RefusingDir dir;
  if (!dir.Skip().empty()) GTEST_SKIP() << dir.Skip();
  const std::vector<ziptest::EntryLayout> entries = {{"a.bin", Counting(500, 1)}, {"b.txt", ziptest::B("text")}};
  const std::string path = dir / "files.zip";
  ziptest::BuildZip(path, entries);
  const Bytes original = fixtures::ReadFileBytes(path);
  ASSERT_FALSE(original.empty());

  // Each change does rewrite the archive where it can.
  fixtures::TempDir healthy;
  for (const auto& [what, change] : kChanges) {
    SCOPED_TRACE(what);
    const std::string copy = healthy / (std::string(what) + ".zip");
    ziptest::BuildZip(copy, entries);
    auto host = NewFsDataSource(healthy.Path(), nullptr, nullptr);
    auto ok = change(*NewZIPDataSource(copy, "", host, nullptr));
    ASSERT_TRUE(ok.has_value());
    ASSERT_TRUE(*ok) << ok->error().message;
    EXPECT_NE(fixtures::ReadFileBytes(copy), fixtures::ReadFileBytes(path));
  }

  dir.Arm();
  const auto names = dir.Names();
  auto host = NewFsDataSource(dir.Path(), nullptr, nullptr);
  for (const auto& [what, change] : kChanges) {
    SCOPED_TRACE(what);
    auto failed = change(*NewZIPDataSource(path, "", host, nullptr));
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(*failed);
    EXPECT_TRUE(fixtures::ReadFileBytes(path) == original);
    EXPECT_EQ(dir.Names(), names);
  }
}

// The host files themselves: replacing a file's content, writing through the
// directory source and copying an item over an existing file all leave it whole.
TEST(WriteFailure, HostFileWritesLeaveTheFileUnchanged) {
  RefusingDir dir;
  if (!dir.Skip().empty()) GTEST_SKIP() << dir.Skip();
  const std::string path = dir / "data.bin";
  const Bytes original = Counting(3000, 1);
  writeHostFile(path, original);
  dir.Arm();
  const auto names = dir.Names();

  auto host = NewFsDataSource(dir.Path(), nullptr, nullptr);
  ASSERT_TRUE(host->GetDisplayRows());
  auto item = host->GetItem(path);
  ASSERT_TRUE(item) << item.error().message;

  const Bytes replacement = Counting(10, 200);
  const std::pair<const char*, std::function<Status()>> writes[] = {
      {"item write", [&] { return (*item)->Write(replacement); }},
      {"source write", [&] { return host->WriteFile(path, replacement); }},
      {"import over it", [&] { return host->ImportItem(MemItem("data.bin", replacement)); }},
      {"import beside it", [&] { return host->ImportItem(MemItem("other.bin", replacement)); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    auto r = write();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find(dir.Reason()), std::string::npos) << r.error().message;
    EXPECT_EQ(fixtures::ReadFileBytes(path), original);
    EXPECT_EQ(dir.Names(), names);
  }
}

}  // namespace
}  // namespace tolvane
