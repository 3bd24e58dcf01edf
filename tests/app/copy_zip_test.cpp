// ZIP archives as destinations and in the rename dialog: names compared with their case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panel.hpp"
#include "containers/zip_test_support.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::ReadFileBytes;

std::vector<std::string> EntryNames(const std::string& zip) {
  std::vector<std::string> names;
  for (const auto& r : ziptest::RawEntries(zip)) names.push_back(r.name);
  return names;
}

TEST(CopyIntoZIP, NamesAreComparedWithTheirCaseInTheQuestionAndTheArchive) {
  AppHarness h;
  h.dir.Write("src/f1.txt", "new lower");
  h.dir.Write("src/same.bin", "new same");
  ziptest::BuildZip(h.dir / "arch.zip", {{"F1.TXT", ziptest::B("old upper")}, {"same.bin", ziptest::B("old")}});
  h.Start();
  Enter(h, 0, h.dir / "src");
  Enter(h, 1, h.dir / "arch.zip");
  ASSERT_EQ(h.Right().GetType(), "zip");
  Activate(h, 0);

  // f1.txt is not F1.TXT: no question, and a second entry beside the first.
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "src/f1.txt"));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy f1.txt to " + (h.dir / "arch.zip") + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_FALSE(h.Shows("already exists")) << h.Screen();
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_EQ(EntryNames(h.dir / "arch.zip"), (std::vector<std::string>{"F1.TXT", "same.bin", "f1.txt"}));
  EXPECT_EQ(ziptest::EntryData(h.dir / "arch.zip", "F1.TXT"), ziptest::B("old upper"));
  EXPECT_EQ(ziptest::EntryData(h.dir / "arch.zip", "f1.txt"), ziptest::B("new lower"));

  // The same name, case and all, is asked about and replaced in place of the old entry.
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "src/same.bin"));
  h.Key(ui::FKey(5));
  Yes(h);
  EXPECT_TRUE(h.Shows("File same.bin already exists in destination.")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(EntryNames(h.dir / "arch.zip"), (std::vector<std::string>{"F1.TXT", "f1.txt", "same.bin"}));
  EXPECT_EQ(ziptest::EntryData(h.dir / "arch.zip", "same.bin"), ziptest::B("new same"));
}

// A file and a folder of one name are two rows with two ids: marking both keeps both
// marked, and F8 removes exactly the two.
TEST(DeleteInZIP, AFileAndAFolderOfOneNameAreMarkedAndDeletedApart) {
  AppHarness h;
  ziptest::BuildZip(h.dir / "arch.zip",
                    {{"notes", ziptest::B("file")}, {"notes/"}, {"notes/x.txt", ziptest::B("x")}, {"keep", ziptest::B("k")}});
  h.Start();
  Enter(h, 0, h.dir / "arch.zip");
  Mark(h, {"notes", "notes/"});
  EXPECT_TRUE(h.Shows("Selected: 2")) << h.Screen();
  h.Key(ui::FKey(8));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(EntryNames(h.dir / "arch.zip"), (std::vector<std::string>{"keep"}));
}

// Moving a directory of an archive into its own subdirectory would delete the copy with the source.
TEST(MoveInsideZIP, ADirectoryIsNeverMovedIntoItself) {
  AppHarness h;
  ziptest::BuildZip(h.dir / "arch.zip",
                    {{"A/"}, {"A/f.txt", ziptest::B("f")}, {"A/sub/"}, {"A/sub/g.txt", ziptest::B("g")}});
  h.Start();
  Enter(h, 0, h.dir / "arch.zip");
  Enter(h, 1, h.dir / "arch.zip");
  auto rows = h.Right().GetSource()->GetDisplayRows();
  ASSERT_TRUE(rows && !rows->empty());
  Enter(h, 1, rows->front().ID);  // A
  rows = h.Right().GetSource()->GetDisplayRows();
  std::string sub;
  for (const auto& r : *rows) {
    if (r.IsDir) sub = r.ID;
  }
  ASSERT_FALSE(sub.empty());
  Enter(h, 1, sub);  // A/sub
  Activate(h, 0);
  rows = h.Left().GetSource()->GetDisplayRows();
  ASSERT_TRUE(h.Left().SelectByID(rows->front().ID));
  h.Key(ui::FKey(6));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_TRUE(h.Shows("cannot copy a directory into itself")) << h.Screen();
  auto names = EntryNames(h.dir / "arch.zip");
  EXPECT_NE(std::find(names.begin(), names.end(), "A/f.txt"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "A/sub/g.txt"), names.end());
}

TEST(RenameZIP, OneFieldPrefilledWithTheEntryName) {
  AppHarness h;
  ziptest::BuildZip(h.dir / "arch.zip", {{"data.bin", ziptest::B("x")}});
  h.Start();
  Enter(h, 0, h.dir / "arch.zip");
  auto rows = h.Left().GetSource()->GetDisplayRows();
  ASSERT_TRUE(rows && rows->size() == 1u);
  ASSERT_TRUE(h.Left().SelectByID(rows->front().ID));
  h.Key(ui::FKey(6), ui::Mod::Shift);
  ASSERT_TRUE(h.Shows(" Rename File ")) << h.Screen();
  const int y = h.RowOf("New name: ");
  ASSERT_GE(y, 0);
  EXPECT_NE(h.term.RowText(y).find("data.bin"), std::string::npos);
  h.Key(ui::KeyEvent::Ctrl('u'));
  h.Text("renamed.bin");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_EQ(EntryNames(h.dir / "arch.zip"), (std::vector<std::string>{"renamed.bin"}));
}

}  // namespace
}  // namespace tolvane::testing
