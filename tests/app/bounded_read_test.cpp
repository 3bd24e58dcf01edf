// Reads have a bound: an image is measured (stat, or the ZIP central directory) against
// the largest valid file of its format before a byte of it is read, and converters stop
// reading at their destination's limit. The big files are sparse: cheap on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>

#include "fixtures/tempdir.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/image_limits.hpp"
#include "fs/datasource_fs.hpp"
#include "app/default_extensions.hpp"
#include "tape/datasource_tap.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"
#include "containers/zip_test_support.hpp"

namespace tolvane {
namespace {

using fixtures::TempDir;
using Clock = std::chrono::steady_clock;

std::string Sparse(const TempDir& d, const std::string& name, std::int64_t size) {
  const std::string path = d / name;
  int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

struct Host {
  TempDir dir;
  std::shared_ptr<ExtensionRegistry> registry = NewExtensionRegistry();
  std::shared_ptr<FsDataSource> fs;
  Host() {
    RegisterDefaultExtensions(*registry);
    fs = NewFsDataSource(dir.Path(), nullptr, registry);
  }
  Result<SourcePtr> Open(const std::string& id, const std::string& ext, SourcePtr parent = nullptr) {
    return (*registry->Get(ext))(id, parent ? parent : fs);
  }
};

TEST(BoundedRead, EveryImageFactoryRefusesAHugeFileBeforeReadingIt) {
  struct Case {
    const char* ext;
    const char* message;
  };
  const Case cases[] = {
      {".trd", "big.trd is too large to be a TRD image (3221225472 bytes)"},
      {".scl", "big.scl is too large to be a SCL image (3221225472 bytes)"},
      {".tap", "big.tap is too large to be a TAP image (3221225472 bytes)"},
      {".tzx", "big.tzx is too large to be a TZX image (3221225472 bytes)"},
      {".sna", "big.sna is too large to be a SNA image (3221225472 bytes)"},
      {".z80", "big.z80 is too large to be a Z80 image (3221225472 bytes)"},
      {".dsk", "big.dsk is too large to be a DSK image (3221225472 bytes)"},
  };
  Host h;
  for (const auto& c : cases) {
    const std::string path = Sparse(h.dir, std::string("big") + c.ext, 3LL << 30);
    const auto start = Clock::now();
    auto opened = h.Open(path, c.ext);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(opened) << c.ext;
    EXPECT_EQ(opened.error().message, c.message);
    EXPECT_LT(took, std::chrono::milliseconds(500)) << c.ext;
    ::unlink(path.c_str());
  }
}

TEST(BoundedRead, LimitsFollowTheLayouts) {
  EXPECT_EQ(MaxImageBytes("TRD"), 704512u);  // 86 x 2 x 16 x 256
  EXPECT_EQ(MaxImageBytes("SCL"), 9u + 255 * 14 + 255u * 255 * 256 + 4);
  EXPECT_EQ(MaxImageBytes("SNA"), 147487u);
  EXPECT_EQ(MaxImageBytes("nonsense"), 0u);

  // One byte over a TRD's largest size is refused; the largest size itself is read
  // (and judged by the TRD reader, not by its length).
  Host h;
  const std::string over = Sparse(h.dir, "over.trd", 704513);
  EXPECT_EQ(h.Open(over, ".trd").error().message, "over.trd is too large to be a TRD image (704513 bytes)");
  const std::string max = Sparse(h.dir, "max.trd", 704512);
  auto opened = h.Open(max, ".trd");
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().message.starts_with("invalid TRD image: ")) << opened.error().message;
}

TEST(BoundedRead, AnImageInsideAZIPIsMeasuredByTheCentralDirectory) {
  Host h;
  const std::string archive = h.dir / "bomb.zip";
  // Zeros deflate a thousandfold: 2 MiB on the inside, a few KiB on disk.
  ziptest::BuildZip(archive, {ziptest::EntryLayout("bomb.trd", Bytes(2 << 20, 0)),
                              ziptest::EntryLayout("small.tap", Bytes{0x13, 0x00})});
  auto zip = OpenZIPArchive(archive, h.fs);
  ASSERT_TRUE(zip) << zip.error().message;
  auto opened = h.Open("bomb.trd", ".trd", *zip);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message, "bomb.trd is too large to be a TRD image (2097152 bytes)");
  // A small entry still reaches its format's reader, which lists a tape cut short.
  auto small = h.Open("small.tap", ".tap", *zip);
  ASSERT_TRUE(small) << small.error().message;
  EXPECT_EQ((*small)->GetType(), "tap");
}

TEST(BoundedRead, ConvertersStopAtTheDestinationsLimit) {
  Host h;
  const std::string trd = h.dir / "disk.trd";
  h.dir.Write("disk.trd", fixtures::MakeTRD({}));
  auto disk = NewTRDDataSource(trd, h.fs);
  const Bytes before = fixtures::ReadFileBytes(trd);

  // A Hobeta-named file whose header (all zeros) passes as Hobeta: refused by its size,
  // not after reading 3 GB.
  const std::string hob = Sparse(h.dir, "big.$C", 3LL << 30);
  FileItem hobeta("big.$C", 3LL << 30, false, hob);
  auto start = Clock::now();
  auto st = disk->ImportItem(hobeta);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, kErrTooLarge);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));

  // A listing older than the file (it said 10 bytes): the read stops at the limit.
  const std::string grown = Sparse(h.dir, "grown.bin", 3LL << 30);
  FileItem stale("grown.bin", 10, false, grown);
  auto tap = NewTAPDataSource(h.dir / "t.tap", h.fs);
  h.dir.Write("t.tap", Bytes{});
  start = Clock::now();
  auto toTape = tap->ImportItem(stale);
  ASSERT_FALSE(toTape);
  EXPECT_EQ(toTape.error().message, kErrTooLarge);
  auto toDisk = disk->ImportItem(stale);
  ASSERT_FALSE(toDisk);
  EXPECT_EQ(toDisk.error().message, kErrTooLarge);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(fixtures::ReadFileBytes(trd), before);
}

TEST(BoundedRead, ReadAllStopsAtItsLimit) {
  // A reader without end, as /dev/zero would be.
  struct Endless : ByteReader {
    Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
      std::fill(buf.begin(), buf.end(), 0);
      return buf.size();
    }
  } endless;
  auto all = endless.ReadAll(100000);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message, "more than 100000 bytes");
  MemoryReader mem(Bytes(10, 1));
  EXPECT_FALSE(MemoryReader(Bytes(10, 1)).ReadAll(9));
  EXPECT_EQ(mem.ReadAll(10)->size(), 10u);
}

}  // namespace
}  // namespace tolvane
