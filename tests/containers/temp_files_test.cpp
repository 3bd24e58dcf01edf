// Temporary files on real folders: they fit beside names of the longest legal length,
// a listing never shows them, and the ones a killed writer left behind are removed
// by the next listing while a live writer's stay.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "containers/zip_test_support.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fs/datasource_fs.hpp"
#include "helpers/safe_file.hpp"
#include "zip/zip.hpp"

namespace tolvane {
namespace {

using fixtures::MemItem;
using fixtures::ReadFileBytes;
using fixtures::TempDir;
using ziptest::B;
using ziptest::DirNames;
using ziptest::EntryData;
using ziptest::EntryNames;

// Runs `write` in a process of its own. The write calls `paused` once it has begun;
// there the process tells the test and waits, to be killed (SIGKILL, as a user or the
// system might) or to be left at work until the object goes.
class PausedWriter {
 public:
  PausedWriter(const std::function<void(const std::function<void()>& paused)>& write, bool kill) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      write([&] {
        (void)!::write(fds[1], "p", 1);
        for (;;) ::pause();
      });
      ::_exit(1);  // the write ran to its end without pausing
    }
    ::close(fds[1]);
    char c = 0;
    paused_ = ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    if (kill) stop();
  }
  ~PausedWriter() { stop(); }
  bool Paused() const { return paused_; }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool paused_ = false;
};

// A stream that pauses its reader at the first read.
class PausingReader : public ByteReader {
 public:
  explicit PausingReader(std::function<void()> paused) : paused_(std::move(paused)) {}
  Result<std::size_t> Read(std::span<std::uint8_t>) override {
    paused_();
    return std::size_t{0};
  }

 private:
  std::function<void()> paused_;
};

std::set<std::string> listedNames(const std::string& dir) {
  auto fs = NewFsDataSource(dir, nullptr, nullptr);
  auto rows = fs->GetDisplayRows();
  std::set<std::string> out;
  if (rows) {
    for (const auto& r : *rows) out.insert(r.Name);
  }
  return out;
}

TEST(TempFiles, AListingHidesThemAndRemovesWhatAKilledWriterLeft) {
  TempDir d;
  const Bytes tape(300, 0x11);
  const std::string game = d.Write("game.tap", tape);
  const std::string archive = d / "files.zip";
  ziptest::BuildZip(archive, {{"a.bin", Bytes(500, 1)}});
  const Bytes zipBefore = ReadFileBytes(archive);
  d.Write(".tolvane-notes", "a user's own file");
  const std::set<std::string> names = {"game.tap", "files.zip", ".tolvane-notes"};

  auto saveOfGame = [&](const std::function<void()>& paused) {
    (void)ReplaceFileAtomic(
        game,
        [&](const ChunkWriter& write) -> Status {
          if (auto w = write(Bytes(4096, 0x22)); !w) return w;
          paused();
          return Ok();
        },
        0644, true);
  };
  auto addToArchive = [&](const std::function<void()>& paused) {
    PausingReader r(paused);
    (void)AddFileToZIP(archive, "new.bin", r, std::nullopt);
  };
  {
    PausedWriter save(saveOfGame, true);
    PausedWriter add(addToArchive, true);
    ASSERT_TRUE(save.Paused() && add.Paused());
  }
  PausedWriter working(saveOfGame, false);
  ASSERT_TRUE(working.Paused());
  const std::size_t leftBehind = DirNames(d.Path()).size() - names.size();
  ASSERT_GE(leftBehind, 3u) << "two killed writers and a working one have temporary files";

  EXPECT_EQ(listedNames(d.Path()), names);
  // Only the working writer's file is still there.
  EXPECT_EQ(DirNames(d.Path()).size(), names.size() + 1);
  EXPECT_EQ(ReadFileBytes(game), tape);
  EXPECT_EQ(ReadFileBytes(archive), zipBefore);

  working.stop();
  EXPECT_EQ(listedNames(d.Path()), names);
  EXPECT_EQ(DirNames(d.Path()).size(), names.size()) << "the next listing removes the last one";
}

// Names of up to 255 bytes, the most a Linux file system takes, are saved, copied
// into, and as archives changed and extracted, like any other.
TEST(TempFiles, TheLongestNamesAreSavedCopiedAndRewritten) {
  TempDir d;
  const std::string hostName = std::string(251, 'h') + ".tap";
  ASSERT_EQ(hostName.size(), 255u);
  auto fs = NewFsDataSource(d.Path(), nullptr, nullptr);
  auto copied = fs->ImportItem(MemItem(hostName, Bytes(40, 1)));
  ASSERT_TRUE(copied) << copied.error().message;
  auto over = fs->ImportItem(MemItem(hostName, Bytes(50, 2)));
  ASSERT_TRUE(over) << over.error().message;
  auto saved = fs->WriteFile(d / hostName, Bytes(60, 3));
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(ReadFileBytes(d / hostName), Bytes(60, 3));

  // Built under a short name: the test's own builder makes a temporary name of its own.
  const std::string longFile = std::string(255, 'f');
  ziptest::BuildZip(d / "short.zip", {{"a.bin", Bytes(500, 1)}, {"dir/", {}}, {"dir/" + longFile, B("inside")}});
  const std::string archive = d / (std::string(251, 'z') + ".zip");
  std::filesystem::rename(d / "short.zip", archive);

  MemoryReader reader(B("added"));
  auto added = AddFileToZIP(archive, "b.bin", reader, std::nullopt);
  ASSERT_TRUE(added) << added.error().message;
  auto renamed = RenameItemInZIP(archive, "a.bin", "c.bin");
  ASSERT_TRUE(renamed) << renamed.error().message;
  auto deleted = DeleteItemsFromZIP(archive, {"b.bin"});
  ASSERT_TRUE(deleted) << deleted.error().message;
  EXPECT_EQ(EntryNames(archive), (std::vector<std::string>{"c.bin", "dir/", "dir/" + longFile}));
  EXPECT_EQ(EntryData(archive, "c.bin"), Bytes(500, 1));

  auto listing = ReadZIP(archive, "");
  ASSERT_TRUE(listing) << listing.error().message;
  auto dir = std::find_if(listing->begin(), listing->end(), [](const ZIPItem& it) { return it.IsDir; });
  ASSERT_NE(dir, listing->end());
  const std::string out = d.MkDir("out");
  auto extracted = ExtractZIPDirectory(*dir, out, "dir");
  ASSERT_TRUE(extracted) << extracted.error().message;
  EXPECT_EQ(ReadFileBytes(out + "/dir/" + longFile), B("inside"));

  EXPECT_EQ(DirNames(d.Path()), (std::vector<std::string>{hostName, "out", std::string(251, 'z') + ".zip"}))
      << "no temporary file is left";
}

}  // namespace
}  // namespace tolvane
