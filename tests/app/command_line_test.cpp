// The command line: options, paths, and starting the panels on folders and container files.
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include "app_harness.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fs/datasource_fs.hpp"

namespace tolvane::testing {
namespace {

// Each case gives the arguments with the expected paths, exit status and the starts of stdout and
// stderr. A nullopt exit means parsing asks for no exit, while 0 (help, version) and 2 (usage
// errors) do. "--" makes the following "-odd-name" a path, and a lone "-" is taken as a path too.
TEST(CommandLine, OptionsAndPaths) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
    std::optional<int> exit;
    std::string out;  // start of stdout
    std::string err;  // start of stderr
  } cases[] = {
      {{}, {}, std::nullopt, "", ""},
      {{"games.trd"}, {"games.trd"}, std::nullopt, "", ""},
      {{"games.trd", "tapes"}, {"games.trd", "tapes"}, std::nullopt, "", ""},
      {{"--help"}, {}, 0, "Usage: tolvane [OPTION] [LEFT [RIGHT]]", ""},
      {{"a", "-h"}, {}, 0, "Usage: ", ""},
      {{"--version"}, {}, 0, "tolvane 0.7 beta\n", ""},
      {{"-x"}, {}, 2, "", "tolvane: unknown option: -x\n"},
      {{"--colour"}, {}, 2, "", "tolvane: unknown option: --colour\n"},
      {{"a", "b", "c"}, {}, 2, "", "tolvane: too many arguments: c\n"},
      {{"--", "-odd-name"}, {"-odd-name"}, std::nullopt, "", ""},
      {{"-"}, {"-"}, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    std::string what = ::testing::PrintToString(c.args);
    CommandLine cl = ParseCommandLine(c.args);
    EXPECT_EQ(cl.Paths, c.paths) << what;
    EXPECT_EQ(cl.ExitStatus, c.exit) << what;
    // rfind(prefix, 0) == 0 checks that the stream starts with the expected text, so an empty
    // expected string matches any output and checks nothing about that stream.
    EXPECT_EQ(cl.Output.rfind(c.out, 0), 0u) << what << ": " << cl.Output;
    EXPECT_EQ(cl.Errors.rfind(c.err, 0), 0u) << what << ": " << cl.Errors;
    // Every usage error (exit status 2) must also point the user to --help, whatever its first
    // line says.
    if (c.exit == 2) {
      EXPECT_NE(cl.Errors.find("Try 'tolvane --help'"), std::string::npos) << what;
    }
  }
}

// NewAppAt takes the left and right start paths; a container file opens as its own source type
// ("trd") whose parent source is the folder that holds it.
TEST(CommandLine, StartsTheLeftPanelInsideAContainerAndTheRightOnAFolder) {
  fixtures::TempDir dir;
  dir.Write("games.trd", fixtures::MakeTRD({fixtures::CodeFile("elite", 1)}));
  dir.MkDir("tapes");
  dir.Write("tapes/t.tap", "x");
  auto app = NewAppAt({dir / "games.trd", dir / "tapes"});
  ASSERT_TRUE(app.has_value()) << app.error().message;
  App& a = **app;
  EXPECT_EQ(a.slots[0]->GetPanel()->GetType(), "trd");
  EXPECT_EQ(a.slots[1]->GetPanel()->GetPath(), dir / "tapes");
  EXPECT_EQ(a.slots[0]->GetPanel()->GetSource()->GetParentSource()->GetPath(), dir.Path());
}

// With only one path the right panel falls back to the current directory, compared here as an
// absolute path.
TEST(CommandLine, OnePathLeavesTheRightPanelOnTheCurrentFolder) {
  fixtures::TempDir dir;
  auto app = NewAppAt({dir.Path()});
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ((*app)->slots[0]->GetPanel()->GetPath(), dir.Path());
  EXPECT_EQ((*app)->slots[1]->GetPanel()->GetPath(), AbsolutePath("."));
}

// NewAppAt has to return an error rather than an App for a path it cannot open, and the message
// must name that path.
TEST(CommandLine, BadPathsFailBeforeAnythingIsDrawn) {
  fixtures::TempDir dir;
  dir.Write("notes.txt", "x");
  dir.Write("broken.trd", "not a disk");
  // A tape whose signature opens it and whose first block cannot be read.
  dir.Write("bad.tzx", Bytes{'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 0, 0, 0x99, 1, 0, 0, 0, 0});
  struct Case {
    std::string path, want;
  } cases[] = {
      {dir / "missing", "missing: No such file or directory"},
      {dir / "notes.txt", "notes.txt: not a folder or a container file"},
      {dir / "broken.trd", "broken.trd: "},
      {dir / "bad.tzx", dir / "bad.tzx: error reading block 99"},  // the file, not its folder
  };
  // The left path is always the valid temporary folder, so each failure has to come from the right
  // path of the case.
  for (const auto& c : cases) {
    auto app = NewAppAt({dir.Path(), c.path});
    ASSERT_FALSE(app.has_value()) << c.path;
    EXPECT_NE(app.error().message.find(c.want), std::string::npos) << app.error().message;
  }
}

}  // namespace
}  // namespace tolvane::testing
