// The clipboard hand-off: which command is found, what it receives, and how failures come back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "fixtures/tempdir.hpp"
#include "helpers/clipboard.hpp"

namespace tolvane::testing {
namespace {

// Mode 0755 makes the script executable, which the lookup requires, as the test with a 0644 file
// shows.
void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  ::chmod(path.c_str(), 0755);
}

// installed lists the tool names written as scripts; argv is the argument vector the found command
// must carry.
struct FindCase {
  const char* label;
  std::vector<const char*> installed;
  const char* expected;  // nullptr: none
  std::vector<std::string> argv;
};

class FindClipboard : public ::testing::TestWithParam<FindCase> {};

// Tools alternate between folders: even indexes go into b, odd ones into a, and the search path is
// a then b. In AllThree, xclip lands in a, the first folder, yet wl-copy in b is chosen.
TEST_P(FindClipboard, TakesTheFirstInstalledInItsOrder) {
  const auto& c = GetParam();
  fixtures::TempDir a, b;
  // Spread the tools over two folders: the order of the tools wins, not of the folders.
  for (std::size_t i = 0; i < c.installed.size(); ++i)
    WriteScript((i % 2 ? a : b) / c.installed[i], "exit 0\n");
  auto found = FindClipboardCommand(a.Path() + ":" + b.Path());
  if (c.expected == nullptr) {
    EXPECT_FALSE(found.has_value());
    return;
  }
  ASSERT_TRUE(found.has_value());
  // Only the end of the path is checked, since the folder part depends on the temporary directory.
  EXPECT_TRUE(found->path.ends_with(std::string("/") + c.expected)) << found->path;
  EXPECT_EQ(found->argv, c.argv);
}

// The preference is wl-copy, then xclip, then xsel, and each brings its own arguments for the
// clipboard selection.
INSTANTIATE_TEST_SUITE_P(
    Clipboard, FindClipboard,
    ::testing::Values(
        FindCase{"None", {}, nullptr, {}},
        FindCase{"AllThree", {"xsel", "xclip", "wl-copy"}, "wl-copy", {"wl-copy"}},
        FindCase{"XclipBeforeXsel", {"xsel", "xclip"}, "xclip", {"xclip", "-selection", "clipboard"}},
        FindCase{"XselAlone", {"xsel"}, "xsel", {"xsel", "--clipboard", "--input"}}),
    [](const auto& p) { return std::string(p.param.label); });

// A non-executable file and a folder with the right names are both passed over, and an empty path
// finds nothing.
TEST(FindClipboard, SkipsNonExecutablesDirectoriesAndRelativeEntries) {
  fixtures::TempDir d;
  std::ofstream(d / "wl-copy") << "not executable";
  ::chmod((d / "wl-copy").c_str(), 0644);
  d.MkDir("xclip");
  EXPECT_FALSE(FindClipboardCommand(d.Path()).has_value());
  EXPECT_FALSE(FindClipboardCommand("").has_value());
  WriteScript(d / "xsel", "exit 0\n");
  // Only an absolute entry leads to it.
  EXPECT_FALSE(FindClipboardCommand("relative:.").has_value());
  // Empty and relative entries are skipped; the search goes on to the absolute folder that holds
  // xsel.
  EXPECT_TRUE(FindClipboardCommand(":relative:" + d.Path()).has_value());
}

// The script's cat copies whatever arrives into "got"; mixed scripts check that the bytes go
// through untouched.
TEST(RunClipboard, HandsTheWholeTextOverUnchanged) {
  fixtures::TempDir d;
  WriteScript(d / "xclip", "/bin/cat > '" + (d / "got") + "'\n");
  std::string text = "Zeile 1\nстрока ©\n";
  text += std::string(200000, 'x');  // more than a pipe buffer holds
  auto st = RunClipboardCommand({d / "xclip", {"xclip", "-selection", "clipboard"}}, text);
  ASSERT_TRUE(st.has_value()) << st.error().message;
  Bytes got = fixtures::ReadFileBytes(d / "got");
  EXPECT_EQ(std::string(got.begin(), got.end()), text);
}

TEST(RunClipboard, FailuresAreReportedNotFatal) {
  fixtures::TempDir d;
  WriteScript(d / "fails", "/bin/cat >/dev/null\nexit 3\n");
  auto st = RunClipboardCommand({d / "fails", {"fails"}}, "abc");
  ASSERT_FALSE(st.has_value());
  // The script exits with status 3, and the error message carries that number.
  EXPECT_NE(st.error().message.find("3"), std::string::npos) << st.error().message;

  // A command that ends without reading: the write fails, the program lives on.
  WriteScript(d / "deaf", "exit 0\n");
  auto deaf = RunClipboardCommand({d / "deaf", {"deaf"}}, std::string(1 << 20, 'y'));
  EXPECT_FALSE(deaf.has_value());

  // A path with no file behind it comes back as an error result rather than ending the test.
  auto missing = RunClipboardCommand({d / "absent", {"absent"}}, "abc");
  EXPECT_FALSE(missing.has_value());
}

// gtest captures the process's standard output and error, so any line the script printed through
// an inherited stream would show up here.
TEST(RunClipboard, TheCommandsOutputDoesNotReachOurs) {
  fixtures::TempDir d;
  WriteScript(d / "chatty", "/bin/cat >/dev/null\necho noise\necho error noise >&2\n");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto st = RunClipboardCommand({d / "chatty", {"chatty"}}, "abc");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(st.has_value());
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

}  // namespace
}  // namespace tolvane::testing
