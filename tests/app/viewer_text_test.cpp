// The text viewer on the real App: opening, modes, encodings, footer, keys, limits, selection and copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "fixtures/trdos_fixtures.hpp"
#include "viewer_support.hpp"
#include "viewers/viewers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::FileSpec;
using fixtures::MakeHobeta;
using fixtures::MakeTRD;

// Opens the host file `name` of the harness's folder in the viewer.
TextViewer* OpenOnFile(AppHarness& h, const std::string& name) {
  // Returns null when no row matches `name`, or when F3 leaves something other than a TextViewer
  // on top.
  if (!CursorTo(h, "/" + name)) return nullptr;
  h.Key(ui::FKey(3));
  return OpenViewer(h);
}

// The texts of the footer's buttons, left to right.
std::vector<std::string> FooterButtons(TextViewer& v) {
  std::vector<std::string> out;
  // The status text view sits among the footer items and is skipped, so only button labels are
  // collected.
  for (int i = 0; i < v.Footer()->GetItemCount(); ++i) {
    if (auto* tv = dynamic_cast<ui::TextView*>(v.Footer()->GetItem(i).get()); tv && tv != v.status.get()) {
      out.push_back(tv->GetText());
    }
  }
  return out;
}

TEST(TextViewer, AsciiFileOpensAsUtf8TextWithTheFullFooter) {
  AppHarness h;
  h.dir.Write("a.txt", std::string("hello world\n"));
  h.Start();
  TextViewer* v = OpenOnFile(h, "a.txt");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  EXPECT_EQ(v->EncodingIndex(), 0);
  EXPECT_TRUE(h.Shows(" Viewer: a.txt "));
  EXPECT_TRUE(h.Shows("Encoding: UTF-8 | Size: 12 bytes"));
  EXPECT_EQ(v->StatusText(), "Encoding: UTF-8 | Size: 12 bytes ");
  EXPECT_EQ(InsideBorder(h, 1).substr(0, 11), "hello world");
  EXPECT_EQ(FooterButtons(*v), (std::vector<std::string>{"F2 View Mode", "F3 Encoding", "F10 Quit"}));
  // Three buttons of proportion 1 and the status of proportion 4 share the row.
  const int button = v->Footer()->GetItem(0)->GetRect().width;
  const int statusWidth = v->status->GetRect().width;
  EXPECT_GE(statusWidth, 4 * button);
  EXPECT_LE(statusWidth, 4 * button + 7);
  EXPECT_TRUE(v->TextArea()->HasFocus());
}

// `index` is the position in the encoding list; the cases below use 0 UTF-8, 1 CP866, 2
// Windows-1251 and 3 KOI8-R.
struct EncodingCase {
  const char* label;
  Bytes data;
  int index;
  const char* name;
  const char* shown;  // the start of the decoded text
};

class EncodingGuess : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingGuess, PicksTheCodePageAndDecodes) {
  const auto& c = GetParam();
  AppHarness h;
  h.dir.Write("t.txt", c.data);
  h.Start();
  TextViewer* v = OpenOnFile(h, "t.txt");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->EncodingIndex(), c.index);
  EXPECT_EQ(v->StatusText(), fmt::format("Encoding: {} | Size: {} bytes ", c.name, c.data.size()));
  // An empty `shown` is a prefix of any text, so that case checks only the chosen encoding and the
  // status.
  EXPECT_TRUE(v->TextArea()->GetText().starts_with(c.shown)) << v->TextArea()->GetText();
}

// Inclusive at both ends: Range(0x80, 0x9F) yields 32 bytes.
Bytes Range(int from, int to) {
  Bytes b;
  for (int i = from; i <= to; ++i) b.push_back(static_cast<std::uint8_t>(i));
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Viewer, EncodingGuess,
    ::testing::Values(EncodingCase{"Ascii", {'a', 'b', 'c'}, 0, "UTF-8", "abc"},
                      EncodingCase{"Utf8", {0xD0, 0xB0, 0xD0, 0xB1}, 0, "UTF-8", "аб"},
                      EncodingCase{"CP866WinsTheTie", {0xE0, 0xE1, 0xE2}, 1, "CP866 (DOS)", "рст"},
                      EncodingCase{
                          "Windows1251", {0xE0, 0xE1, 0xE2, 0xB8, 0xFF, 0xFE}, 2, "Windows-1251", "абвёяю"},
                      EncodingCase{"Koi8R", {0xC1, 0xC2, 0xC3, 0xC4}, 3, "KOI8-R (Unix)", "абцд"},
                      EncodingCase{"NoScoreStaysUtf8", Range(0x80, 0x9F), 0, "UTF-8", ""}),
    [](const auto& p) { return std::string(p.param.label); });

TEST(TextViewer, CloseKeysLeaveTheViewerAndFocusThePanel) {
  // Each key gets a fresh harness, and SCOPED_TRACE names the key in any failure.
  for (const ui::KeyEvent key : {ui::KeyEvent::Of(ui::Key::Escape), ui::KeyEvent::Of(ui::FKey(10)),
                                 ui::KeyEvent::Char(U'q'), ui::KeyEvent::Char(U'Q')}) {
    SCOPED_TRACE(key.Name());
    AppHarness h;
    h.dir.Write("a.txt", std::string("text"));
    h.Start();
    ASSERT_NE(OpenOnFile(h, "a.txt"), nullptr);
    ASSERT_EQ(h.PageCount(), 2);
    h.Key(key);
    EXPECT_EQ(h.PageCount(), 1);
    EXPECT_TRUE(h.Active().GetTable()->HasFocus());
    // Closing the viewer must not stop the application.
    EXPECT_FALSE(h.app->Application->Stopped());
  }
}

TEST(TextViewer, OtherKeysCannotChangeTheText) {
  AppHarness h;
  h.dir.Write("a.txt", std::string("abc"));
  h.Start();
  TextViewer* v = OpenOnFile(h, "a.txt");
  ASSERT_NE(v, nullptr);
  // The viewer is read-only: typing and editing keys leave the text as it was.
  h.Text("xyz");
  h.Key(ui::Key::Enter);
  h.Key(ui::Key::Backspace);
  h.Key(ui::Key::Delete);
  EXPECT_EQ(v->TextArea()->GetText(), "abc");
  EXPECT_EQ(h.PageCount(), 2);
}

TEST(TextViewer, EncodingMenuChangesTheDecodingAndTextModeKeepsIt) {
  AppHarness h;
  h.dir.Write("ru.txt", Bytes{0xE0, 0xE1, 0xE2});
  h.Start();
  TextViewer* v = OpenOnFile(h, "ru.txt");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->EncodingIndex(), 1);

  // "e" opens the Encodings menu as a third page; Escape closes it without a change.
  h.Text("e");
  ASSERT_TRUE(h.Shows(" Encodings "));
  EXPECT_EQ(h.PageCount(), 3);
  h.Key(ui::Key::Escape);  // no change
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_EQ(v->EncodingIndex(), 1);
  EXPECT_TRUE(v->TextArea()->HasFocus());

  h.Key(ui::FKey(3));
  ASSERT_TRUE(h.Shows(" Encodings "));
  // Down moves from the current CP866 (index 1) to Windows-1251 (index 2), where E0 E1 E2 decode
  // as "абв".
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_EQ(v->EncodingIndex(), 2);
  EXPECT_EQ(v->TextArea()->GetText(), "абв");
  EXPECT_EQ(v->StatusText(), "Encoding: Windows-1251 | Size: 3 bytes ");
  EXPECT_TRUE(v->TextArea()->HasFocus());

  // Disassembly and back: the chosen encoding stays.
  h.Text("m");
  // The menu lists Text, Basic, Disassembly, so two Downs from Text reach Disassembly.
  ASSERT_TRUE(h.Shows(" View Mode "));
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(v->Mode(), ViewMode::Disassembly);
  // Outside Text mode the status shows the format, and the Encoding button leaves the footer.
  EXPECT_EQ(v->StatusText(), "Format: Disassembly ");
  EXPECT_EQ(FooterButtons(*v), (std::vector<std::string>{"F2 View Mode", "F10 Quit"}));
  h.Key(ui::FKey(2));
  h.Key(ui::Key::Home);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  EXPECT_EQ(v->EncodingIndex(), 2);
  EXPECT_EQ(v->TextArea()->GetText(), "абв");
}

TEST(TextViewer, ModeMenuPreselectsTheCurrentModeAndAClickOutsideClosesIt) {
  AppHarness h;
  h.dir.Write("a.txt", std::string("abc"));
  h.Start();
  TextViewer* v = OpenOnFile(h, "a.txt");
  ASSERT_NE(v, nullptr);
  h.Key(ui::FKey(2));
  const int row = h.RowOf(" View Mode ");
  ASSERT_GE(row, 0);
  // Text sits on the row just below the title and Disassembly two rows further down, with Basic
  // between them.
  EXPECT_NE(h.term.RowText(row + 1).find("Text"), std::string::npos);
  EXPECT_NE(h.term.RowText(row + 3).find("Disassembly"), std::string::npos);
  // The menu lies over the viewer: its text, title and footer stay in view.
  EXPECT_EQ(InsideBorder(h, 1).substr(0, 3), "abc");
  EXPECT_TRUE(h.Shows(" Viewer: a.txt "));
  EXPECT_TRUE(h.Shows("Encoding: UTF-8"));
  h.Key(ui::Key::Escape);
  h.Key(ui::FKey(3));
  ASSERT_GE(h.RowOf(" Encodings "), 0);
  EXPECT_EQ(InsideBorder(h, 1).substr(0, 3), "abc");
  h.Key(ui::Key::Escape);
  h.Key(ui::FKey(2));
  // A click outside the menu closes it without changing the mode and returns focus to the text.
  h.Click(2, 2);
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  EXPECT_TRUE(v->TextArea()->HasFocus());
}

// A TRD image in the folder with a BASIC program and a code file.
void WriteImage(AppHarness& h) {
  Bytes prog = PrintHiProgram();
  // The BASIC file's start and length both equal the program size; GAME at 32768 (#8000) holds 3E
  // 01 C9, which disassembles to ld a,#01 and ret.
  h.dir.Write("disk.trd", MakeTRD({FileSpec("prog", 'B', static_cast<std::uint16_t>(prog.size()),
                                            static_cast<std::uint16_t>(prog.size()), prog),
                                   FileSpec("GAME", 'C', 32768, 3, Bytes{0x3E, 0x01, 0xC9})}));
}

TEST(TextViewer, TRDOSBasicFileOpensAsBasicWithTheShortFooter) {
  AppHarness h;
  WriteImage(h);
  h.Start();
  ASSERT_TRUE(CursorTo(h, "disk.trd"));
  h.Key(ui::Key::Enter);
  // Entering the image turns the active panel into a "trd" panel.
  ASSERT_EQ(h.Active().GetType(), "trd");
  ASSERT_TRUE(CursorTo(h, "prog"));
  h.Key(ui::FKey(3));
  TextViewer* v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Basic);
  EXPECT_EQ(v->TextArea()->GetText(), "10 PRINT \"hi\"\n");
  EXPECT_EQ(v->StatusText(), "Format: ZX Basic ");
  EXPECT_EQ(FooterButtons(*v), (std::vector<std::string>{"F2 View Mode", "F10 Quit"}));
  const int button = v->Footer()->GetItem(0)->GetRect().width;
  EXPECT_GE(v->status->GetRect().width, 4 * button);
  // With two buttons the tolerance for leftover columns is 6.
  EXPECT_LE(v->status->GetRect().width, 4 * button + 6);
  // F3 and e do nothing outside Text mode.
  h.Key(ui::FKey(3));
  h.Text("e");
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_FALSE(h.Shows(" Encodings "));
}

// Forcing Basic onto a code file puts kBasicErrorText into the text area, and no extra page opens.
TEST(TextViewer, CodeFileSwitchedToBasicShowsTheErrorTextNotADialog) {
  AppHarness h;
  WriteImage(h);
  h.Start();
  ASSERT_TRUE(CursorTo(h, "disk.trd"));
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(CursorTo(h, "GAME"));
  h.Key(ui::FKey(3));
  TextViewer* v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  h.Text("m");
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(v->Mode(), ViewMode::Basic);
  EXPECT_EQ(v->TextArea()->GetText(), kBasicErrorText);
  EXPECT_TRUE(h.Shows(kBasicErrorText));
  EXPECT_EQ(h.PageCount(), 2);
  // Its disassembly starts at the file's start address.
  h.Text("m");
  // A three-byte file has no Screen mode, so End picks Disassembly, which starts at the header's
  // address 32768.
  h.Key(ui::Key::End);
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(v->TextArea()->GetText().starts_with("    org #8000\n    ld a,#01\n    ret\n"))
      << v->TextArea()->GetText();
}

// Hobeta files are recognised by their header under both the .hob and the .$b names; BASIC entries
// open in Basic mode, and code opens as text with its disassembly starting at the header's
// address.
TEST(TextViewer, HobetaHostFilesOpenByTheirHeader) {
  AppHarness h;
  Bytes prog = PrintHiProgram();
  const auto n = static_cast<std::uint16_t>(prog.size());
  h.dir.Write("game.hob", MakeHobeta(FileSpec("game", 'B', n, n, prog)));
  h.dir.Write("named.$b", MakeHobeta(FileSpec("named", 'B', n, n, prog)));
  h.dir.Write("code.hob", MakeHobeta(FileSpec("code", 'C', 0x6000, 2, Bytes{0x00, 0xC9})));
  h.Start();
  for (const char* name : {"game.hob", "named.$b"}) {
    SCOPED_TRACE(name);
    TextViewer* v = OpenOnFile(h, name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Mode(), ViewMode::Basic);
    EXPECT_EQ(v->TextArea()->GetText(), "10 PRINT \"hi\"\n");
    h.Key(ui::Key::Escape);
  }
  TextViewer* v = OpenOnFile(h, "code.hob");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  v->SetMode(ViewMode::Disassembly);
  EXPECT_EQ(v->TextArea()->GetText(), "    org #6000\n    nop\n    ret\n");
}

// 4194304 bytes (4 MiB) opens; one byte more is refused with a message page, which is why the page
// count is 2.
TEST(TextViewer, SizeLimitIsInclusive) {
  AppHarness h;
  h.dir.Write("exact.bin", Bytes(4194304, 'a'));
  h.dir.Write("over.bin", Bytes(4194305, 'a'));
  h.Start();
  TextViewer* v = OpenOnFile(h, "exact.bin");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->StatusText(), "Encoding: UTF-8 | Size: 4194304 bytes ");
  h.Key(ui::Key::Escape);
  EXPECT_EQ(OpenOnFile(h, "over.bin"), nullptr);
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_TRUE(h.Shows("File too large to view."));
  EXPECT_TRUE(h.Shows("Maximum allowed size: 4194304 bytes"));
}

// TestItem's default metadata has no size, so the limit is also checked against the bytes actually
// read.
TEST(TextViewer, AnItemLargerThanItsMetadataSaysIsRefusedToo) {
  AppHarness h;
  h.Start();
  auto item = std::make_shared<TestItem>("big", Bytes(4194305, 'x'));  // no size in its metadata
  ShowTextViewer(*h.app, item);
  Redraw(h);
  EXPECT_EQ(OpenViewer(h), nullptr);
  EXPECT_TRUE(h.Shows("File too large to view."));
}

TEST(TextViewer, DirectoriesOpenNothingAndReadErrorsAreShown) {
  AppHarness h;
  // F3 on a directory opens nothing and the page count stays 1.
  h.dir.MkDir("sub");
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/sub"));
  h.Key(ui::FKey(3));
  EXPECT_EQ(h.PageCount(), 1);

  auto item = std::make_shared<TestItem>("x", Bytes{1, 2});
  // Makes GetReader fail, and the viewer shows the reason in its message.
  item->openError = "no such entry";
  ShowTextViewer(*h.app, item);
  Redraw(h);
  EXPECT_TRUE(h.Shows("Failed to open item: no such entry"));
  EXPECT_EQ(OpenViewer(h), nullptr);
}

// A folder holding fake clipboard commands that store their standard input
// (and their arguments) in files, put first on PATH for the test's duration.
class FakeClipboard {
 public:
  // Each tool is a shell script that writes its arguments to <tool>.args and its standard input to
  // <tool>.out; it calls /bin/cat by full path because PATH will hold only this folder.
  explicit FakeClipboard(std::initializer_list<const char*> tools) {
    old_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (const char* t : tools) {
      const std::string path = dir_ / t;
      std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << (dir_ / t) << ".args'\n/bin/cat > '"
                          << (dir_ / t) << ".out'\n";
      ::chmod(path.c_str(), 0755);
    }
    // Only this folder: real clipboard tools elsewhere on PATH must not be found.
    ::setenv("PATH", dir_.Path().c_str(), 1);
  }
  // Puts back the PATH value saved by the constructor.
  ~FakeClipboard() { ::setenv("PATH", old_.c_str(), 1); }
  std::string Output(const std::string& tool) const {
    Bytes b = fixtures::ReadFileBytes(dir_ / (tool + ".out"));
    return std::string(b.begin(), b.end());
  }
  // The .out file exists only if the tool was run.
  bool Ran(const std::string& tool) const { return fixtures::PathExists(dir_ / (tool + ".out")); }
  std::string Args(const std::string& tool) const {
    Bytes b = fixtures::ReadFileBytes(dir_ / (tool + ".args"));
    return std::string(b.begin(), b.end());
  }

 private:
  fixtures::TempDir dir_;
  std::string old_;
};

TEST(TextViewer, ShiftArrowsSelectAndCtrlCCopies) {
  FakeClipboard clip({"xclip"});
  AppHarness h;
  h.dir.Write("a.txt", std::string("hello world\nsecond line\n"));
  h.Start();
  TextViewer* v = OpenOnFile(h, "a.txt");
  ASSERT_NE(v, nullptr);

  // With xclip as the only tool, Ctrl+C without a selection must not run it.
  h.Key(ui::KeyEvent::Ctrl('c'));  // nothing selected: nothing happens
  EXPECT_FALSE(clip.Ran("xclip"));
  EXPECT_FALSE(h.app->Application->Stopped());
  EXPECT_EQ(h.PageCount(), 2);

  for (int i = 0; i < 5; ++i) h.Key(ui::Key::Right, ui::Mod::Shift);
  EXPECT_EQ(v->TextArea()->GetSelectedText(), "hello");
  // The selection is drawn black on the accent colour.
  EXPECT_EQ(h.term.StyleAt(1, 1).bg, Color::Rgb(0xFFAF00));
  EXPECT_EQ(h.term.StyleAt(1, 1).fg, Color::Rgb(0x000000));
  h.Key(ui::KeyEvent::Ctrl('c'));
  EXPECT_EQ(clip.Output("xclip"), "hello");
  // echo ends the saved arguments with a newline.
  EXPECT_EQ(clip.Args("xclip"), "-selection clipboard\n");
  EXPECT_FALSE(h.app->Application->Stopped());

  h.Key(ui::Key::Down, ui::Mod::Shift);
  EXPECT_EQ(v->TextArea()->GetSelectedText(), "hello world\nsecon");
  // Ctrl+Insert copies just as Ctrl+C does.
  h.Key(ui::Key::Insert, ui::Mod::Ctrl);
  EXPECT_EQ(clip.Output("xclip"), "hello world\nsecon");
}

TEST(TextViewer, MouseDragSelects) {
  // With both wl-copy and xsel present, only wl-copy is used.
  FakeClipboard clip({"wl-copy", "xsel"});
  AppHarness h;
  h.dir.Write("a.txt", std::string("hello world\nsecond line\n"));
  h.Start();
  TextViewer* v = OpenOnFile(h, "a.txt");
  ASSERT_NE(v, nullptr);
  // The text starts inside the border at column 1, row 1.
  h.term.InjectMouse(7, 1, ui::MouseAction::LeftDown, ui::MouseButton::Left);
  h.term.InjectMouse(9, 2, ui::MouseAction::Move, ui::MouseButton::Left);
  h.term.InjectMouse(9, 2, ui::MouseAction::LeftUp);
  h.Pump();
  EXPECT_EQ(v->TextArea()->GetSelectedText(), "world\nsecond l");
  h.Key(ui::KeyEvent::Ctrl('c'));
  EXPECT_EQ(clip.Output("wl-copy"), "world\nsecond l");
  EXPECT_FALSE(clip.Ran("xsel"));
}

TEST(TextViewer, CopyWithoutAnyClipboardToolDoesNothing) {
  // No tool at all: copying fails quietly, with no error page, and the app keeps running.
  FakeClipboard clip({});
  AppHarness h;
  h.dir.Write("a.txt", std::string("hello"));
  h.Start();
  TextViewer* v = OpenOnFile(h, "a.txt");
  ASSERT_NE(v, nullptr);
  h.Key(ui::Key::End, ui::Mod::Shift);
  ASSERT_EQ(v->TextArea()->GetSelectedText(), "hello");
  h.Key(ui::KeyEvent::Ctrl('c'));
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_FALSE(h.app->Application->Stopped());
}

TEST(TextViewer, ControlCodesOfAListingNeverReachTheScreenAsThemselves) {
  AppHarness h;
  // 10 PRINT "<ESC>[2J" and an INK control code: the listing carries ESC as a character.
  Bytes prog = BasicLine(10, {0xF5, '"', 0x1B, '[', '2', 'J', 0x10, 0x02, '"'});
  const auto n = static_cast<std::uint16_t>(prog.size());
  h.dir.Write("ctl.hob", MakeHobeta(FileSpec("ctl", 'B', n, n, prog)));
  h.Start();
  TextViewer* v = OpenOnFile(h, "ctl.hob");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->Mode(), ViewMode::Basic);
  ASSERT_NE(v->TextArea()->GetText().find('\x1b'), std::string::npos);
  // The text area keeps ESC, but screen row 1 shows U+FFFD in its place and the INK code spelled
  // out as {INK 2}.
  const std::string row = h.term.RowText(1);
  EXPECT_EQ(row.find('\x1b'), std::string::npos);
  EXPECT_NE(row.find("\"\uFFFD[2J{INK 2}\""), std::string::npos) << row;
}

}  // namespace
}  // namespace tolvane::testing
