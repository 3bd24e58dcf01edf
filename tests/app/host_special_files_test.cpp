// Only regular host files are read: FIFOs, devices and links to them are refused at
// once (a FIFO without a writer would block the open forever, /dev/zero never ends).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/tempdir.hpp"
#include "fs/datasource_fs.hpp"
#include "app/default_extensions.hpp"

namespace tolvane {
namespace {

using fixtures::TempDir;

struct Tree {
  TempDir dir;
  std::shared_ptr<ExtensionRegistry> registry = NewExtensionRegistry();
  Tree() {
    RegisterDefaultExtensions(*registry);
    dir.MkDir("src");
    dir.MkDir("dst");
    EXPECT_EQ(::mkfifo((dir / "src/pipe.$C").c_str(), 0644), 0);
    EXPECT_EQ(::symlink("/dev/zero", (dir / "src/zero.tap").c_str()), 0);
    dir.Write("src/plain.txt", std::string("hello"));
  }
  std::shared_ptr<FsDataSource> Source(const std::string& sub) {
    auto s = NewFsDataSource(dir / sub, nullptr, registry);
    EXPECT_TRUE(s->GetDisplayRows());
    return s;
  }
};

TEST(HostSpecialFiles, ReadingOpeningAndCopyingAreRefused) {
  Tree t;
  auto src = t.Source("src");
  auto dst = t.Source("dst");
  for (const std::string name : {"pipe.$C", "zero.tap"}) {
    const std::string path = t.dir / ("src/" + name);
    const std::string refusal = path + ": not a regular file";
    auto item = src->GetItem(path);
    ASSERT_TRUE(item) << name;
    (void)(*item)->GetMetadata();  // sniffing a Hobeta name must not open the FIFO and wait
    auto reader = (*item)->GetReader();
    ASSERT_FALSE(reader) << name;
    EXPECT_EQ(reader.error().message, refusal);
    auto copied = dst->ImportItem(**item);
    ASSERT_FALSE(copied) << name;
    EXPECT_EQ(copied.error().message, refusal);
    // Enter on a container name goes through the factory, which measures first.
    const std::string ext = ToLowerASCII(ExtensionOf(name));
    if (const auto* factory = t.registry->Get(ext)) {
      auto opened = (*factory)(path, src);
      ASSERT_FALSE(opened) << name;
      EXPECT_EQ(opened.error().message, refusal);
    }
  }
  EXPECT_FALSE(fixtures::PathExists(t.dir / "dst/pipe.$C"));
  EXPECT_FALSE(fixtures::PathExists(t.dir / "dst/zero.tap"));
}

TEST(HostSpecialFiles, AFolderCopySkipsThemAndSaysSo) {
  Tree t;
  auto top = t.Source("");
  auto dst = t.Source("dst");
  auto folder = top->GetItem(t.dir / "src");
  ASSERT_TRUE(folder);
  auto st = dst->ImportItem(**folder);
  ASSERT_FALSE(st);
  const std::string& msg = st.error().message;
  EXPECT_TRUE(msg.starts_with("1 entries skipped:\n")) << msg;
  EXPECT_NE(msg.find(t.dir / "src/pipe.$C: not a regular file"), std::string::npos) << msg;
  // A link in a folder travels as a link, never read through.
  char target[64] = {};
  ASSERT_GT(::readlink((t.dir / "dst/src/zero.tap").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "/dev/zero");
  EXPECT_EQ(fixtures::ReadFileBytes(t.dir / "dst/src/plain.txt"), ToBytes("hello"));
}

}  // namespace
}  // namespace tolvane
