// A replacement that may not replace: the name is looked at before anything is written and
// again as the finished file takes it, and what is found there is kept unless the check
// lets it go.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fixtures/tempdir.hpp"
#include "helpers/safe_file.hpp"

namespace tolvane {
namespace {

using fixtures::ReadFileBytes;
using fixtures::TempDir;

std::string text(const std::string& path) {
  Bytes b = ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

Status write(const std::string& path, const std::string& content, const ReplaceCheck& check,
             const std::function<void()>& meanwhile = {}) {
  return ReplaceFileAtomic(
      path,
      [&](const ChunkWriter& chunk) {
        if (meanwhile) meanwhile();
        return chunk(ByteSpan(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
      },
      0644, true, check);
}

TEST(ReplaceCheck, WhatTheCheckKeepsIsNeverReplacedAndNoTemporaryFileStays) {
  TempDir d;
  const std::string f = d.Write("f", std::string("old"));
  struct stat before {};
  ASSERT_EQ(::stat(f.c_str(), &before), 0);
  ino_t seen = 0;
  auto keep = [&](const struct stat& st) {
    seen = st.st_ino;
    return false;
  };
  auto st = write(f, "new", keep);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, kNameTakenMessage);
  EXPECT_EQ(seen, before.st_ino) << "the check is shown the file that is there";
  EXPECT_EQ(text(f), "old");
  EXPECT_EQ(namesIn(d.Path()), std::vector<std::string>{"f"});

  // Let go, it is replaced as a save would replace it.
  ASSERT_TRUE(write(f, "new", [](const struct stat&) { return true; }));
  EXPECT_EQ(text(f), "new");
  EXPECT_EQ(namesIn(d.Path()), std::vector<std::string>{"f"});
}

TEST(ReplaceCheck, AFreeNameIsTakenOnlyWhileItStaysFree) {
  TempDir d;
  auto never = [](const struct stat&) { return false; };
  ASSERT_TRUE(write(d / "fresh", "mine", never));
  EXPECT_EQ(text(d / "fresh"), "mine");

  // Another writer takes the name while the content is written: its file stays, ours goes.
  auto st = write(d / "raced", "mine", never, [&] { d.Write("raced", std::string("theirs")); });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, kNameTakenMessage);
  EXPECT_EQ(text(d / "raced"), "theirs");
  EXPECT_EQ(namesIn(d.Path()), (std::vector<std::string>{"fresh", "raced"}));

  // Without a check the same race ends with our file, as it always did.
  ASSERT_TRUE(ReplaceFileAtomic(
      d / "plain",
      [&](const ChunkWriter& chunk) {
        d.Write("plain", std::string("theirs"));
        return chunk(ByteSpan(reinterpret_cast<const std::uint8_t*>("mine"), 4));
      },
      0644, true));
  EXPECT_EQ(text(d / "plain"), "mine");
}

}  // namespace
}  // namespace tolvane
