// TZX tape files in the viewer and on their way to a host folder: a Program
// header and its data block list as BASIC, Bytes disassemble from their start
// (or show as a screen), copies are named after their header.
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "transfer_test_helpers.hpp"
#include "viewer_support.hpp"
#include "viewers/viewers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::TapeData;
using fixtures::TapeHeader;
using fixtures::TzxFile;
using fixtures::TzxStandardData;

// Program "demo" (autostart 10), Bytes "code" at #8000, then a pause block.
Bytes DemoTape() {
  // The program's length goes into the header twice, as the block length and as the last field, so
  // the data block holds the program with no variables after it.
  const Bytes prog = PrintHiProgram();
  const auto n = static_cast<std::uint16_t>(prog.size());
  // At #8000: ld a,#01, then jr with offset #FC. The jr sits at #8002, so it lands at #8004 - 4 =
  // #8000, which the disassembly shows as label_8000.
  const Bytes code = {0x3E, 0x01, 0x18, 0xFC};
  return TzxFile(1, 20,
                 {TzxStandardData(1000, TapeData(0x00, TapeHeader(0, "demo", n, 10, n))),
                  TzxStandardData(1000, TapeData(0xFF, prog)),
                  TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "code", 4, 0x8000, 32768))),
                  TzxStandardData(1000, TapeData(0xFF, code)), fixtures::TzxBlock(0x20, Bytes{0xE8, 0x03})});
}

// Fetches the item behind the active panel's row at this index. For DemoTape, 0 and 1 are the
// Program header and data, 2 and 3 the Bytes header and data, and 4 the pause. EXPECT is used here
// because ASSERT works only in functions returning void.
ItemPtr Block(AppHarness& h, int index) {
  auto rows = h.Active().GetSource()->GetDisplayRows();
  EXPECT_TRUE(rows && static_cast<std::size_t>(index) < rows->size());
  auto item = h.Active().GetSource()->GetItem((*rows)[static_cast<std::size_t>(index)].ID);
  EXPECT_TRUE(item);
  return *item;
}

// Shows the item in a text viewer and redraws; returns the open viewer, or nullptr if none is
// open.
TextViewer* View(AppHarness& h, const ItemPtr& item) {
  ShowTextViewer(*h.app, item);
  Redraw(h);
  return OpenViewer(h);
}

// The header's view reaches its data block, so both rows list the same one-line program.
TEST(TZXListing, ProgramHeaderAndItsDataBlockListAsBasic) {
  AppHarness h;
  h.dir.Write("demo.tzx", DemoTape());
  h.Start();
  Enter(h, 0, h.dir / "demo.tzx");
  ASSERT_EQ(h.Active().GetType(), "tzx");
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    TextViewer* v = View(h, Block(h, index));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Mode(), ViewMode::Basic);
    EXPECT_EQ(v->TextArea()->GetText(), "10 PRINT \"hi\"\n");
    h.Key(ui::Key::Escape);
  }
  // A Bytes header and a pause open as text.
  for (int index : {2, 4}) {
    TextViewer* v = View(h, Block(h, index));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Mode(), ViewMode::Text) << index;
    h.Key(ui::Key::Escape);
  }
}

// Both the header and its data disassemble from #8000, the address the header carries, not from
// zero.
TEST(TZXListing, BytesHeaderAndItsDataBlockDisassembleFromTheStart) {
  AppHarness h;
  h.dir.Write("demo.tzx", DemoTape());
  h.Start();
  Enter(h, 0, h.dir / "demo.tzx");
  for (int index : {2, 3}) {
    TextViewer* v = View(h, Block(h, index));
    ASSERT_NE(v, nullptr);
    v->SetMode(ViewMode::Disassembly);
    EXPECT_EQ(v->TextArea()->GetText(), "    org #8000\nlabel_8000\n    ld a,#01\n    jr label_8000\n") << index;
    h.Key(ui::Key::Escape);
  }
}

// 6912 bytes loaded at 16384 fill the Spectrum screen, so both the header and its data open in
// Screen mode.
TEST(TZXListing, AScreenSavedAsBytesOpensAsAScreen) {
  AppHarness h;
  const Bytes screen(6912, 0x38);
  h.dir.Write("pic.tzx", TzxFile(1, 20,
                                 {TzxStandardData(1000, TapeData(0x00, TapeHeader(3, "pic", 6912, 16384, 32768))),
                                  TzxStandardData(1000, TapeData(0xFF, screen))}));
  h.Start();
  Enter(h, 0, h.dir / "pic.tzx");
  for (int index : {0, 1}) {
    TextViewer* v = View(h, Block(h, index));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Mode(), ViewMode::Screen) << index;
    h.Key(ui::Key::Escape);
  }
}

TEST(TZXListing, CopiesToTheHostAreNamedAfterTheirHeader) {
  AppHarness h;
  h.dir.Write("demo.tzx", DemoTape());
  const std::string out = h.dir.MkDir("out");
  h.Start();
  Enter(h, 1, out);
  Enter(h, 0, h.dir / "demo.tzx");
  // Only the two headers are marked, yet each copy holds its data block's bytes and takes its name
  // and type from the header.
  Mark(h, {Block(h, 0)->ID(), Block(h, 2)->ID()});
  h.Key(ui::FKey(5));
  Yes(h);
  ASSERT_TRUE(WaitBatch(h));
  EXPECT_EQ(fixtures::ReadFileBytes(out + "/demo.Program"), PrintHiProgram());
  EXPECT_EQ(fixtures::ReadFileBytes(out + "/code.Bytes"), (Bytes{0x3E, 0x01, 0x18, 0xFC}));
}

}  // namespace
}  // namespace tolvane::testing
