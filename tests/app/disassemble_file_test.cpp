// "Disassemble..." on the real App: proposals, the form, address checks, limits, overwriting and saving.
#include "viewers/disassemble_file.hpp"

#include <gtest/gtest.h>
#include <filesystem>
#include <unistd.h>

#include "fixtures/trdos_fixtures.hpp"
#include "helpers/disasm.hpp"
#include "viewer_support.hpp"
#include "viewers/disasm_panel_item.hpp"

namespace tolvane::testing {
namespace {

using fixtures::FileSpec;

// Listings are compared as text, so the whole file's bytes are turned into one string.
std::string FileText(const std::string& path) {
  Bytes b = fixtures::ReadFileBytes(path);
  return std::string(b.begin(), b.end());
}

// Clears the focused field and types the text; empty text only clears.
void Retype(AppHarness& h, const std::string& text) {
  // Ctrl+U empties the focused field first, so the typed text replaces the proposal instead of
  // joining it.
  h.Key(ui::KeyEvent::Ctrl('u'));
  if (!text.empty()) h.Text(text);
}

// Fills both fields; Enter moves on from the first and, in the last, presses "Disassemble".
void Submit(AppHarness& h, const std::string& address, const std::string& name) {
  Retype(h, address);
  h.Key(ui::Key::Enter);
  Retype(h, name);
  h.Key(ui::Key::Enter);
}

// Writes disk.trd holding a four-byte CODE file GAME and a BASIC file prog, whose program length
// is passed as both of its numeric fields. It then opens the image in the left panel, which leaves
// the right panel on the host folder.
void EnterImage(AppHarness& h) {
  Bytes prog = PrintHiProgram();
  const auto n = static_cast<std::uint16_t>(prog.size());
  h.dir.Write("disk.trd", fixtures::MakeTRD({FileSpec("GAME", 'C', 32768, 4, Bytes{0x3E, 0x01, 0x18, 0xFC}),
                                             FileSpec("prog", 'B', n, n, prog)}));
  h.Start();
  ASSERT_TRUE(CursorTo(h, "disk.trd"));
  h.Key(ui::Key::Enter);
  ASSERT_EQ(h.Left().GetType(), "trd");
}

// GAME's start 32768 is proposed as "#8000", and its name plus ".asm" becomes the output name. The
// first Enter moves from the address field to the name field, and the second submits.
TEST(DisassembleFile, TRDOSCodeFileFromTheFileMenuProposesItsStartAndName) {
  AppHarness h;
  EnterImage(h);
  ASSERT_TRUE(CursorTo(h, "GAME"));
  h.Click(2, 0);  // " File "
  ASSERT_TRUE(h.Shows("Disassemble..."));
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(h.Shows("Disassemble File"));
  EXPECT_TRUE(RowHas(h, "Start Address:", "#8000")) << h.Screen();
  EXPECT_TRUE(RowHas(h, "Output File Name:", "GAME.asm"));
  EXPECT_TRUE(h.Shows("Disassemble"));
  EXPECT_TRUE(h.Shows("Cancel"));
  h.Key(ui::Key::Enter);
  h.Key(ui::Key::Enter);  // in the last field: submits
  EXPECT_EQ(h.PageCount(), 1);
  // The right panel shows the folder holding the image: the listing lands there.
  const std::string path = h.dir / "GAME.asm";
  const std::string text = FileText(path);
  // Four bytes of code: the rest of the sector is no part of the file.
  EXPECT_EQ(text, "    org #8000\nlabel_8000\n    ld a,#01\n    jr label_8000\n");
  // The listing is written into the folder shown by the right panel, and that panel lists it
  // afterwards.
  EXPECT_TRUE(h.Right().SelectByID(path));
}

// A BASIC file proposes "#0000" whatever its header holds.
TEST(DisassembleFile, BasicFileProposesAddressZero) {
  AppHarness h;
  EnterImage(h);
  ASSERT_TRUE(CursorTo(h, "prog"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  EXPECT_TRUE(RowHas(h, "Start Address:", "#0000"));
  EXPECT_TRUE(RowHas(h, "Output File Name:", "prog.asm"));
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.PageCount(), 1);
}

// An address of only spaces and an empty name both fall back to the proposals, "#8000" and
// "GAME.asm".
TEST(DisassembleFile, EmptyFieldsTakeTheProposals) {
  AppHarness h;
  EnterImage(h);
  ASSERT_TRUE(CursorTo(h, "GAME"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  Submit(h, "  ", "");
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_TRUE(FileText(h.dir / "GAME.asm").starts_with("    org #8000\n"));
}

// Bare hex with no prefix or suffix ("C000") is refused, as are 65536, which does not fit in 16
// bits, and "#x1". Surrounding spaces are trimmed. Accepted input is printed as four lowercase hex
// digits after "#", so 49152 becomes "#c000". The single byte 0xC9 in code.bin is expected to list
// as "ret".
TEST(DisassembleFile, AddressFormats) {
  struct Case {
    const char* typed;
    const char* org;  // nullptr: refused
  };
  const Case cases[] = {{"C000", nullptr},  {"#C000", "#c000"}, {"0xc000", "#c000"}, {"c000h", "#c000"},
                        {"49152", "#c000"}, {"65536", nullptr}, {"#x1", nullptr},    {" 0x10 ", "#0010"}};
  AppHarness h;
  h.dir.Write("code.bin", Bytes{0xC9});
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/code.bin"));
  // Each case writes to its own file name, so a refused case can be shown to leave no file behind.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(CursorTo(h, "/code.bin"));  // the refresh after a save moves the cursor
    ActionDisassembleFile(*h.app);
    Redraw(h);
    ASSERT_TRUE(RowHas(h, "Start Address:", "#0000")) << h.Screen();
    const std::string name = "out" + std::to_string(n++) + ".asm";
    Submit(h, c.typed, name);
    // A refused address shows the format help, and OK returns to the still-open form (two pages)
    // with nothing written. Escape then closes the form before the next case.
    if (c.org == nullptr) {
      EXPECT_TRUE(h.Shows("Invalid start address."));
      EXPECT_TRUE(h.Shows("Accepted formats: #c000, 0xC000, c000h, 49152"));
      h.Key(ui::Key::Enter);        // OK
      EXPECT_EQ(h.PageCount(), 2);  // the form stays
      EXPECT_TRUE(h.Shows("Disassemble File"));
      EXPECT_FALSE(fixtures::PathExists(h.dir / name));
      h.Key(ui::Key::Escape);
    } else {
      EXPECT_EQ(FileText(h.dir / name), fmt::format("    org {}\n    ret\n", c.org));
    }
    ASSERT_EQ(h.PageCount(), 1);
  }
}

// Empty fields take the proposal code.asm, which already exists. Right moves the focus to "No",
// which keeps the old text and returns to the form with the focus in its last field. Enter there
// submits again, and "Yes" overwrites the file.
TEST(DisassembleFile, ExistingFileIsOverwrittenOnlyAfterYes) {
  AppHarness h;
  const std::string path = h.dir.Write("code.asm", std::string("old"));
  h.dir.Write("code.bin", Bytes{0x00});
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/code.bin"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  ASSERT_TRUE(RowHas(h, "Output File Name:", "code.asm"));
  Submit(h, "", "");
  // The question wraps in the dialog.
  EXPECT_TRUE(h.Shows("File code.asm already exists")) << h.Screen();
  EXPECT_TRUE(h.Shows("Overwrite?"));
  h.Key(ui::Key::Right);
  h.Key(ui::Key::Enter);  // No
  EXPECT_EQ(FileText(path), "old");
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_TRUE(h.Shows("Disassemble File"));
  // Disassemble again (the focus is back in the form, in its last field).
  h.Key(ui::Key::Enter);
  ASSERT_TRUE(h.Shows("already exists in destination"));
  h.Key(ui::Key::Enter);  // Yes
  EXPECT_EQ(FileText(path), "    org #0000\n    nop\n");
  EXPECT_EQ(h.PageCount(), 1);
}

// The size check runs before the form opens: 65537 bytes is refused and exactly 65536 is accepted.
// The Hobeta file's 0xFF00-byte body would fit, but padding the whole file to 65537 bytes gets it
// refused, so the host file's full size is what counts.
TEST(DisassembleFile, SizeLimitIsCheckedBeforeTheForm) {
  AppHarness h;
  h.dir.Write("exact.bin", Bytes(65536, 0));
  h.dir.Write("over.bin", Bytes(65537, 0));
  // A Hobeta file whose body fits but whose whole size does not.
  Bytes hob = fixtures::MakeHobeta(FileSpec("big", 'C', 0x8000, 0xFF00, Bytes(0xFF00, 0)));
  hob.resize(65537, 0);
  h.dir.Write("big.hob", hob);
  h.Start();

  ASSERT_TRUE(CursorTo(h, "/over.bin"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  EXPECT_TRUE(h.Shows("File size exceeds 64KB maximum limit."));
  EXPECT_FALSE(h.Shows("Disassemble File"));
  h.Key(ui::Key::Enter);

  ASSERT_TRUE(CursorTo(h, "/big.hob"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  EXPECT_TRUE(h.Shows("File size exceeds 64KB maximum limit."));
  h.Key(ui::Key::Enter);
  ASSERT_EQ(h.PageCount(), 1);

  ASSERT_TRUE(CursorTo(h, "/exact.bin"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  ASSERT_TRUE(RowHas(h, "Output File Name:", "exact.asm"));
  Submit(h, "", "");
  EXPECT_EQ(h.PageCount(), 1);
  const std::string text = FileText(h.dir / "exact.asm");
  EXPECT_TRUE(text.starts_with("    org #0000\n    nop\n"));
  // Each of the 65536 zero bytes gives one "nop" line, and the org line adds one more, for 65537
  // newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 65537);
}

// The Hobeta header is skipped: only the two body bytes are listed, as nop and ret, under the
// typed org.
TEST(DisassembleFile, HobetaHostFileIsDisassembledWithoutItsHeader) {
  AppHarness h;
  h.dir.Write("code.hob", fixtures::MakeHobeta(FileSpec("code", 'C', 0x6000, 2, Bytes{0x00, 0xC9})));
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/code.hob"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  ASSERT_TRUE(RowHas(h, "Output File Name:", "code.asm"));
  Submit(h, "#6000", "");
  EXPECT_EQ(FileText(h.dir / "code.asm"), "    org #6000\n    nop\n    ret\n");
}

// The two Tabs put the right panel on "out" and leave the left one active, so the listing targets
// out/code.asm. A directory already stands at that path, so the save fails, and the form stays
// open after the error's OK.
TEST(DisassembleFile, ReadAndSaveFailuresKeepTheForm) {
  AppHarness h;
  h.dir.Write("code.bin", Bytes{0xC9});
  const std::string out = h.dir.MkDir("out");
  // A folder stands where the listing would go, so the save fails.
  // (Removing the other panel's folder instead would race with the folder watcher.)
  h.dir.MkDir("out/code.asm");
  h.dir.Write("out/code.asm/keep", Bytes{1});
  h.Start();
  h.Key(ui::Key::Tab);
  ASSERT_TRUE(CursorTo(h, "/out"));
  h.Key(ui::Key::Enter);
  ASSERT_EQ(h.Right().GetPath(), out);
  h.Key(ui::Key::Tab);
  ASSERT_EQ(h.app->currentSlotIdx, 0);

  ASSERT_TRUE(CursorTo(h, "/code.bin"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  Submit(h, "", "");
  EXPECT_TRUE(h.Shows("Failed to save disassembly:"));
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_TRUE(h.Shows("Disassemble File"));
  EXPECT_TRUE(std::filesystem::is_directory(h.dir / "out/code.asm"));

  // Deleting the source while the form is open shows that the file is read at submit time. The
  // read error also leaves the form open.
  ASSERT_EQ(::unlink((h.dir / "code.bin").c_str()), 0);
  h.Key(ui::Key::Enter);  // Disassemble again: the item is gone now
  EXPECT_TRUE(h.Shows("Failed to read file:"));
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 2);
}

// After the save, the listing is in the host folder, and F3 opens it in the text viewer in Text
// mode, starting with its org line.
TEST(DisassembleFile, SavedListingOpensAsPlainText) {
  AppHarness h;
  h.dir.Write("code.bin", Bytes{0x3E, 0x01});
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/code.bin"));
  ActionDisassembleFile(*h.app);
  Redraw(h);
  Submit(h, "#8000", "");
  h.Pump();
  ASSERT_TRUE(CursorTo(h, "/code.asm"));
  h.Key(ui::FKey(3));
  TextViewer* v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mode(), ViewMode::Text);
  EXPECT_EQ(InsideBorder(h, 1).substr(0, 13), "    org #8000");
}

// zx builds ZX metadata with the given name, extension and type, and a start of 0xC350. Names drop
// spaces and NUL bytes ("G A\0ME" gives "GAME"), and an all-blank name gives "output.asm". A '/',
// control or high byte becomes '_', while dots stay. Extension 'C' and tape type 3 propose the
// start, 'B' and tape type 0 propose "#0000". A host file uses its base name and proposes "#0000".
TEST(DisassembleFile, ProposedNamesAndItsItem) {
  auto zx = [](std::array<std::uint8_t, 10> name, std::uint8_t ext, std::uint8_t type = 0) {
    ItemMetadata md;
    md.ZX = std::make_shared<ZXMetadata>();
    md.ZX->FileName = name;
    md.ZX->FileExt = ext;
    md.ZX->FileType = type;
    md.ZX->Start = 0xC350;
    return md;
  };
  EXPECT_EQ(ProposedDisasmName(zx({'G', ' ', 'A', 0, 'M', 'E', ' ', ' ', ' ', ' '}, 'C')), "GAME.asm");
  EXPECT_EQ(ProposedDisasmName(zx({' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}, 'C')), "output.asm");
  EXPECT_EQ(ProposedDisasmName(zx({'.', '.', '/', 'x', 0x1B, 0x80, 'y', ' ', ' ', ' '}, 'C')), ".._x__y.asm");
  EXPECT_EQ(ProposedDisasmAddress(zx({}, 'C')), "#c350");
  EXPECT_EQ(ProposedDisasmAddress(zx({}, 'B')), "#0000");
  EXPECT_EQ(ProposedDisasmAddress(zx({}, 0, 0)), "#0000");  // a tape Program
  EXPECT_EQ(ProposedDisasmAddress(zx({}, 0, 3)), "#c350");  // tape Bytes
  ItemMetadata host;
  host.FS = FSMetadata{10, false, "loader", ".bin"};
  EXPECT_EQ(ProposedDisasmName(host), "loader.asm");
  EXPECT_EQ(ProposedDisasmAddress(host), "#0000");
  EXPECT_EQ(ProposedDisasmName(ItemMetadata{}), "output.asm");

  // The item's display string and ID are its path. Size is its byte count, and the extension is
  // taken from the last path component only, so "dir.v2/list.asm" gives ".asm" and no ZX metadata.
  // A name without a dot has an empty extension. Reads return the bytes, and Write fails with a
  // read-only error.
  disasmPanelItem item("dir.v2/list.asm", Bytes{'a', 'b'});
  EXPECT_EQ(item.String(), "dir.v2/list.asm");
  EXPECT_EQ(item.ID(), "dir.v2/list.asm");
  const ItemMetadata md = item.GetMetadata();
  ASSERT_TRUE(md.FS.has_value());
  EXPECT_EQ(md.FS->Size, 2);
  EXPECT_EQ(md.FS->Ext, ".asm");
  EXPECT_EQ(md.FS->BaseName, "dir.v2/list");
  EXPECT_FALSE(md.ZX);
  EXPECT_EQ(disasmPanelItem("noext", {}).GetMetadata().FS->Ext, "");
  EXPECT_EQ(ReadItemBytes(item, 64 << 20).value(), (Bytes{'a', 'b'}));
  auto st = item.Write(Bytes{1});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "disassembled item is read-only");
}

}  // namespace
}  // namespace tolvane::testing
