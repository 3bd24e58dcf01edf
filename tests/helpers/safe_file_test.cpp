// Host file reading and replacing: only regular files are read, reads have a bound,
// a read on a watched thread stops when asked, a save that cannot make its
// temporary file says why, temporary files fit beside any name, and only those of
// a writer that is gone are ever removed.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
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

// A file with several hard links stays one file: a save changes what every name shows,
// shorter or longer than before, and leaves no temporary file; a file with one name is
// still replaced by a rename (a new inode).
TEST(WriteFileAtomic, AFileWithHardLinksIsWrittenInPlaceForEveryName) {
  TempDir d;
  const std::string a = d.Write("a/game.tap", Bytes(3000, 1));
  d.MkDir("b");
  const std::string b = d / "b/same.tap";
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(a.c_str(), &before), 0);
  for (const Bytes& next : {Bytes(100, 2), Bytes(70000, 3)}) {
    ASSERT_TRUE(WriteFileAtomic(a, next));
    EXPECT_EQ(fixtures::ReadFileBytes(b), next);
    struct stat after {};
    ASSERT_EQ(::stat(a.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d / "a"), std::filesystem::directory_iterator()), 1);

  const std::string single = d.Write("c/one.tap", Bytes(10, 1));
  struct stat one {};
  ASSERT_EQ(::stat(single.c_str(), &one), 0);
  const ino_t oldInode = one.st_ino;  // the new file is made while this one still exists
  ASSERT_TRUE(WriteFileAtomic(single, Bytes(10, 2)));
  ASSERT_EQ(::stat(single.c_str(), &one), 0);
  EXPECT_NE(one.st_ino, oldInode);
}

// Replacing a file whose name has the longest legal length (255 bytes) and others
// near it: the temporary file's name does not grow with the target's.
TEST(TempFile, FitsBesideTheLongestNames) {
  TempDir d;
  for (std::size_t length : {240u, 250u, 254u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".tap";
    const std::string path = d / name;
    ASSERT_TRUE(WriteFileAtomic(path, Bytes(10, 1))) << "a new file";
    auto again = WriteFileAtomic(path, Bytes(20, 2));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(fixtures::ReadFileBytes(path), Bytes(20, 2));
    std::filesystem::remove(path);
  }
  EXPECT_TRUE(std::filesystem::is_empty(d.Path())) << "no temporary file is left";

  TempFile t(d.Path());
  ASSERT_GE(t.Fd(), 0);
  const std::string base = std::filesystem::path(t.Path()).filename();
  EXPECT_LE(base.size(), 64u) << base;
  EXPECT_TRUE(IsTempFileName(base)) << base;
  EXPECT_EQ(std::filesystem::path(t.Path()).parent_path(), d.Path());
  const std::string made = t.Path();
  t.Discard();
  EXPECT_FALSE(fixtures::PathExists(made));
}

// A process of its own that makes a temporary file in `dir`, then either dies at
// once by SIGKILL, as a writer killed in the middle of a save does, or lives on with
// the file open (holding its lock or not) until the test ends it.
class Writer {
 public:
  enum Fate { Killed, Lives, LivesUnlocked };
  Writer(const std::string& dir, Fate fate) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      TempFile t(dir);
      if (fate == LivesUnlocked) ::flock(t.Fd(), LOCK_UN);
      const std::string line = std::filesystem::path(t.Path()).filename().string() + "\n";
      (void)!::write(fds[1], line.data(), line.size());
      if (fate == Killed) ::raise(SIGKILL);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') name_ += c;
    ::close(fds[0]);
    if (fate == Killed) reap();
  }
  ~Writer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  const std::string& Name() const { return name_; }

 private:
  void reap() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string name_;
};

// ".tolvane-<boot>-<pid>-<start>-<random>" with one of its four parts replaced.
std::string withPart(const std::string& name, int part, const std::string& value) {
  std::vector<std::string> parts;
  std::size_t at = std::string(".tolvane-").size();
  for (int i = 0; i < 3; ++i) {
    const auto dash = name.find('-', at);
    parts.push_back(name.substr(at, dash - at));
    at = dash + 1;
  }
  parts.push_back(name.substr(at));
  parts[static_cast<std::size_t>(part)] = value;
  return ".tolvane-" + parts[0] + "-" + parts[1] + "-" + parts[2] + "-" + parts[3];
}

TEST(RemoveStaleTempFile, RemovesOnlyWhatAWriterThatIsGoneLeft) {
  TempDir d;
  Writer killed(d.Path(), Writer::Killed);
  Writer working(d.Path(), Writer::Lives);
  Writer unlocked(d.Path(), Writer::LivesUnlocked);
  ASSERT_TRUE(IsTempFileName(killed.Name())) << killed.Name();
  ASSERT_TRUE(IsTempFileName(working.Name())) << working.Name();
  ASSERT_TRUE(IsTempFileName(unlocked.Name())) << unlocked.Name();
  const std::string& dead = killed.Name();

  TempFile mine(d.Path());
  const std::string self = std::filesystem::path(mine.Path()).filename();
  // This process's id with another start time: a process that had the id before.
  auto startOf = [](const std::string& name) {
    auto a = name.find('-', 9);
    a = name.find('-', a + 1);
    return std::stoull(name.substr(a + 1, name.find('-', a + 1) - a - 1));
  };
  const std::string reused = withPart(self, 2, std::to_string(startOf(self) + 1));
  const std::string otherBoot = withPart(dead, 0, std::string(16, dead[9] == 'a' ? 'b' : 'a'));
  const std::string noStart = withPart(dead, 2, "0");
  const std::string held = withPart(dead, 3, "held01");
  const std::string link = withPart(dead, 3, "link01");
  const std::string folder = withPart(dead, 3, "fold01");
  const std::string twoLinks = withPart(dead, 3, "twoli1");
  const std::string foreign = withPart(dead, 3, "other1");
  for (const auto& n : {reused, otherBoot, noStart, held, twoLinks, foreign}) d.Write(n, "x");
  d.Write("target", "keep");
  ASSERT_EQ(::symlink((d / "target").c_str(), (d / link).c_str()), 0);
  d.MkDir(folder);
  ASSERT_EQ(::link((d / twoLinks).c_str(), (d / "second-link").c_str()), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((d / foreign).c_str(), 65534, 65534), 0);
  }
  // Another writer holds the lock, whatever the name says.
  int heldFd = ::open((d / held).c_str(), O_RDWR);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
  // Names of other programs, and of older versions of this one, are never ours.
  for (const auto& n : {".tolvane-notes", ".game.tap.tolvane-AbC123", ".tolvane-0123456789abcdef-1-2-ABCDEFG"}) {
    d.Write(n, "x");
    EXPECT_FALSE(IsTempFileName(n)) << n;
  }

  struct Case {
    std::string name;
    bool removed;
    const char* why;
  } cases[] = {
      {dead, true, "its writer was killed"},
      {reused, true, "the process id now belongs to a later process"},
      {working.Name(), false, "its writer is at work"},
      {unlocked.Name(), false, "its writer still runs, though it holds no lock"},
      {self, false, "this process's own"},
      {otherBoot, false, "made during another boot or on another machine"},
      {noStart, false, "its writer's start time was not known"},
      {held, false, "someone holds its lock"},
      {link, false, "a symbolic link"},
      {folder, false, "a folder"},
      {twoLinks, false, "a file with another name too"},
      {foreign, !root, "another user's"},
      {".tolvane-notes", false, "not a name of ours"},
      {".game.tap.tolvane-AbC123", false, "not a name of ours"},
  };
  int dfd = ::open(d.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dfd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.name);
    struct stat st {};
    ASSERT_EQ(::lstat((d / c.name).c_str(), &st), 0);
    EXPECT_EQ(RemoveStaleTempFile(dfd, c.name.c_str()), c.removed);
    EXPECT_EQ(::lstat((d / c.name).c_str(), &st) == 0, !c.removed);
  }
  ::close(dfd);
  ::close(heldFd);
  EXPECT_EQ(fixtures::ReadFileBytes(d / "target"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(fixtures::PathExists(d / "second-link"));
}

}  // namespace
}  // namespace tolvane
