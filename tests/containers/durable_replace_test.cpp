// Every replacement of a host file is durable: the new file's data is synced before
// it is renamed over the target, and the folder after, so a crash leaves the old
// file or the whole new one. Watched by wrapping fsync and rename for this program.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "containers/zip_test_support.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "fs/datasource_fs.hpp"
#include "helpers/safe_file.hpp"
#include "zip/zip.hpp"

namespace {

// What fsync and rename were asked, in order, while `watching` is set.
struct Calls {
  // Guards `watching` and `log`, which are shared by the fsync and rename wrappers and the test
  // thread.
  std::mutex mu;
  bool watching = false;
  std::vector<std::string> log;  // "sync <path>" or "rename <from> <to>"
};
// A function-local static, so it is built on first use, even when a wrapper is called before the
// tests run.
Calls& calls() {
  static Calls c;
  return c;
}

// Turns a file descriptor into the path the kernel links it to under /proc/self/fd. readlink does
// not null-terminate, so the string is built from the returned length, and "?" is returned on
// failure.
std::string fdPath(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n < 0 ? std::string("?") : std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

// Defining fsync with C linkage in the program makes dynamically linked calls land here. The real
// function is looked up once with RTLD_NEXT and called after the lock is released, so the log
// stays locked only while it is appended to.
extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  {
    std::lock_guard lock(calls().mu);
    if (calls().watching) calls().log.push_back("sync " + fdPath(fd));
  }
  return real(fd);
}

// The same wrapper for rename. It is marked noexcept so that it agrees with the C library's
// declaration under C++.
extern "C" int rename(const char* from, const char* to) noexcept {
  static auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  {
    std::lock_guard lock(calls().mu);
    if (calls().watching) calls().log.push_back(std::string("rename ") + from + " " + to);
  }
  return real(from, to);
}

namespace tolvane {
namespace {

using fixtures::MemItem;
using fixtures::TempDir;
using ziptest::B;

// Clears the log, records only while `body` runs, and returns a copy. `body` runs outside the lock
// because the wrappers take it.
std::vector<std::string> watched(const std::function<void()>& body) {
  {
    std::lock_guard lock(calls().mu);
    calls().log.clear();
    calls().watching = true;
  }
  body();
  std::lock_guard lock(calls().mu);
  calls().watching = false;
  return calls().log;
}

// Checks that `target` was replaced by a rename whose source was synced before it,
// with the folder synced after it.
void expectDurableReplace(const std::vector<std::string>& log, const std::string& target) {
  // Matching on the " <target>" suffix lets the source path be cut out even if it contains spaces.
  // For example, "rename /d/x.tmp /d/save.trd" yields "/d/x.tmp".
  const std::string suffix = " " + target;
  auto renamed = std::find_if(log.begin(), log.end(),
                              [&](const std::string& e) { return e.starts_with("rename ") && e.ends_with(suffix); });
  ASSERT_NE(renamed, log.end()) << "no rename onto " << target << "\n" << ::testing::PrintToString(log);
  // 7 is the length of "rename ".
  const std::string from = renamed->substr(7, renamed->size() - 7 - suffix.size());
  EXPECT_NE(std::find(log.begin(), renamed, "sync " + from), renamed)
      << "the new file was not synced before the rename\n" << ::testing::PrintToString(log);
  // The folder is the target path up to its last '/'. It is matched against the /proc path logged
  // when the folder's fd was synced.
  const std::string folder = target.substr(0, target.rfind('/'));
  EXPECT_NE(std::find(renamed, log.end(), "sync " + folder), log.end())
      << "the folder was not synced after the rename\n" << ::testing::PrintToString(log);
}

// Resolves symlinks in the temp path so that it matches the canonical paths logged from
// /proc/self/fd. Falls back to the input if realpath fails.
std::string realPath(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) != nullptr ? std::string(buf) : p;
}

// The cases run in order against one shared archive: the add and the rename each rewrite the
// archive left by the case before them.
TEST(DurableReplace, SavesCopiesExtractionsAndArchiveRewrites) {
  TempDir tmp;
  const std::string d = realPath(tmp.Path());
  const std::string archive = d + "/files.zip";
  ziptest::BuildZip(archive, {{"a.bin", Bytes(500, 1)}, {"dir/", {}}, {"dir/x.bin", B("inside")}});
  auto fs = NewFsDataSource(d, nullptr, nullptr);
  tmp.Write("save.trd", "old");
  tmp.Write("copy.bin", "old");

  struct Case {
    const char* what;
    std::string target;
    std::function<Status()> change;
  } cases[] = {
      {"a save", d + "/save.trd", [&] { return WriteFileAtomic(d + "/save.trd", Bytes(10, 1)); }},
      {"a copy into a host file", d + "/copy.bin", [&] { return fs->ImportItem(MemItem("copy.bin", Bytes(10, 2))); }},
      {"a new host file", d + "/new.bin", [&] { return fs->ImportItem(MemItem("new.bin", Bytes(10, 3))); }},
      {"an extraction from an archive", d + "/out/dir/x.bin",
       [&] {
         auto listing = ReadZIP(archive, "");
         if (!listing) return Status(std::unexpected(listing.error()));
         for (const auto& it : *listing) {
           if (it.IsDir) return ExtractZIPDirectory(it, d + "/out", "dir");
         }
         return Status(Fail("no folder"));
       }},
      {"an entry added to an archive", archive,
       [&] {
         MemoryReader r(B("added"));
         return AddFileToZIP(archive, "b.bin", r, std::nullopt);
       }},
      {"an entry renamed in an archive", archive, [&] { return RenameItemInZIP(archive, "a.bin", "c.bin"); }},
  };
  ::mkdir((d + "/out").c_str(), 0755);
  // Each change must succeed before its log is checked for the
  // synced-then-renamed-then-folder-synced order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Status st;
    const auto log = watched([&] { st = c.change(); });
    ASSERT_TRUE(st) << st.error().message;
    expectDurableReplace(log, c.target);
  }
}

}  // namespace
}  // namespace tolvane
