// Copies and moves between host directories and TRD / SCL images: Hobeta unpacking,
// Hobeta and raw export, moves in descending catalogue order, failures summed up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/hobeta.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "app/copy_dialogs.hpp"
#include "ops/host_to_image.hpp"
#include "app/transfer_actions.hpp"
#include "transfer_test_helpers.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane::testing {
namespace {

using fixtures::BasicBody;
using fixtures::CodeFile;
using fixtures::FileSpec;
using fixtures::MakeHobeta;
using fixtures::MakeSCL;
using fixtures::MakeTRD;
using fixtures::PathExists;
using fixtures::ReadFileBytes;

// Runs copies and moves between host directories and TRD or SCL images through the app harness,
// checking both the screen and the image bytes. Helpers parse an image into trdos::File records,
// find a file by its trimmed eight-character name, list a panel's row IDs, pad data to whole
// sectors, and read an option's check box. StartWithImage opens the image in the right panel and
// gives focus back to the host panel, so most tests mark host files and press F5 or F6 there.
std::string NameOf(const trdos::File& f) {
  // TR-DOS names are eight bytes padded with spaces. Trimming gives, for example, "ONE     " →
  // "ONE". An all-space name gives an empty string, since npos + 1 wraps to 0.
  std::string s(f.FileName.begin(), f.FileName.begin() + 8);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::vector<trdos::File> FilesOf(const std::string& imagePath) {
  auto img = ParseTRD(ReadFileBytes(imagePath));
  EXPECT_TRUE(img) << img.error().message;
  // A failed parse records a test failure and returns no files, so the count checks that follow
  // fail too.
  return img ? img->Files : std::vector<trdos::File>{};
}

const trdos::File* Find(const std::vector<trdos::File>& files, const std::string& name) {
  for (const auto& f : files) {
    // Returns the first match as a pointer into the vector, valid only while that vector lives.
    if (NameOf(f) == name) return &f;
  }
  return nullptr;
}

// The IDs of an image panel's rows, in catalogue order.
std::vector<std::string> RowIDs(Panel& p) {
  std::vector<std::string> ids;
  auto rows = p.GetSource()->GetDisplayRows();
  EXPECT_TRUE(rows);
  if (rows) {
    for (const auto& r : *rows) ids.push_back(r.ID);
  }
  return ids;
}

Bytes Padded(Bytes b, std::size_t n) {
  // Zero-fills up to n, so 300 bytes become 512, two whole sectors.
  b.resize(n, 0);
  return b;
}

// Whether the option's check box on screen is ticked ("(*)") rather than not ("( )").
bool Ticked(AppHarness& h, const std::string& option) {
  const int y = h.RowOf(option);
  EXPECT_GE(y, 0) << option << " not shown";
  if (y < 0) return false;
  const std::string row = h.term.RowText(y);
  // The box is looked for after the option's text on its row, so a box belonging to another label
  // further left is not read.
  const auto at = row.find(option);
  // Fails the test if neither form follows the label, so a missing box cannot pass as unticked.
  EXPECT_TRUE(row.find("( )", at) != std::string::npos || row.find("(*)", at) != std::string::npos);
  return row.find("(*)", at) != std::string::npos;
}

// Host directory on the left, the image "disk.trd" of the same directory open on the right.
void StartWithImage(AppHarness& h, const std::string& image, const Bytes& bytes) {
  h.dir.Write(image, bytes);
  h.Start();
  Enter(h, 1, h.dir / image);
  // The extension selects the expected panel type, which confirms the image opened as an image and
  // not as a host entry.
  ASSERT_EQ(h.Right().GetType(), image.ends_with(".scl") ? "scl" : "trd");
  Activate(h, 0);
}

TEST(CopyIntoTRD, ValidHobetaIsUnpackedAndDamagedHobetaArrivesAsAPlainFile) {
  AppHarness h;
  const Bytes loader = fixtures::Counting(300, 7);
  // 300 bytes fill two sectors, so the Hobeta file is its 17-byte header plus 512 bytes.
  const Bytes hob = MakeHobeta(FileSpec("LOADER", 'B', 120, 300, loader));
  ASSERT_EQ(hob.size(), 17u + 512u);
  Bytes damaged = hob;
  damaged[15] ^= 0x01;  // one byte of the checksum
  // Both files carry a .$b name, but only game.$b has a valid header checksum.
  h.dir.Write("game.$b", hob);
  h.dir.Write("bad.$b", damaged);
  StartWithImage(h, "disk.trd", MakeTRD({}));

  Mark(h, {h.dir / "game.$b", h.dir / "bad.$b"});
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy 2 items to " + (h.dir / "disk.trd") + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();

  auto files = FilesOf(h.dir / "disk.trd");
  ASSERT_EQ(files.size(), 2u);
  const trdos::File* unpacked = Find(files, "LOADER");
  ASSERT_NE(unpacked, nullptr);
  EXPECT_EQ(unpacked->FileExt, 'B');
  EXPECT_EQ(unpacked->Start, 120);
  EXPECT_EQ(unpacked->Length, 300);
  // Unpacked data keeps whole sectors: 300 bytes padded to 512.
  EXPECT_EQ(unpacked->Data, Padded(loader, 512));
  // The image name comes from the Hobeta header, not from the host file name "game".
  EXPECT_EQ(Find(files, "game"), nullptr);

  const trdos::File* plain = Find(files, "bad");
  ASSERT_NE(plain, nullptr);
  // A damaged Hobeta file is a plain host file: its ".$C" is no one-letter type, so it
  // goes in as CODE of its own length.
  EXPECT_EQ(plain->FileExt, 'C');
  EXPECT_EQ(plain->Start, 0);
  EXPECT_EQ(plain->Length, damaged.size());
  // 529 bytes need three sectors, so the image stores them padded to 768.
  EXPECT_EQ(plain->Data, Padded(damaged, 768));

  // The panel shows the new catalogue, and the host files stay on a copy.
  EXPECT_TRUE(h.Shows("LOADER"));
  EXPECT_TRUE(PathExists(h.dir / "game.$b"));
  // The copy clears the marks in the host panel.
  EXPECT_EQ(h.Left().SelectedCount(), 0);
}

// Both rows are marked, then another write replaces the image with one holding only TWO. F5 must
// detect that ONE is gone, refuse, and relist.
TEST(CopyFromTRD, AMarkedFileChangedOnDiskStopsTheCopyAndRelistsThePanel) {
  AppHarness h;
  StartWithImage(h, "disk.trd", MakeTRD({CodeFile("ONE", 1), CodeFile("TWO", 1)}));
  Activate(h, 1);
  Mark(h, RowIDs(h.Right()));
  ASSERT_EQ(h.Right().SelectedCount(), 2);
  // Another program drops ONE: TWO moves up to its place.
  h.dir.Write("disk.trd", MakeTRD({CodeFile("TWO", 1)}));
  h.Key(ui::FKey(5));
  EXPECT_TRUE(h.Shows("ONE.C has changed on disk since")) << h.Screen();
  EXPECT_FALSE(h.Shows("Copy 1 item")) << "no copy question: before, ONE was left out silently";
  EXPECT_EQ(h.Right().SelectedCount(), 0) << "the panel lists the image as it is now";
  EXPECT_EQ(RowIDs(h.Right()).size(), 1u);
  // Neither a Hobeta nor a raw form of TWO was written, so the copy stopped as a whole rather than
  // copying the file that remained.
  EXPECT_FALSE(PathExists(h.dir / "TWO.$C"));
  EXPECT_FALSE(PathExists(h.dir / "TWO.C"));
}

TEST(CopyIntoTRD, ADirectoryFailsAndTheOtherItemsAreStillCopied) {
  AppHarness h;
  h.dir.MkDir("folder");
  h.dir.Write("one.bin", Bytes(100, 1));
  StartWithImage(h, "disk.trd", MakeTRD({}));
  Mark(h, {h.dir / "folder", h.dir / "one.bin"});
  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_TRUE(h.Shows("Errors copying items:")) << h.Screen();
  // A directory is refused as one item, and one.bin is still copied.
  EXPECT_TRUE(h.Shows("folder: cannot copy a directory into this destination"));
  auto files = FilesOf(h.dir / "disk.trd");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(NameOf(files[0]), "one");
}

TEST(CopyIntoTRD, SevenFailingItemsShowFiveLinesAndTheCountOfTheRest) {
  AppHarness h;
  // Each file is refused as too large for the destination format, so all seven fail and the image
  // stays empty.
  for (int i = 0; i < 7; ++i) h.dir.Write("b" + std::to_string(i), Bytes(65281, 1));
  StartWithImage(h, "disk.trd", MakeTRD({}));
  std::vector<std::string> ids;
  for (int i = 0; i < 7; ++i) ids.push_back(h.dir / ("b" + std::to_string(i)));
  Mark(h, ids);
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy 7 items to ")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  ASSERT_TRUE(h.Shows("Errors copying items:")) << h.Screen();
  int lines = 0;
  // Counts every screen row that holds the error text: five are listed, and 7 − 5 = 2 go into the
  // count line.
  for (int y = 0; y < h.term.Height(); ++y) {
    if (h.term.RowText(y).find(": file is too large for the destination format") != std::string::npos)
      ++lines;
  }
  EXPECT_EQ(lines, 5) << h.Screen();
  EXPECT_TRUE(h.Shows("... and 2 more errors"));
  EXPECT_TRUE(FilesOf(h.dir / "disk.trd").empty());
  // Closing the summary returns to the panels.
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1);
}

// The loop stays live during a batch: the count on screen only goes up (the box is
// redrawn a few times a second, not once per item) and the batch ends with every file.
TEST(CopyIntoTRD, TheProgressCountOnlyGoesUpWhileTheBatchRuns) {
  AppHarness h;
  std::vector<std::string> ids;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "p" + std::to_string(i) + ".bin";
    h.dir.Write(name, Bytes(100, static_cast<std::uint8_t>(i)));
    ids.push_back(h.dir / name);
  }
  StartWithImage(h, "disk.trd", MakeTRD({}));
  Mark(h, ids);
  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(h.Shows(" Progress ")) << h.Screen();
  EXPECT_TRUE(h.Shows("Copying files"));
  std::vector<int> seen;
  ASSERT_TRUE(h.PumpUntil(
      [&] {
        // Parses the number before " of 40" on the progress row, so "… 12 of 40" gives 12. A value
        // is recorded only when it changes.
        const int y = h.RowOf(" of 40");
        if (y >= 0) {
          const std::string row = h.term.RowText(y);
          const auto of = row.find(" of 40");
          const auto start = row.find_last_of(' ', of - 1);
          const int n = std::stoi(row.substr(start + 1, of - start - 1));
          if (seen.empty() || seen.back() != n) seen.push_back(n);
        }
        // The pump stops once the Progress box is gone, or fails after 60 seconds.
        return !h.Shows(" Progress ");
      },
      std::chrono::seconds(60)));
  EXPECT_FALSE(seen.empty());
  // is_sorted accepts equal neighbours, but seen holds no repeats, so the count must strictly
  // rise.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(FilesOf(h.dir / "disk.trd").size(), 40u);
}

// 9 × 255 + 241 sectors leave 8 of 2544 free: room for two files of four sectors.
Bytes NearlyFullTRD() {
  std::vector<fixtures::TRDOSFileSpec> files;
  for (int i = 0; i < 10; ++i) files.push_back(CodeFile("BIG" + std::to_string(i), i < 9 ? 255 : 241));
  return MakeTRD(files);
}

// Three 1000-byte files need four sectors each, and with 8 free sectors, only two fit, so the
// question offers to move two.
TEST(MoveIntoTRD, AFullDiskIsNamedBeforeTheMoveWhichKeepsTheHostFileThatDoesNotFit) {
  AppHarness h;
  for (const char* n : {"a.bin", "b.bin", "c.bin"}) h.dir.Write(n, Bytes(1000, 2));
  StartWithImage(h, "disk.trd", NearlyFullTRD());
  Mark(h, {h.dir / "a.bin", h.dir / "b.bin", h.dir / "c.bin"});
  h.Key(ui::FKey(6));
  ASSERT_TRUE(h.Shows("Move 3 items to " + (h.dir / "disk.trd") + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(h.Shows("only 2 of 3 files fit on disk.trd")) << h.Screen();
  Yes(h);  // "Move 2"
  ASSERT_TRUE(WaitBatch(h));

  // The host gives the marked files in no fixed order: whichever came last did not fit.
  std::vector<std::string> left;
  for (const char* n : {"a", "b", "c"}) {
    if (PathExists(h.dir / (std::string(n) + ".bin"))) left.push_back(n);
  }
  ASSERT_EQ(left.size(), 1u);
  auto files = FilesOf(h.dir / "disk.trd");
  // The 10 existing files plus the 2 moved ones make 12 entries.
  ASSERT_EQ(files.size(), 12u);
  EXPECT_EQ(Find(files, left[0]), nullptr);
  EXPECT_EQ(h.PageCount(), 1) << "no errors after the fact: " << h.Screen();

  // Imported on its own, the file that does not fit says why.
  auto src = std::dynamic_pointer_cast<DataSource>(h.Left().GetSource());
  auto item = src->GetItem(h.dir / (left[0] + ".bin"));
  ASSERT_TRUE(item);
  auto st = importFsItemToZx(*h.Right().GetSource(), *item);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message,
            "failed to rebuild TRD: disk is full: cannot fit file '" + left[0] + ".C' (4 sectors needed)");
}

// A BASIC program of 40 bytes with 10 bytes of variables and autostart line 10.
fixtures::TRDOSFileSpec BasicGame() {
  const Bytes program = fixtures::Counting(40, 1);
  const Bytes vars = fixtures::Counting(10, 100);
  // Start is 50, program plus variables, and length is 40, the program alone; the raw export case
  // cuts at those 50 bytes.
  return FileSpec("GAME", 'B', 50, 40, BasicBody(program, vars, 10));
}

TEST(ExportFromTRD, HobetaIsTheDefaultChoiceAndWritesNameDollarType) {
  AppHarness h;
  h.dir.Write("disk.trd", MakeTRD({BasicGame()}));
  h.Start();
  Enter(h, 0, h.dir / "disk.trd");
  ASSERT_TRUE(h.Left().SelectByID(RowIDs(h.Left()).at(0)));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy GAME.B to " + h.dir.Path() + "?")) << h.Screen();
  EXPECT_TRUE(Ticked(h, "Hobeta")) << h.Screen();
  EXPECT_FALSE(Ticked(h, "Binary (Raw)"));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  const Bytes out = ReadFileBytes(h.dir / "GAME.$B");
  // The Hobeta file is its 17-byte header plus one 256-byte sector for the 50 bytes of body.
  ASSERT_EQ(out.size(), 17u + 256u);
  EXPECT_TRUE(hobeta::IsHobeta(out));
  hobeta::Header expected;
  // Copies the eight space-padded characters, leaving out the literal's terminating zero.
  std::copy_n("GAME    ", 8, expected.Name.begin());
  expected.Type = 'B';
  expected.Start = 50;
  expected.Length = 40;
  EXPECT_EQ(out, hobeta::Create(Padded(BasicGame().data, 256), expected));
  EXPECT_FALSE(PathExists(h.dir / "GAME.B"));
  // A copy leaves the image alone.
  EXPECT_EQ(FilesOf(h.dir / "disk.trd").size(), 1u);
}

// One raw export case: the file put in the image, the host name it should get, and the exact bytes
// expected there.
struct RawCase {
  const char* label;
  fixtures::TRDOSFileSpec file;
  std::string hostName;
  Bytes expected;
};

// The parameter is an index into RawCases(), which every test builds again.
class RawExport : public ::testing::TestWithParam<int> {};

std::vector<RawCase> RawCases() {
  auto basic = BasicGame();
  Bytes screen = fixtures::Counting(6912, 3);
  auto scr = FileSpec("SCREEN", 'C', 16384, 6912, screen);
  Bytes dirty = fixtures::Counting(300, 9);
  dirty.resize(512, 0);
  dirty[400] = 0xEE;  // non-zero padding: the whole sectors are kept
  auto code = FileSpec("DIRTY", 'C', 32768, 300, dirty);
  // BASIC keeps program and variables, 50 bytes; the screen keeps its 6912 bytes; DIRTY keeps all
  // 512 bytes because of its non-zero padding.
  return {
      {"basic without the autostart marker", basic, "GAME.B",
       Bytes(basic.data.begin(), basic.data.begin() + 50)},
      {"code cut to its length", scr, "SCREEN.C", screen},
      {"non-zero padding keeps the sectors", code, "DIRTY.C", dirty},
  };
}

TEST_P(RawExport, BinaryRawWritesTheFilesOwnBytes) {
  const RawCase c = RawCases()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.label);
  AppHarness h;
  h.dir.Write("disk.trd", MakeTRD({c.file}));
  h.Start();
  Enter(h, 0, h.dir / "disk.trd");
  ASSERT_TRUE(h.Left().SelectByID(RowIDs(h.Left()).at(0)));
  h.Key(ui::FKey(5));
  // From "Yes" up to the second option, tick it, back down to "Yes".
  h.Key(ui::Key::Up);
  h.Key(ui::KeyEvent::Char(U' '));
  EXPECT_FALSE(Ticked(h, "Hobeta")) << h.Screen();
  EXPECT_TRUE(Ticked(h, "Binary (Raw)"));
  h.Key(ui::Key::Down);
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(ReadFileBytes(h.dir / c.hostName), c.expected);
  // A program's autostart line has no place in a raw file: the summary says it is lost.
  if (c.hostName == "GAME.B") {
    EXPECT_TRUE(h.Shows("GAME.B: LINE 10 is not kept in a raw file")) << h.Screen();
    h.Key(ui::Key::Enter);
  }
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
}

// Range(0, 3) gives 0, 1 and 2, one index per case.
INSTANTIATE_TEST_SUITE_P(Cases, RawExport, ::testing::Range(0, 3));

// GAME.$B already exists, so the Hobeta form collides and the raw form GAME.B does not.
TEST(ExportFromTRD, TheOverwriteCheckLooksAtTheNamesOfTheChosenForm) {
  AppHarness h;
  h.dir.Write("disk.trd", MakeTRD({BasicGame(), CodeFile("DATA", 1)}));
  h.dir.Write("GAME.$B", "old");
  h.Start();
  Enter(h, 0, h.dir / "disk.trd");
  auto ids = RowIDs(h.Left());
  Mark(h, ids);

  // Hobeta: GAME.$B exists and is asked about.
  h.Key(ui::FKey(5));
  Yes(h);
  EXPECT_TRUE(h.Shows("File GAME.$B already exists in destination. Overwrite?")) << h.Screen();
  h.Key(ui::Key::Escape);  // cancels the batch
  EXPECT_EQ(h.PageCount(), 1);
  // Cancelling at the question writes nothing, not even DATA, which had no clash.
  EXPECT_FALSE(PathExists(h.dir / "DATA.$C"));

  // Raw: GAME.B and DATA.C are new, so no question.
  h.Key(ui::FKey(5));
  h.Key(ui::Key::Up);
  h.Key(ui::KeyEvent::Char(U' '));
  h.Key(ui::Key::Down);
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_TRUE(PathExists(h.dir / "GAME.B"));
  EXPECT_TRUE(PathExists(h.dir / "DATA.C"));
  Bytes old = ReadFileBytes(h.dir / "GAME.$B");
  // The raw export leaves the existing Hobeta file untouched.
  EXPECT_EQ(std::string(old.begin(), old.end()), "old");
}

// A slash in the TR-DOS name becomes an underscore in both forms, so no subdirectory A is created.
TEST(ExportFromTRD, ANameWithASlashStaysOneEntryOfTheDirectory) {
  for (bool hobeta : {true, false}) {
    SCOPED_TRACE(hobeta ? "hobeta" : "raw");
    AppHarness h;
    h.dir.Write("disk.trd", MakeTRD({FileSpec("A/B", 'C', 0, 256, fixtures::Counting(256))}));
    h.Start();
    Enter(h, 0, h.dir / "disk.trd");
    ASSERT_TRUE(h.Left().SelectByID(RowIDs(h.Left()).at(0)));
    h.Key(ui::FKey(5));
    if (!hobeta) {
      h.Key(ui::Key::Up);
      h.Key(ui::KeyEvent::Char(U' '));
      h.Key(ui::Key::Down);
    }
    Yes(h);
    ASSERT_TRUE(WaitBatch(h));
    EXPECT_TRUE(PathExists(h.dir / (hobeta ? "A_B.$C" : "A_B.C"))) << h.Screen();
    EXPECT_FALSE(PathExists(h.dir / "A"));
  }
}

// Catalogue positions 0..9; the files at 1, 3 and 7 are moved out.
Bytes TenFiles() {
  std::vector<fixtures::TRDOSFileSpec> files;
  for (int i = 0; i < 10; ++i)
    files.push_back(CodeFile("F" + std::to_string(i), i + 1, static_cast<std::uint8_t>(i)));
  return MakeTRD(files);
}

TEST(MoveOutOfTRD, MarkedFilesArriveOnATapeInTheOrderThePanelShows) {
  AppHarness h;
  h.dir.Write("disk.trd", TenFiles());
  h.dir.Write("out.tap", Bytes{});
  h.Start();
  Enter(h, 1, h.dir / "out.tap");
  Enter(h, 0, h.dir / "disk.trd");
  auto ids = RowIDs(h.Left());
  // Marked in another order than they are listed.
  Mark(h, {ids[7], ids[1], ids[3]});
  h.Key(ui::FKey(6));
  ASSERT_TRUE(h.Shows("Move 3 items to")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  auto tape = ParseTAP(ReadFileBytes(h.dir / "out.tap"));
  ASSERT_TRUE(tape);
  std::vector<std::string> names;
  for (const auto& e : *tape) {
    std::string n(e.FileName.begin(), e.FileName.end());
    // Tape names are padded with spaces and cut at the first one.
    names.push_back(n.substr(0, n.find(' ')));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"F1", "F3", "F7"}));
  auto img = ParseTRD(ReadFileBytes(h.dir / "disk.trd"));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Files.size(), 7u);
}

TEST(MoveOutOfTRD, PositionsOneThreeSevenLeaveACompactedImage) {
  AppHarness h;
  const Bytes before = TenFiles();
  h.dir.Write("disk.trd", before);
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "disk.trd");
  auto ids = RowIDs(h.Left());
  Mark(h, {ids[1], ids[3], ids[7]});
  h.Key(ui::FKey(6));
  ASSERT_TRUE(h.Shows("Move 3 items to " + out + "?")) << h.Screen();
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();

  for (int i : {1, 3, 7}) {
    const Bytes got = ReadFileBytes(out + "/F" + std::to_string(i) + ".$C");
    ASSERT_FALSE(got.empty()) << i;
    // A Hobeta file is 17 + 256 × sectors bytes; F1 gives 17 + 512 = 529.
    EXPECT_EQ(got.size(), 17u + 256u * static_cast<std::size_t>(i + 1));
  }
  auto img = ParseTRD(ReadFileBytes(h.dir / "disk.trd"));
  ASSERT_TRUE(img);
  std::vector<std::string> names;
  for (const auto& f : img->Files) names.push_back(NameOf(f));
  EXPECT_EQ(names, (std::vector<std::string>{"F0", "F2", "F4", "F5", "F6", "F8", "F9"}));
  // Compacted: every file starts where the one before it ended, from track 1 sector 0.
  const Bytes image = ReadFileBytes(h.dir / "disk.trd");
  int expectedSector = 16;  // logical sector of track 1, sector 0
  for (std::size_t i = 0; i < img->Files.size(); ++i) {
    // Catalogue entries are 16 bytes each from the image start. Bytes 15, 14 and 13 are the track,
    // sector and length in sectors, so track × 16 + sector is the logical sector.
    const std::size_t e = i * 16;
    EXPECT_EQ(image[e + 15] * 16 + image[e + 14], expectedSector) << "entry " << i;
    expectedSector += image[e + 13];
  }
  // The remaining files take 1+3+5+6+7+9+10 = 41 sectors, so 2544 − 41 = 2503 are free.
  EXPECT_EQ(img->Meta.FreeSectors, 2544 - (1 + 3 + 5 + 6 + 7 + 9 + 10));
}

TEST(MoveOutOfTRD, FailedDeletionsLeaveTheFilesInBothPlacesAndAreListed) {
  AppHarness h;
  h.Start();
  // An in-memory source whose writes can be made to fail; the TRD panel is built on it and placed
  // in slot 0 by hand.
  auto mem = std::make_shared<fixtures::MemSource>();
  mem->Files["disk.trd"] = MakeTRD({CodeFile("ONE", 1), CodeFile("TWO", 1)});
  auto trd = NewTRDDataSource("disk.trd", mem);
  auto panel = NewPanel(h.app.get(), trd);
  ASSERT_TRUE(panel->Refresh());
  h.app->slots[0]->SetPanel(panel);
  h.app->FocusActivePanel();
  h.Pump();
  Mark(h, RowIDs(h.Left()));
  // Writes fail only after the listing, so the host copies succeed and only rewriting the image to
  // delete the sources fails.
  mem->FailWrites = true;
  h.Key(ui::FKey(6));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_TRUE(PathExists(h.dir / "ONE.$C"));
  EXPECT_TRUE(PathExists(h.dir / "TWO.$C"));
  EXPECT_TRUE(h.Shows("Errors moving items:")) << h.Screen();
  // Both sources leave the image in one write; its failure is one line.
  EXPECT_TRUE(h.Shows("Failed to delete sources: error saving TRD")) << h.Screen();
  // Both files are still listed in the image.
  EXPECT_EQ(RowIDs(h.Left()).size(), 2u);
}

TEST(CopyBetweenImages, TRDToSCLGoesThroughTheSCLConverter) {
  AppHarness h;
  h.dir.Write("disk.trd", MakeTRD({BasicGame(), CodeFile("CODE", 2)}));
  h.dir.Write("arch.scl", MakeSCL({}));
  h.Start();
  Enter(h, 1, h.dir / "arch.scl");
  Enter(h, 0, h.dir / "disk.trd");
  Mark(h, RowIDs(h.Left()));
  h.Key(ui::FKey(5));
  ASSERT_TRUE(h.Shows("Copy 2 items to " + (h.dir / "arch.scl") + "?")) << h.Screen();
  // Between images, no Hobeta option is offered.
  EXPECT_FALSE(h.Shows("Hobeta"));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  auto files = ParseSCL(ReadFileBytes(h.dir / "arch.scl"));
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 2u);
  EXPECT_EQ(NameOf((*files)[0]), "GAME");
  EXPECT_EQ((*files)[0].FileExt, 'B');
  EXPECT_EQ((*files)[0].Start, 50);
  EXPECT_EQ(NameOf((*files)[1]), "CODE");
  EXPECT_EQ((*files)[1].Data, CodeFile("CODE", 2).data);
  // The right panel is relisted and shows both new entries.
  EXPECT_EQ(h.Right().GetSource()->GetDisplayRows()->size(), 2u);
}

TEST(CopyBetweenImages, SameImageInBothPanelsIsRefused) {
  AppHarness h;
  h.dir.Write("disk.trd", MakeTRD({CodeFile("ONE", 1)}));
  h.Start();
  Enter(h, 1, h.dir / "disk.trd");
  Enter(h, 0, h.dir / "disk.trd");
  ASSERT_TRUE(h.Left().SelectByID(RowIDs(h.Left()).at(0)));
  h.Key(ui::FKey(6));
  // F6 is refused, and Enter closes the message before F5 is tried.
  EXPECT_TRUE(h.Shows("Cannot move items to the same directory")) << h.Screen();
  h.Key(ui::Key::Enter);
  h.Key(ui::FKey(5));
  Yes(h);
  EXPECT_TRUE(h.Shows("Cannot copy items to the same directory")) << h.Screen();
  EXPECT_EQ(FilesOf(h.dir / "disk.trd").size(), 1u);
}

// Moving an SCL host file into its own open panel would delete the archive it was just added to.
TEST(MoveIntoImage, TheImageFileItselfIsNeverMovedIntoItself) {
  AppHarness h;
  h.dir.Write("arch.scl", MakeSCL({CodeFile("ONE", 1)}));
  StartWithImage(h, "arch.scl", ReadFileBytes(h.dir / "arch.scl"));
  ASSERT_TRUE(h.Left().SelectByID(h.dir / "arch.scl"));
  h.Key(ui::FKey(6));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  // The image file is refused as one item, and the archive still holds only ONE.
  EXPECT_TRUE(h.Shows("arch.scl: cannot move an image into itself")) << h.Screen();
  auto files = ParseSCL(ReadFileBytes(h.dir / "arch.scl"));
  ASSERT_TRUE(files);
  EXPECT_EQ(files->size(), 1u);
}

}  // namespace
}  // namespace tolvane::testing
