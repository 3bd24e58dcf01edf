// Moves that must never lose a source: names a drive folds together, names taken while a
// batch runs, symbolic links inside folders, and tape files of two blocks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "containers/zip_test_support.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/tempdir.hpp"
#include "formats/tap.hpp"
#include "formats/tzx.hpp"
#include "fs/datasource_fs.hpp"
#include "ops/copy_run.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {
namespace {

using fixtures::MemSource;
using fixtures::PathExists;
using fixtures::ReadFileBytes;
using fixtures::TempDir;
using ziptest::B;
using ziptest::BuildZip;
using ziptest::EntryNames;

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

std::string linkText(const std::string& path) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink(path, ec);
  return ec ? "<not a link>" : target.string();
}

// The items of a source, in the order of `names` (a folder lists "A.txt" and "a.txt" in
// either order).
std::vector<ItemPtr> itemsNamed(DataSource& src, const std::vector<std::string>& names) {
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  std::vector<ItemPtr> out;
  if (!rows) return out;
  for (const auto& name : names) {
    for (const auto& r : *rows) {
      if (r.Name != name) continue;
      auto item = src.GetItem(r.ID);
      EXPECT_TRUE(item);
      if (item) out.push_back(*item);
    }
  }
  EXPECT_EQ(out.size(), names.size());
  return out;
}

bool mentions(const CopyOutcome& out, const std::string& line) {
  return std::any_of(out.errors.begin(), out.errors.end(),
                     [&](const std::string& e) { return e.find(line) != std::string::npos; });
}

std::string errorsOf(const CopyOutcome& out) { return fmt::format("{}", fmt::join(out.errors, " | ")); }

// Answers the clash question from a list and remembers what it was asked.
class AnsweringSink : public QuietProgress {
 public:
  explicit AnsweringSink(ClashAnswer a) : answer(a) {}
  ClashAnswer clash(const std::string& name) override {
    asked.push_back(name);
    return answer;
  }
  ClashAnswer answer;
  std::vector<std::string> asked;
};

// A source folder and a destination folder that ignores case, as a FAT stick does.
struct FoldingPair {
  TempDir t;
  std::string srcDir = t.MkDir("src");
  std::string dstDir = t.MkDir("dst");
  std::shared_ptr<FsDataSource> src = NewFsDataSource(srcDir, nullptr, nullptr);
  std::shared_ptr<FsDataSource> dst = NewFsDataSource(dstDir, nullptr, nullptr);
  FoldingPair() { dst->SetHostNames(CaseFoldingHostNames()); }

  CopyOutcome move(const std::vector<std::string>& names, ProgressSink& sink) {
    auto plan = PlanCopy(src, dst, itemsNamed(*src, names), true, false);
    EXPECT_TRUE(plan) << plan.error().message;
    if (!plan) return {};
    return RunCopy(*plan, sink);
  }
};

TEST(MoveOntoFoldedNames, ASecondNameOfTheBatchIsAskedAboutAndNoSourceIsLost) {
  struct Case {
    ClashAnswer answer;
    std::string dstText;             // the one file the destination holds
    std::vector<std::string> left;   // what stays in the source folder
    std::string line;                // a line the summary must hold
  };
  const std::vector<Case> cases = {
      {ClashAnswer::Skip, "upper", {"a.txt"}, "a.txt: skipped: the destination already holds an entry of that name"},
      {ClashAnswer::SkipAll, "upper", {"a.txt"}, "a.txt: skipped"},
      // The later file takes the name; the earlier one's copy is gone, so its source stays.
      {ClashAnswer::Overwrite, "lower", {"A.txt"}, "A.txt: its copy was replaced before the move ended; the source was kept"},
      {ClashAnswer::OverwriteAll, "lower", {"A.txt"}, "A.txt: its copy was replaced"},
      {ClashAnswer::Cancel, "upper", {"a.txt"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    FoldingPair p;
    p.t.Write("src/A.txt", "upper");
    p.t.Write("src/a.txt", "lower");
    AnsweringSink sink(c.answer);
    CopyOutcome out = p.move({"A.txt", "a.txt"}, sink);
    EXPECT_EQ(sink.asked, std::vector<std::string>{"a.txt"});
    EXPECT_EQ(namesIn(p.dstDir), std::vector<std::string>{"A.txt"});
    EXPECT_EQ(text(p.dstDir + "/A.txt"), c.dstText);
    EXPECT_EQ(namesIn(p.srcDir), c.left);
    for (const auto& name : c.left) EXPECT_EQ(text(p.srcDir + "/" + name), name == "A.txt" ? "upper" : "lower");
    if (!c.line.empty()) {
      EXPECT_TRUE(mentions(out, c.line)) << errorsOf(out);
    }
    EXPECT_EQ(out.stopped, c.answer == ClashAnswer::Cancel);
  }
}

TEST(MoveOntoFoldedNames, FoldersOfOneNameAreNeverMergedAndTheirSourcesStay) {
  FoldingPair p;
  // Two top-level folders of one folded name, and one folder holding two such files.
  p.t.Write("src/Dir/one", "1");
  p.t.Write("src/dir/one", "2");
  p.t.Write("src/pack/X", "big x");
  p.t.Write("src/pack/x", "small x");
  p.t.Write("src/pack/keep", "k");
  AnsweringSink sink(ClashAnswer::Overwrite);
  CopyOutcome out = p.move({"Dir", "dir", "pack"}, sink);
  EXPECT_TRUE(sink.asked.empty()) << "folders are not asked about";
  EXPECT_TRUE(mentions(out, "dir: skipped: the destination already holds an entry of that name")) << errorsOf(out);
  EXPECT_EQ(namesIn(p.dstDir), (std::vector<std::string>{"Dir", "pack"}));
  EXPECT_EQ(text(p.dstDir + "/Dir/one"), "1");
  // Whichever of X and x the folder lists first arrives; the other is named as skipped.
  const auto packed = namesIn(p.dstDir + "/pack");
  ASSERT_EQ(packed.size(), 2u);
  const std::string arrived = packed[0] == "keep" ? packed[1] : packed[0];
  const std::string other = arrived == "X" ? "x" : "X";
  EXPECT_EQ(text(p.dstDir + "/pack/" + arrived), arrived == "X" ? "big x" : "small x");
  EXPECT_TRUE(mentions(out, "pack: 1 entries skipped:\n" + other +
                                ": the destination already holds an entry of that name"))
      << errorsOf(out);
  // Only the folder that arrived whole left; the others stay as they were.
  EXPECT_EQ(namesIn(p.srcDir), (std::vector<std::string>{"dir", "pack"}));
  EXPECT_EQ(text(p.srcDir + "/dir/one"), "2");
  EXPECT_EQ(namesIn(p.srcDir + "/pack"), (std::vector<std::string>{"X", "keep", "x"}));
}

// A file that appears at a target's name after the plan looked is not overwritten either.
TEST(MoveIntoHostFolder, ANameTakenAfterPlanningIsNotOverwrittenAndItsSourceStays) {
  TempDir t;
  t.Write("src/new.txt", "mine");
  t.Write("src/other.txt", "other");
  t.MkDir("dst");
  auto src = NewFsDataSource(t / "src", nullptr, nullptr);
  auto dst = NewFsDataSource(t / "dst", nullptr, nullptr);
  auto plan = PlanCopy(src, dst, itemsNamed(*src, {"new.txt", "other.txt"}), true, false);
  ASSERT_TRUE(plan) << plan.error().message;
  t.Write("dst/new.txt", "made meanwhile");
  QuietProgress sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(mentions(out, "new.txt: skipped")) << errorsOf(out);
  EXPECT_EQ(text(t / "dst/new.txt"), "made meanwhile");
  EXPECT_EQ(text(t / "src/new.txt"), "mine");
  EXPECT_EQ(text(t / "dst/other.txt"), "other");
  EXPECT_FALSE(PathExists(t / "src/other.txt"));
}

// src/tree: a file, a folder, links to both inside the tree, a link out of it and a
// dangling link.
struct LinkedTree {
  TempDir t;
  std::string outside = t.MkDir("outside");
  LinkedTree() {
    t.Write("outside/secret.txt", "not part of the tree");
    t.Write("src/tree/file.txt", "file");
    t.Write("src/tree/sub/inner.txt", "inner");
    link("sub", "src/tree/to_sub");
    link("file.txt", "src/tree/to_file");
    link(outside, "src/tree/sub/to_outside");
    link("nowhere", "src/tree/dangling");
  }
  void link(const std::string& target, const std::string& at) {
    EXPECT_EQ(::symlink(target.c_str(), (t / at).c_str()), 0) << at;
  }
};

TEST(MoveATree, LinksArriveAsLinksAndLeaveOnlyThen) {
  LinkedTree tree;
  auto& t = tree.t;
  t.MkDir("dst");
  auto src = NewFsDataSource(t / "src", nullptr, nullptr);
  auto dst = NewFsDataSource(t / "dst", nullptr, nullptr);
  auto plan = PlanCopy(src, dst, itemsNamed(*src, {"tree"}), true, false);
  ASSERT_TRUE(plan) << plan.error().message;
  QuietProgress sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(out.errors.empty()) << errorsOf(out);
  const std::string moved = t / "dst/tree";
  EXPECT_EQ(linkText(moved + "/to_sub"), "sub");
  EXPECT_EQ(linkText(moved + "/to_file"), "file.txt");
  EXPECT_EQ(linkText(moved + "/sub/to_outside"), tree.outside);
  EXPECT_EQ(linkText(moved + "/dangling"), "nowhere");
  EXPECT_EQ(text(moved + "/file.txt"), "file");
  EXPECT_EQ(text(moved + "/sub/inner.txt"), "inner");
  EXPECT_FALSE(PathExists(t / "src/tree"));
  // The link out of the tree was neither followed nor emptied.
  EXPECT_EQ(text(tree.outside + "/secret.txt"), "not part of the tree");
}

TEST(MoveATree, AnArchiveLeavesLinksOutWithALineAndTheFolderStays) {
  LinkedTree tree;
  auto& t = tree.t;
  const std::string zip = t / "a.zip";
  BuildZip(zip, {{"old.txt", B("old")}});
  auto src = NewFsDataSource(t / "src", nullptr, nullptr);
  auto dst = NewZIPDataSource(zip, "", nullptr, nullptr);
  auto plan = PlanCopy(src, dst, itemsNamed(*src, {"tree"}), true, false);
  ASSERT_TRUE(plan) << plan.error().message;
  QuietProgress sink;
  CopyOutcome out = RunCopy(*plan, sink);
  EXPECT_TRUE(mentions(out, "tree: 4 entries skipped:")) << errorsOf(out);
  for (const char* link : {"tree/dangling", "tree/to_file", "tree/to_sub", "tree/sub/to_outside"}) {
    EXPECT_TRUE(mentions(out, std::string(link) + ": a symbolic link; an archive cannot hold links")) << link;
  }
  auto entries = EntryNames(zip);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"old.txt", "tree/", "tree/file.txt", "tree/sub/",
                                               "tree/sub/inner.txt"}));
  // Not everything arrived: the folder stays whole, its links with it.
  EXPECT_EQ(linkText(t / "src/tree/dangling"), "nowhere");
  EXPECT_EQ(text(t / "src/tree/file.txt"), "file");
}

// Two tape files of a header and a data block each (in a TZX, with a lone block after them).
Bytes twoTapeFiles(bool tzx) {
  const Bytes one = {1, 1, 1};
  const Bytes two = {2, 2};
  if (!tzx) {
    return fixtures::Concat({fixtures::TapHeaderFile(3, "ONE", 32768, 32768, one),
                             fixtures::TapHeaderFile(3, "TWO", 32768, 32768, two)});
  }
  auto block = [](std::uint8_t flag, const Bytes& data) {
    return fixtures::TzxStandardData(1000, fixtures::TapeData(flag, data));
  };
  return fixtures::TzxFile(1, 20,
                           {block(0x00, fixtures::TapeHeader(3, "ONE", 3, 32768, 32768)), block(0xFF, one),
                            block(0x00, fixtures::TapeHeader(3, "TWO", 2, 32768, 32768)), block(0xFF, two),
                            block(0xFF, Bytes{9})});
}

// The tape files a tape holds, by name, with a data block no header claims as "-".
std::vector<std::string> tapeFiles(const Bytes& file, bool tzx) {
  std::vector<std::string> out;
  auto name = [](const TAPEntry& e) {
    if (e.IsHeaderless()) return std::string("-");
    std::string n(e.FileName.begin(), e.FileName.end());
    return n.substr(0, n.find_last_not_of(' ') + 1);
  };
  if (tzx) {
    auto blocks = ParseTZX(file);
    EXPECT_TRUE(blocks);
    if (!blocks) return out;
    // A header's data comes from the block after it: that block is part of its file.
    for (std::size_t i = 0; i < blocks->size(); ++i) {
      const auto& tape = (*blocks)[i].TapeFile;
      if (!tape) continue;
      out.push_back(name(*tape));
      if (!tape->IsHeaderless() && tape->Data) ++i;
    }
    return out;
  }
  auto entries = ParseTAP(file);
  EXPECT_TRUE(entries);
  if (entries) {
    for (const auto& e : *entries) out.push_back(name(e));
  }
  return out;
}

TEST(MoveOutOfATape, AHeaderLeavesWithItsDataBlock) {
  for (const bool tzx : {true, false}) {
    for (const bool intoHost : {true, false}) {
      SCOPED_TRACE(fmt::format("{} into {}", tzx ? "TZX" : "TAP", intoHost ? "a folder" : "a TAP image"));
      TempDir t;
      const std::string image = t.Write(tzx ? "src.tzx" : "src.tap", twoTapeFiles(tzx));
      t.MkDir("dst");
      auto host = NewFsDataSource(t.Path(), nullptr, nullptr);
      SourcePtr src = tzx ? SourcePtr(NewTZXDataSource(image, host)) : SourcePtr(NewTAPDataSource(image, host));
      auto destParent = std::make_shared<MemSource>();
      destParent->Files["/mem/d.tap"] = {};
      SourcePtr dst = intoHost ? SourcePtr(NewFsDataSource(t / "dst", nullptr, nullptr))
                               : SourcePtr(NewTAPDataSource("/mem/d.tap", destParent));
      auto rows = src->GetDisplayRows();
      ASSERT_TRUE(rows);
      auto first = src->GetItem(rows->front().ID);
      ASSERT_TRUE(first);
      auto plan = PlanCopy(src, dst, {*first}, true, false);
      ASSERT_TRUE(plan) << plan.error().message;
      QuietProgress sink;
      CopyOutcome out = RunCopy(*plan, sink);
      EXPECT_TRUE(out.errors.empty()) << errorsOf(out);
      // The whole file left: no stray data block of ONE stays behind.
      const std::vector<std::string> left = tzx ? std::vector<std::string>{"TWO", "-"} : std::vector<std::string>{"TWO"};
      EXPECT_EQ(tapeFiles(ReadFileBytes(image), tzx), left);
      if (intoHost) {
        EXPECT_EQ(namesIn(t / "dst").size(), 1u);
      } else {
        EXPECT_EQ(tapeFiles(destParent->Files.at("/mem/d.tap"), false), std::vector<std::string>{"ONE"});
      }
    }
  }
}

}  // namespace
}  // namespace tolvane
