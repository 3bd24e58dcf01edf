// Searching in the viewer (every text mode) and in the hex editor, and going to an offset.
#include <gtest/gtest.h>

#include "app/colors.hpp"
#include "viewer_support.hpp"

namespace tolvane::testing {
namespace {

// Types into the open one-field dialog and presses its first button.
void Answer(AppHarness& h, std::string_view text) {
  // Tab moves focus from the text field to the first button.
  h.Text(text);
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
}

// Matching ignores case: "BETA" finds "beta" at [6,10) after "alpha\n", and "Beta" at [17,21)
// after "beta\ngamma ".
TEST(ViewerSearch, SlashFindsAndNAndShiftF7StepThroughMatches) {
  AppHarness h;
  h.dir.Write("a.txt", std::string("alpha\nbeta\ngamma Beta\n"));
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/a.txt"));
  h.Key(ui::FKey(3));
  TextViewer* v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  h.Text("/");
  ASSERT_TRUE(RowHas(h, "Search for:", "")) << h.Screen();
  Answer(h, "BETA");
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_TRUE(v->TextArea()->HasFocus());
  // The selection is a half-open [start, end) pair of text offsets.
  EXPECT_EQ(v->TextArea()->GetSelection(), (std::pair<std::size_t, std::size_t>{6, 10}));
  h.Text("n");
  EXPECT_EQ(v->TextArea()->GetSelection(), (std::pair<std::size_t, std::size_t>{17, 21}));
  h.Text("n");  // wraps around to the first
  EXPECT_EQ(v->TextArea()->GetSelection().first, 6u);
  h.Key(ui::FKey(7), ui::Mod::Shift);  // previous: wraps back to the last
  EXPECT_EQ(v->TextArea()->GetSelection().first, 17u);
  // The highlight is the selection style on screen.
  const int row = h.RowOf("gamma Beta");
  ASSERT_GE(row, 0);
  EXPECT_EQ(h.term.StyleAt(h.ColumnOf(row, "Beta"), row).bg, palette::Accent);

  // F7 reopens the dialog holding the last search, "BETA", which the four Backspaces clear.
  h.Key(ui::FKey(7));
  h.Key(ui::Key::Backspace);
  h.Key(ui::Key::Backspace);
  h.Key(ui::Key::Backspace);
  h.Key(ui::Key::Backspace);
  Answer(h, "delta");
  EXPECT_TRUE(h.Shows("Search string not found: delta"));
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 2);
  // A failed search leaves the selection on the previous match.
  EXPECT_EQ(v->TextArea()->GetSelection().first, 17u);  // nothing moved
}

TEST(ViewerSearch, FindsInBasicAndDisassemblyText) {
  AppHarness h;
  h.dir.Write("code.bin", Bytes{0x21, 0x00, 0x40, 0x11, 0x01, 0x40, 0xED, 0xB0, 0xC9});
  h.dir.Write("prog.bin", PrintHiProgram());
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/code.bin"));
  h.Key(ui::FKey(3));
  TextViewer* v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  // SetMode bypasses the mode menu, so the screen must be redrawn before the search.
  v->SetMode(ViewMode::Disassembly);
  Redraw(h);
  h.Key(ui::FKey(7));
  Answer(h, "LDIR");
  // The match is selected in the listing's own lowercase, even though "LDIR" was typed.
  EXPECT_EQ(v->TextArea()->GetSelectedText(), "ldir");
  h.Key(ui::Key::Escape);

  ASSERT_TRUE(CursorTo(h, "/prog.bin"));
  h.Key(ui::FKey(3));
  v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  v->SetMode(ViewMode::Basic);
  Redraw(h);
  h.Text("/");
  Answer(h, "hi");
  EXPECT_EQ(v->TextArea()->GetSelectedText(), "hi");
}

TEST(HexEditorSearch, TextAndHexBytesAndGoto) {
  AppHarness h;
  // ED B0 is placed at 10 and at 40 so that forward and backward steps have two matches to move
  // between; "Hi" is placed at 50.
  Bytes data(64, 0);
  data[10] = 0xED;
  data[11] = 0xB0;
  data[40] = 0xED;
  data[41] = 0xB0;
  data[50] = 'H';
  data[51] = 'i';
  h.dir.Write("bin", data);
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/bin"));
  h.Key(ui::FKey(4));
  HexEditor* e = OpenEditor(h);
  ASSERT_NE(e, nullptr);
  h.Key(ui::FKey(7));
  ASSERT_TRUE(h.Shows("Text or hex bytes:"));
  // "ed b0" is read as two hex bytes, not as text.
  Answer(h, "ed b0");
  EXPECT_EQ(e->view->cursor, 10u);
  EXPECT_TRUE(e->view->HasFocus());
  h.Key(ui::FKey(7));  // the last search is offered again: Find finds the next
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(e->view->cursor, 40u);
  h.Key(ui::FKey(7), ui::Mod::Shift);
  EXPECT_EQ(e->view->cursor, 10u);
  h.Key(ui::FKey(7));
  // Five Backspaces clear the remembered "ed b0".
  for (int i = 0; i < 5; ++i) h.Key(ui::Key::Backspace);
  // Text matching ignores case, so "hI" finds "Hi".
  Answer(h, "hI");
  EXPECT_EQ(e->view->cursor, 50u);

  h.Key(ui::KeyEvent::Ctrl('g'));
  ASSERT_TRUE(h.Shows("Offset (hex or decimal):")) << h.Screen();
  // "#1f" is read as hex, giving 31; plain "12" is read as decimal.
  Answer(h, "#1f");
  EXPECT_EQ(e->view->cursor, 31u);
  h.Key(ui::FKey(5));
  Answer(h, "12");
  EXPECT_EQ(e->view->cursor, 12u);
  h.Key(ui::FKey(5));
  // 64 is one past the last offset of the 64-byte data, so it is rejected and the cursor stays at
  // 12.
  Answer(h, "64");
  EXPECT_TRUE(h.Shows("Invalid offset.")) << h.Screen();
  h.Key(ui::Key::Enter);
  EXPECT_EQ(e->view->cursor, 12u);
  // Searching and going to an offset never mark the data as changed.
  EXPECT_FALSE(e->IsDirty());
}

}  // namespace
}  // namespace tolvane::testing

namespace tolvane::testing {
namespace {

TEST(ViewerKeys, GAndShiftGJumpToTheEndsOfTheText) {
  AppHarness h;
  std::string text;
  // 200 lines, so that the two ends of the text are far apart.
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  h.dir.Write("a.txt", text);
  h.Start();
  ASSERT_TRUE(CursorTo(h, "/a.txt"));
  h.Key(ui::FKey(3));
  TextViewer* v = OpenViewer(h);
  ASSERT_NE(v, nullptr);
  h.Text("G");
  EXPECT_EQ(v->TextArea()->GetCursor(), v->TextArea()->TextEnd());
  EXPECT_TRUE(h.Shows("line 199"));
  h.Text("g");
  EXPECT_EQ(v->TextArea()->GetCursor(), 0u);
  EXPECT_TRUE(h.Shows("line 0"));
}

}  // namespace
}  // namespace tolvane::testing
