// Shift+F6 in each kind of panel: the form, its limits, what reaches the source, errors keep the form open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/panel.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/snapdsk_fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::CodeFile;
using fixtures::FileSpec;
using fixtures::MakeSCL;
using fixtures::MakeTRD;
using fixtures::PathExists;
using fixtures::ReadFileBytes;

// Shift+F6 opens the rename form for the cursor's item.
void ShiftF6(AppHarness& h) { h.Key(ui::FKey(6), ui::Mod::Shift); }
// Ctrl+U empties the focused field, so the typed text replaces the prefilled name instead of
// adding to it.
void ClearField(AppHarness& h) { h.Key(ui::KeyEvent::Ctrl('u')); }

// The screen line of a form field, from its label on.
std::string FieldLine(AppHarness& h, const std::string& label) {
  // Returns an empty string when the label is not on screen. Otherwise it returns the row from the
  // label on, so a find looks only at that field and what follows it.
  const int y = h.RowOf(label);
  if (y < 0) return "";
  std::string row = h.term.RowText(y);
  return row.substr(row.find(label));
}

// The ID of the first displayed row, or "" when the source has no rows. Container cases select it
// to rename the first entry.
std::string FirstID(Panel& p) {
  auto rows = p.GetSource()->GetDisplayRows();
  return rows && !rows->empty() ? rows->front().ID : "";
}

TEST(RenameHost, AnExistingNameIsAskedAboutNoFirstAndBothPanelsFollow) {
  AppHarness h;
  h.dir.Write("one.txt", "1");
  h.dir.Write("two.txt", "2");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "one.txt"));
  ShiftF6(h);
  ClearField(h);
  // Tab leaves the name field, and Enter then submits the form.
  h.Text("two.txt");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(h.Shows("File two.txt already exists. Overwrite?")) << h.Screen();
  // "No" has the focus: Enter declines and the form stays for another name.
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(h.Shows(" Rename File ")) << h.Screen();
  // After "No" both files still hold their own bytes.
  EXPECT_EQ(ReadFileBytes(h.dir / "two.txt"), (Bytes{'2'}));
  EXPECT_EQ(ReadFileBytes(h.dir / "one.txt"), (Bytes{'1'}));

  // Asked again, "Yes" replaces; the other panel on the same folder lists the result.
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(h.Shows("File two.txt already exists. Overwrite?")) << h.Screen();
  // Backtab moves the focus from "No" to "Yes".
  h.Key(ui::Key::Backtab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_FALSE(PathExists(h.dir / "one.txt"));
  EXPECT_EQ(ReadFileBytes(h.dir / "two.txt"), (Bytes{'1'}));
  // SelectByID failing on the right panel shows that its listing no longer has one.txt.
  EXPECT_FALSE(h.Right().SelectByID(h.dir / "one.txt")) << "the other panel still lists the old name";
}

TEST(RenameHost, NewNameRenamesTheFileAndTheCursorFollowsIt) {
  AppHarness h;
  h.dir.Write("a.txt", "A");
  h.dir.Write("m.txt", "M");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "a.txt"));
  ShiftF6(h);
  ASSERT_TRUE(h.Shows(" Rename File ")) << h.Screen();
  // The form opens with the current name already in the field.
  EXPECT_NE(FieldLine(h, "New name: ").find("a.txt"), std::string::npos) << h.Screen();
  ClearField(h);
  h.Text("z.txt");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_FALSE(PathExists(h.dir / "a.txt"));
  EXPECT_EQ(ReadFileBytes(h.dir / "z.txt"), (Bytes{'A'}));
  // The cursor follows the file to its new name.
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "z.txt");
}

TEST(RenameHost, BlankNameIsRefusedAndTheFormStaysOpen) {
  AppHarness h;
  h.dir.Write("a.txt", "A");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "a.txt"));
  ShiftF6(h);
  ClearField(h);
  h.Text("   ");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(h.Shows("Name cannot be empty")) << h.Screen();
  // Three pages: the panel, the form and the error. Pressing OK goes back to two, with the form
  // still open.
  EXPECT_EQ(h.PageCount(), 3);
  h.Key(ui::Key::Enter);  // OK
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_TRUE(h.Shows(" Rename File "));
  EXPECT_TRUE(PathExists(h.dir / "a.txt"));
}

TEST(RenameHost, AFailedRenameShowsTheErrorAndKeepsTheForm) {
  AppHarness h;
  h.dir.Write("a.txt", "A");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "a.txt"));
  ShiftF6(h);
  ClearField(h);
  // The new name points into a folder that does not exist, so the rename itself fails.
  h.Text("missing/b.txt");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(h.Shows("Error renaming: ")) << h.Screen();
  EXPECT_EQ(h.PageCount(), 3);
  h.Key(ui::Key::Enter);
  // Back on "Rename"; "Cancel" next to it closes the form without change.
  h.Key(ui::Key::Right);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_TRUE(PathExists(h.dir / "a.txt"));
}

TEST(RenameHost, NothingHappensOnTheParentRow) {
  AppHarness h;
  const std::string sub = h.dir.MkDir("sub");
  h.Start();
  Enter(h, 0, sub);
  // Entering sub leaves the cursor on the parent row, whose ID is empty, and Shift+F6 opens
  // nothing there.
  ASSERT_EQ(h.Left().GetCurrentRowID(), "");
  ShiftF6(h);
  EXPECT_EQ(h.PageCount(), 1);
}

// Pairs an image file name with its builder and its parser, so the same cases run on both TRD and
// SCL images.
struct ImageKind {
  const char* file;
  Bytes (*make)(const std::vector<fixtures::TRDOSFileSpec>&);
  Result<std::vector<trdos::File>> (*parse)(ByteSpan);
};

// Wraps MakeTRD in exactly the signature that ImageKind::make holds.
Bytes MakeTRDDefault(const std::vector<fixtures::TRDOSFileSpec>& f) { return MakeTRD(f); }
// Unwraps a parsed TRD image into its file list and passes any parse error on unchanged.
Result<std::vector<trdos::File>> ParseTRDFiles(ByteSpan b) {
  auto img = ParseTRD(b);
  if (!img) return std::unexpected(img.error());
  return img->Files;
}

class RenameTRDOS : public ::testing::TestWithParam<ImageKind> {};

TEST_P(RenameTRDOS, NameOfEightAndOptionalTypeLetter) {
  const ImageKind k = GetParam();
  AppHarness h;
  // GAME has type B, start 50, length 40 and 256 data bytes; the second file makes sure that only
  // the first one changes.
  h.dir.Write(k.file, k.make({FileSpec("GAME", 'B', 50, 40, fixtures::Counting(256)), CodeFile("OTHER", 1)}));
  h.Start();
  Enter(h, 0, h.dir / k.file);
  ASSERT_TRUE(h.Left().SelectByID(FirstID(h.Left())));
  ShiftF6(h);
  ASSERT_TRUE(h.Shows(" Rename File ")) << h.Screen();
  EXPECT_NE(FieldLine(h, "Name: ").find("GAME"), std::string::npos) << h.Screen();
  EXPECT_NE(FieldLine(h, "Ext: ").find("B"), std::string::npos);

  ClearField(h);
  h.Text("ABCDEFGHI");  // the ninth character is refused
  EXPECT_NE(FieldLine(h, "Name: ").find("ABCDEFGH"), std::string::npos) << h.Screen();
  EXPECT_EQ(FieldLine(h, "Name: ").find("ABCDEFGHI"), std::string::npos);
  // Tab to the type field, clear it, then Tab on to the button and submit with an empty type.
  h.Key(ui::Key::Tab);
  ClearField(h);
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();

  auto files = k.parse(ReadFileBytes(h.dir / k.file));
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  const trdos::File& f = (*files)[0];
  // Only the first eight bytes of the name are compared.
  EXPECT_EQ(std::string(f.FileName.begin(), f.FileName.begin() + 8), "ABCDEFGH");
  // An empty type field is stored as a space, 0x20.
  EXPECT_EQ(f.FileExt, 0x20);
  // Start, length and data stay as they were; only the name and the type are rewritten.
  EXPECT_EQ(f.Start, 50);
  EXPECT_EQ(f.Length, 40);
  EXPECT_EQ(f.Data, fixtures::Counting(256));
  EXPECT_TRUE(h.Shows("ABCDEFGH"));
}

TEST_P(RenameTRDOS, ShortNamesArePaddedAndSpectrumCharactersSurviveUnchanged) {
  const ImageKind k = GetParam();
  AppHarness h;
  // 0x60 shows as "£"; changing only the type must keep that byte.
  h.dir.Write(k.file, k.make({FileSpec("A\x60"
                                       "B",
                                       'C', 0, 256, fixtures::Counting(256))}));
  h.Start();
  Enter(h, 0, h.dir / k.file);
  ASSERT_TRUE(h.Left().SelectByID(FirstID(h.Left())));
  ShiftF6(h);
  // The field shows the 0x60 byte as U+00A3.
  EXPECT_NE(FieldLine(h, "Name: ").find("A\u00A3B"), std::string::npos) << h.Screen();
  h.Key(ui::Key::Tab);
  ClearField(h);
  h.Text("d");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  auto files = k.parse(ReadFileBytes(h.dir / k.file));
  ASSERT_TRUE(files);
  const trdos::File& f = (*files)[0];
  // "A", 0x60, "B" and then five spaces: a short name is padded to eight bytes, and the 0x60 byte
  // is written back unchanged. The literal is split because \x60B would read as one escape.
  EXPECT_EQ(std::string(f.FileName.begin(), f.FileName.begin() + 8),
            "A\x60"
            "B     ");
  // The lower-case letter is stored just as it was typed.
  EXPECT_EQ(f.FileExt, 'd');
}

TEST_P(RenameTRDOS, AFileChangedOnDiskClosesTheFormAndRelistsThePanel) {
  const ImageKind k = GetParam();
  AppHarness h;
  h.dir.Write(k.file, k.make({CodeFile("ONE", 1)}));
  h.Start();
  Enter(h, 0, h.dir / k.file);
  ASSERT_TRUE(h.Left().SelectByID(FirstID(h.Left())));
  ShiftF6(h);
  // Someone else changes the image meanwhile: the file is gone.
  h.dir.Write(k.file, k.make({CodeFile("TWO", 1)}));
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(h.Shows("Error renaming: ONE.C has changed on disk since it was")) << h.Screen();
  // Two pages: the panel and the error. The form has closed.
  EXPECT_EQ(h.PageCount(), 2) << "the error over the panel; the form is gone";
  EXPECT_TRUE(h.Shows("TWO")) << "the panel lists the image as it is now\n" << h.Screen();
}

// substr(5) cuts "disk.trd" to "trd" and "arch.scl" to "scl", and these become the instance names.
INSTANTIATE_TEST_SUITE_P(Kinds, RenameTRDOS,
                         ::testing::Values(ImageKind{"disk.trd", MakeTRDDefault, ParseTRDFiles},
                                           ImageKind{"arch.scl", MakeSCL, ParseSCL}),
                         [](const auto& param) { return std::string(param.param.file).substr(5); });

// A type 3 header named CODE; tape names have no type field, so the form shows no "Ext: " line.
TEST(RenameTAP, NameOfAtMostTenCharacters) {
  AppHarness h;
  h.dir.Write("game.tap", fixtures::TapHeaderFile(3, "CODE", 32768, 0, fixtures::Counting(10)));
  h.Start();
  Enter(h, 0, h.dir / "game.tap");
  ASSERT_TRUE(h.Left().SelectByID(FirstID(h.Left())));
  ShiftF6(h);
  ASSERT_TRUE(h.Shows(" Rename File ")) << h.Screen();
  EXPECT_NE(FieldLine(h, "Name: ").find("CODE"), std::string::npos) << h.Screen();
  EXPECT_EQ(h.RowOf("Ext: "), -1);
  ClearField(h);
  // Twelve characters are typed, and only the first ten are kept.
  h.Text("LONGERNAME11");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  auto tape = ParseTAP(ReadFileBytes(h.dir / "game.tap"));
  ASSERT_TRUE(tape);
  EXPECT_TRUE(h.Shows("LONGERNAME"));
  EXPECT_FALSE(h.Shows("LONGERNAME1"));
}

// The tape changes before Shift+F6: the message names the file as the panel listed
// it, never by its internal ID, and the panel lists the tape as it is now.
TEST(RenameTAP, AFileChangedOnDiskBeforeTheFormOpensIsNamedAsListed) {
  AppHarness h;
  h.dir.Write("game.tap", fixtures::TapHeaderFile(3, "hello", 32768, 0, fixtures::Counting(10)));
  const std::string other = h.dir.MkDir("other");
  h.Start();
  Enter(h, 0, h.dir / "game.tap");
  // The other panel away from the tape's folder, so that no relist after the change
  // comes before the key.
  Enter(h, 1, other);
  // Focus goes back to the left panel, which is still listing the tape.
  Activate(h, 0);
  ASSERT_TRUE(h.Left().SelectByID(FirstID(h.Left())));
  // The tape is rewritten after the cursor is on "hello" and before the form is asked for.
  h.dir.Write("game.tap", fixtures::TapHeaderFile(3, "world", 32768, 0, fixtures::Counting(12)));
  ShiftF6(h);
  EXPECT_TRUE(h.Shows("hello.Bytes has changed on disk")) << h.Screen();
  EXPECT_TRUE(h.Shows("nothing was written")) << h.Screen();
  EXPECT_FALSE(h.Shows("item not found")) << h.Screen();
  EXPECT_FALSE(h.Shows(" Rename File ")) << "no form for a file that is not there";
  EXPECT_TRUE(h.Shows("world")) << "the panel lists the tape as it is now\n" << h.Screen();
}

// A host file removed while the form is open: named, and the panel relisted.
TEST(RenameHost, AFileRemovedMeanwhileIsNamedAndThePanelRelisted) {
  AppHarness h;
  h.dir.Write("one.txt", "1");
  h.dir.Write("two.txt", "2");
  h.Start();
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "one.txt"));
  ShiftF6(h);
  ASSERT_TRUE(h.Shows(" Rename File ")) << h.Screen();
  // The file is removed while the form is open, so that the submission finds it missing.
  ASSERT_EQ(::unlink((h.dir / "one.txt").c_str()), 0);
  ClearField(h);
  h.Text("three.txt");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(h.Shows("Error renaming: one.txt has changed on disk since it")) << h.Screen();
  EXPECT_EQ(h.PageCount(), 2) << "the error over the panel; the form is gone";
  for (const auto& r : h.Left().Rows()) EXPECT_NE(r.Name, "one.txt") << "the panel lists the folder as it is now";
  // The failed rename creates nothing under the new name.
  EXPECT_FALSE(PathExists(h.dir / "three.txt"));
}

TEST(RenameUnsupported, TapeBlocksSnapshotsAndDisksSayRenamingIsNotSupported) {
  const std::vector<std::pair<std::string, Bytes>> images = {
      {"game.tzx",
       fixtures::TzxFile(1, 20,
                         {fixtures::TzxStandardData(1000, fixtures::TapeData(0xFF, fixtures::Counting(5)))})},
      {"game.sna", fixtures::SNA48()},
      {"game.z80", fixtures::Z80V1(fixtures::Counting(49152), false)},
      {"disk.dsk", fixtures::Plus3SampleDisk()},
  };
  for (const auto& [name, bytes] : images) {
    SCOPED_TRACE(name);
    AppHarness h;
    h.dir.Write(name, bytes);
    h.Start();
    Enter(h, 0, h.dir / name);
    // The panel's type equals the file's last three characters, for example "tzx" for game.tzx.
    ASSERT_EQ(h.Left().GetType(), name.substr(name.size() - 3));
    ASSERT_TRUE(h.Left().SelectByID(FirstID(h.Left())));
    ShiftF6(h);
    EXPECT_TRUE(h.Shows("Renaming not supported")) << h.Screen();
    // Two pages: the panel with the message over it, and no form.
    EXPECT_EQ(h.PageCount(), 2);
  }
}

}  // namespace
}  // namespace tolvane::testing
