// Host file reading and replacing: only regular files are read, reads have a bound,
// a read on a watched thread stops when asked, and a save that cannot make its
// temporary file says why.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "core/read_watch.hpp"
#include "fixtures/tempdir.hpp"
#include "helpers/safe_file.hpp"

namespace tolvane {
namespace {

using fixtures::TempDir;

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir d;
  const std::string fifo = d / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (d / "zero").c_str()), 0);
  ASSERT_EQ(::symlink("pipe", (d / "to-pipe").c_str()), 0);
  // No writer ever opens the FIFO: a blocking open would hang this test.
  for (const std::string& path : {fifo, d / "zero", d / "to-pipe", std::string("/dev/null")}) {
    auto got = ReadWholeFile(path, 1 << 20);
    ASSERT_FALSE(got) << path;
    EXPECT_EQ(got.error().message, path + ": not a regular file");
    auto fd = OpenRegularFile(path);
    ASSERT_FALSE(fd) << path;
    EXPECT_EQ(fd.error().message, path + ": not a regular file");
  }
  d.MkDir("sub");
  EXPECT_EQ(ReadWholeFile(d / "sub", 1 << 20).error().message, "read " + (d / "sub") + ": Is a directory");
}

TEST(ReadWholeFile, ALargerFileFailsBeforeItsDataIsRead) {
  TempDir d;
  const std::string big = d / "big.trd";
  // A 3 GB sparse file costs nothing on disk; reading it would take seconds and 3 GB.
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0);
  ::close(fd);
  const auto start = std::chrono::steady_clock::now();
  auto got = ReadWholeFile(big, 704512);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, big + ": larger than 704512 bytes");
  EXPECT_LT(took, std::chrono::milliseconds(500));

  const std::string small = d.Write("small", Bytes{1, 2, 3});
  EXPECT_EQ(*ReadWholeFile(small, 3), (Bytes{1, 2, 3})) << "a file of exactly the limit reads";
  EXPECT_FALSE(ReadWholeFile(small, 2));
}

TEST(ReadWholeFile, ARaisedWatchStopsTheReadAfterOneChunkOnlyOnItsThread) {
  TempDir d;
  const std::string path = d.Write("tape.tap", Bytes(300000, 0x55));
  ReadWatch watch;
  {
    ScopedReadWatch scope(watch);
    auto whole = ReadWholeFile(path, 1 << 20);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->size(), 300000u);
    EXPECT_EQ(watch.bytes.load(), 300000u);

    watch.stop = true;
    watch.bytes = 0;
    auto stopped = ReadWholeFile(path, 1 << 20);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, kReadStoppedMessage);
    EXPECT_EQ(watch.bytes.load(), 65536u) << "one chunk, then the stop is seen";

    // Another thread has no watch of its own: its read goes on.
    std::size_t elsewhere = 0;
    std::thread([&] { elsewhere = ReadWholeFile(path, 1 << 20).value_or(Bytes{}).size(); }).join();
    EXPECT_EQ(elsewhere, 300000u);
  }
  EXPECT_TRUE(ReadWholeFile(path, 1 << 20)) << "the watch ends with its scope";
}

// A raised watch stops a replacement between chunks, or at the last moment before
// the rename when the content was a single write: the file stays as it was and no
// temporary file is left. Without a stop request the same replacement lands whole.
TEST(ReplaceFileAtomic, ARaisedWatchLeavesTheFileAsItWas) {
  TempDir d;
  const std::string path = d.Write("big.tap", Bytes(1000, 0x11));
  const Bytes fresh(3u << 20, 0x22);
  const auto leftovers = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(d.Path())) n += e.path().filename() != "big.tap";
    return n;
  };
  struct Case {
    const char* what;
    int stopAfterChunks;  // chunks written before the stop is raised; -1: never
  };
  for (const Case& c : {Case{"before the first chunk", 0}, Case{"between chunks", 1}, Case{"after the data", 3}}) {
    SCOPED_TRACE(c.what);
    ReadWatch watch;
    ScopedReadWatch scope(watch);
    int chunks = 0;
    auto st = ReplaceFileAtomic(
        path,
        [&](const ChunkWriter& write) -> Status {
          for (std::size_t at = 0; at < fresh.size(); at += 1u << 20) {
            if (chunks++ == c.stopAfterChunks) watch.stop = true;
            if (auto w = write(ByteSpan(fresh).subspan(at, 1u << 20)); !w) return w;
          }
          if (chunks == c.stopAfterChunks) watch.stop = true;
          return Ok();
        },
        0644, true);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().message, kWriteStoppedMessage);
    EXPECT_EQ(fixtures::ReadFileBytes(path), Bytes(1000, 0x11));
    EXPECT_EQ(leftovers(), 0);
  }
  ReadWatch calm;
  ScopedReadWatch scope(calm);
  ASSERT_TRUE(WriteFileAtomic(path, fresh));
  EXPECT_EQ(fixtures::ReadFileBytes(path), fresh);
  EXPECT_EQ(calm.bytes.load(), fresh.size());
  EXPECT_EQ(leftovers(), 0);
}

// Runs `body` as an unprivileged user when the test runs as root, whom permission
// bits do not stop; returns the message it produced ("" on success).
std::string AsUnprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return "<no unprivileged user>";
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "<pipe>";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    std::string out = (::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0) ? body() : "<setuid>";
    (void)!::write(pipefd[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

TEST(WriteFileAtomic, AnUnwritableFolderIsNamedInsteadOfABarePermissionError) {
  TempDir d;
  const std::string dir = d.MkDir("ro");
  const std::string image = d.Write("ro/game.trd", Bytes(16, 7));
  ASSERT_EQ(::chmod(image.c_str(), 0666), 0);  // the image itself is writable
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(d.Path().c_str(), 0755), 0);
  const std::string got = AsUnprivileged([&] {
    auto st = WriteFileAtomic(image, Bytes(16, 9));
    return st ? std::string() : st.error().message;
  });
  if (got == "<no unprivileged user>" || got == "<setuid>") GTEST_SKIP() << "cannot drop root here: " << got;
  EXPECT_EQ(got, "cannot save game.trd: the folder " + dir + " is not writable");
  EXPECT_EQ(fixtures::ReadFileBytes(image), Bytes(16, 7));
  ::chmod(dir.c_str(), 0755);
}

}  // namespace
}  // namespace tolvane
