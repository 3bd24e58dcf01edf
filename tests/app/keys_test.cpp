// The global key table: Tab, F-keys with modifiers, the F16 alias rule, the F-key bar, F7.
#include <gtest/gtest.h>

#include "app/commands.hpp"
#include "app_harness.hpp"
#include "fixtures/tempdir.hpp"

namespace tolvane::testing {
namespace {

const char* commandLabel(const ui::KeyEvent& ev, ui::FunctionKeyStyle style) {
  const GlobalCommand* c = findGlobalCommand(normalizeFunctionKey(ev, style));
  if (c == nullptr) return "none";
  return c->label ? c->label : "unlabelled";
}

TEST(KeyTable, FunctionKeysAndModifiers) {
  using ui::FKey;
  using ui::Mod;
  using S = ui::FunctionKeyStyle;
  struct Case {
    ui::KeyEvent ev;
    S style;
    std::string want;
  } cases[] = {
      {ui::KeyEvent::Of(FKey(1)), S::Modifiers, "F1 Help"},
      {ui::KeyEvent::Of(FKey(1), Mod::Ctrl), S::Modifiers, "none"},  // F1 only without modifiers
      {ui::KeyEvent::Of(FKey(1), Mod::Alt), S::Modifiers, "unlabelled"},
      {ui::KeyEvent::Of(FKey(2)), S::Modifiers, "none"},
      {ui::KeyEvent::Of(FKey(2), Mod::Alt), S::Modifiers, "unlabelled"},
      {ui::KeyEvent::Of(FKey(4), Mod::Shift), S::Modifiers, "F4 Edit"},  // Shift+F4 still edits
      {ui::KeyEvent::Of(FKey(5), Mod::Ctrl), S::Modifiers, "F5 Copy"},
      {ui::KeyEvent::Of(FKey(10), Mod::Alt), S::Modifiers, "F10 Quit"},
      {ui::KeyEvent::Of(FKey(9)), S::Modifiers, "none"},
      {ui::KeyEvent::Of(FKey(16)), S::Modifiers, "none"},  // F16 is not Shift+F6 on xterm
      {ui::KeyEvent::Of(FKey(16)), S::Continued, "F6 Move/Rename"},
      {ui::KeyEvent::Of(FKey(14)), S::Continued, "F4 Edit"},  // Shift+F4 on rxvt
      {ui::KeyEvent::Ctrl('c'), S::Modifiers, "none"},
      {ui::KeyEvent::Of(ui::Key::Tab), S::Modifiers, "unlabelled"},
  };
  for (const auto& c : cases) EXPECT_EQ(commandLabel(c.ev, c.style), c.want) << c.ev.Name();

  // The alias carries Shift, which is what makes F6 rename.
  auto f16 = normalizeFunctionKey(ui::KeyEvent::Of(FKey(16)), S::Continued);
  EXPECT_EQ(f16.key, FKey(6));
  EXPECT_TRUE(f16.HasMod(Mod::Shift));
}

TEST(KeyTable, BarShowsTheLabelledCommandsInOrder) {
  AppHarness h;
  h.Start();
  std::string bar = h.term.RowText(39);
  std::size_t pos = 0;
  for (const char* l :
       {"F1 Help", "F3 View", "F4 Edit", "F5 Copy", "F6 Move/Rename", "F7 MkDir", "F8 Delete", "F10 Quit"}) {
    auto at = bar.find(l, pos);
    ASSERT_NE(at, std::string::npos) << l << " in " << bar;
    pos = at;
  }
}

TEST(Keys, TabTwiceReturnsWithTheCursorUnchanged) {
  AppHarness h;
  h.dir.MkDir("x");
  h.dir.MkDir("y");
  h.Start();
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Tab);
  EXPECT_EQ(h.app->currentSlotIdx, 1);
  EXPECT_TRUE(h.Right().GetTable()->HasFocus());
  h.Key(ui::Key::Down);
  h.Key(ui::Key::Tab);
  EXPECT_EQ(h.app->currentSlotIdx, 0);
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "y");
  EXPECT_EQ(h.Right().GetCurrentRowID(), h.dir / "x");
}

TEST(Keys, F3OnParentRowDoesNothing) {
  AppHarness h;
  h.Start();
  h.Key(ui::FKey(3));
  h.Key(ui::FKey(4));
  EXPECT_EQ(h.PageCount(), 1);
}

TEST(Keys, FKeyBarClickDoesWhatTheKeyDoes) {
  AppHarness h;
  h.Start();
  h.Click(h.ColumnOf(39, "F7 MkDir") + 2, 39);
  EXPECT_TRUE(h.Shows("Create Directory"));
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.PageCount(), 1);
  h.Click(h.ColumnOf(39, "F1 Help") + 2, 39);
  EXPECT_TRUE(h.app->Pages->HasPage("help"));
}

TEST(MkDir, CreatesTrimsAndRefusesEmpty) {
  AppHarness h;
  h.Start();
  h.Key(ui::FKey(7));
  ASSERT_TRUE(h.Shows("Create Directory"));
  ASSERT_TRUE(h.Shows("Directory name: "));
  // Only spaces: refused, the form stays under the error.
  h.Text("   ");
  h.Key(ui::Key::Tab);  // to "Create"
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(h.Shows("Directory name cannot be empty"));
  EXPECT_EQ(h.PageCount(), 3);
  h.Key(ui::Key::Enter);  // OK on the error
  EXPECT_EQ(h.PageCount(), 2);

  h.Key(ui::Key::Backtab);  // back to the field
  h.Text(" new one ");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_TRUE(fixtures::PathExists(h.dir / "new one"));
  EXPECT_TRUE(h.Shows(" new one"));
  // Both panels list it, the cursor is back on the first row.
  EXPECT_EQ(h.Right().GetCurrentRowID(), "");
  std::string row = h.term.RowText(h.RowOf(" new one"));
  EXPECT_NE(row.substr(row.find("││")).find(" new one"), std::string::npos) << row;
}

TEST(MkDir, EnterInTheNameFieldCreates) {
  AppHarness h;
  h.Start();
  h.Key(ui::FKey(7));
  h.Text("made");
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1) << h.Screen();
  EXPECT_TRUE(fixtures::PathExists(h.dir / "made"));
}

TEST(MkDir, ReportsTheHostError) {
  AppHarness h;
  h.dir.MkDir("exists");
  h.Start();
  h.Key(ui::FKey(7));
  h.Text("exists");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  // The message wraps inside the dialog; check its parts.
  EXPECT_TRUE(h.Shows("Failed to create directory: mkdir")) << h.Screen();
  EXPECT_TRUE(h.Shows((h.dir / "exists") + ": file exists")) << h.Screen();
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 2);  // the form is still open

  // A missing parent is not created.
  h.Key(ui::Key::Backtab);
  h.Key(ui::KeyEvent::Ctrl('u'));
  h.Text("no/such");
  h.Key(ui::Key::Tab);
  h.Key(ui::Key::Enter);
  EXPECT_TRUE(h.Shows("no/such: no such file")) << h.Screen();
}

TEST(FileMenu, OpensAtTheButtonAndEscapeReturnsFocus) {
  AppHarness h;
  h.Start();
  h.Key(ui::Key::Tab);
  h.Click(2, 0);
  ASSERT_TRUE(h.Shows("Disassemble..."));
  EXPECT_EQ(h.term.CellAt(1, 1).ch, U'┌');  // top-left corner at column 1, row 1
  EXPECT_TRUE(h.term.RowText(1).find(" File ") != std::string::npos);
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_TRUE(h.Right().GetTable()->HasFocus());

  // A click outside closes it too.
  h.Click(2, 0);
  ASSERT_EQ(h.PageCount(), 2);
  h.Click(80, 20);
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_EQ(h.app->currentSlotIdx, 1);

  // Choosing the entry closes the menu (the action itself is not available yet).
  h.Click(2, 0);
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.PageCount(), 1);
}

}  // namespace
}  // namespace tolvane::testing
