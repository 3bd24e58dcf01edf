// Dialog pages: names, stacking and focus, Escape, mouse blocking, the radio group, About.
#include <gtest/gtest.h>

#include "app/form_modal.hpp"
#include "app/radio_group.hpp"
#include "app_harness.hpp"
#include "ui/form.hpp"

namespace tolvane::testing {
namespace {

// Two form modals opened in turn get page names made of "modal_" and a number, with the upper one
// numbered one more than the lower, while "background" stays at index 0. Closing the upper dialog
// gives focus back to the lower form, and closing the last gives it back to the left panel's
// table.
TEST(Dialogs, PagesAreNumberedAndStackWithFocusReturningBelow) {
  AppHarness h;
  h.Start();
  auto f1 = std::make_shared<ui::Form>();
  f1->AddButton("First", [] {});
  auto close1 = h.app->ShowFormModal(FormModalConfig{"", "lower", f1, 0, 0, nullptr});
  auto f2 = std::make_shared<ui::Form>();
  f2->AddButton("Second", [] {});
  auto close2 = h.app->ShowFormModal(FormModalConfig{"", "upper", f2, 0, 0, nullptr});
  h.Pump();
  auto names = h.app->Pages->GetPageNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "background");
  // rfind(prefix, 0) == 0 checks that the name starts with "modal_", and substr(6) is then the
  // number after that six-character prefix.
  ASSERT_EQ(names[1].rfind("modal_", 0), 0u);
  ASSERT_EQ(names[2].rfind("modal_", 0), 0u);
  EXPECT_EQ(std::stoi(names[2].substr(6)), std::stoi(names[1].substr(6)) + 1);
  EXPECT_TRUE(f2->HasFocus());

  close2();
  h.Pump();
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_TRUE(f1->HasFocus());
  EXPECT_TRUE(h.Shows("lower"));
  EXPECT_FALSE(h.Shows("upper"));
  // The page count stays at two, so calling a closer a second time does not take the lower dialog
  // down with it.
  close2();  // closing twice is harmless
  EXPECT_EQ(h.PageCount(), 2);
  close1();
  h.Pump();
  EXPECT_EQ(h.PageCount(), 1);
  EXPECT_TRUE(h.Left().GetTable()->HasFocus());
}

// With an OnClose callback in the config, Escape only calls it and leaves the page open. The error
// modal, given no callback here, closes on Escape.
TEST(Dialogs, EscapeUsesOnCloseOrCloses) {
  AppHarness h;
  h.Start();
  int calls = 0;
  auto form = std::make_shared<ui::Form>();
  form->AddInputField("Name: ", "", 0);
  auto close = h.app->ShowFormModal(FormModalConfig{"T", "", form, 0, 0, [&] { ++calls; }});
  h.Pump();
  h.Key(ui::Key::Escape);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(h.PageCount(), 2);  // OnClose decides; it did not close
  close();
  h.Pump();

  h.app->ShowErrorModal("oops");
  h.Pump();
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.PageCount(), 1);
}

// Escape closes a confirm dialog without calling the Yes callback. Enter calls it once, because
// Yes has the focus. Clicking No closes the dialog and leaves the count at 1.
TEST(Dialogs, ConfirmYesIsFocusedAndEscapeIsNo) {
  AppHarness h;
  h.Start();
  int yes = 0;
  h.app->ShowConfirmModal("Sure?", [&] { ++yes; });
  h.Pump();
  h.Key(ui::Key::Escape);
  EXPECT_EQ(yes, 0);
  EXPECT_EQ(h.PageCount(), 1);

  h.app->ShowConfirmModal("Sure?", [&] { ++yes; });
  h.Pump();
  // "Yes" comes first and is drawn as the focused button.
  int y = h.RowOf("Yes");
  ASSERT_GE(y, 0);
  EXPECT_LT(h.ColumnOf(y, "Yes"), h.ColumnOf(y, "No"));
  EXPECT_EQ(h.term.StyleAt(h.ColumnOf(y, "Yes"), y).bg, Color::Rgb(0xD0D0D0));
  h.Key(ui::Key::Enter);
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(h.PageCount(), 1);

  h.app->ShowConfirmModal("Sure?", [&] { ++yes; });
  h.Pump();
  int ny = h.RowOf("No");
  h.Click(h.ColumnOf(ny, "No"), ny);
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(h.PageCount(), 1);
}

// While an error modal is open, a double-click over a right-panel row and a click over the menu
// bar are both swallowed. The active slot stays 0, the right panel's path is unchanged, and the
// File menu (which holds "Disassemble...") never opens.
TEST(Dialogs, ClickOutsideADialogDoesNothing) {
  AppHarness h;
  h.dir.MkDir("somedir");
  h.Start();
  h.app->ShowErrorModal("stay");
  h.Pump();
  int y = h.RowOf(" somedir");
  ASSERT_GE(y, 0);
  h.DoubleClick(70, y);  // over the right panel's row
  h.Click(3, 0);         // over the File button
  EXPECT_EQ(h.PageCount(), 2);
  EXPECT_EQ(h.app->currentSlotIdx, 0);
  EXPECT_EQ(h.Right().GetPath(), h.dir.Path());
  EXPECT_FALSE(h.Shows("Disassemble..."));
}

// Each label gets a trailing space ("Hobeta" becomes "Hobeta "), and the first option starts
// ticked. Toggling the ticked box again keeps it ticked, so one option is always selected.
// selectExclusive ticks by index and unticks the rest.
TEST(RadioGroup, ExactlyOneOptionIsTicked) {
  auto g = NewRadioGroup({"Hobeta", "Raw"});
  const auto& boxes = g->Checkboxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]->GetLabel(), "Hobeta ");
  EXPECT_TRUE(boxes[0]->IsChecked());
  EXPECT_EQ(g->GetSelectedIndex(), 0);

  boxes[1]->Toggle();  // as the user would
  EXPECT_EQ(g->GetSelectedIndex(), 1);
  EXPECT_TRUE(boxes[1]->IsChecked());
  EXPECT_FALSE(boxes[0]->IsChecked());

  boxes[1]->Toggle();  // unticking the ticked one puts it back
  EXPECT_TRUE(boxes[1]->IsChecked());
  EXPECT_EQ(g->GetSelectedIndex(), 1);

  g->selectExclusive(0);
  EXPECT_TRUE(boxes[0]->IsChecked());
  EXPECT_FALSE(boxes[1]->IsChecked());
}

TEST(RadioGroup, ShowsMarksInAForm) {
  AppHarness h;
  h.Start();
  auto g = NewRadioGroup({"One", "Two"});
  auto form = std::make_shared<ui::Form>();
  g->AddToForm(*form);
  form->AddButton("OK", [] {});
  h.app->ShowFormModal(FormModalConfig{"Pick", "", form, 0, 0, nullptr});
  h.Pump();
  // Takes twelve characters starting at the option's label on its row, enough to hold the "(*)" or
  // "( )" mark drawn for it.
  auto mark = [&](const char* option) {
    std::string row = h.term.RowText(h.RowOf(std::string(option) + " "));
    return row.substr(row.find(option), 12);
  };
  EXPECT_NE(mark("One").find("(*)"), std::string::npos) << h.Screen();
  EXPECT_NE(mark("Two").find("( )"), std::string::npos);
  h.Key(ui::Key::Down);  // to "Two"
  h.Key(ui::KeyEvent::Char(U' '));
  EXPECT_NE(mark("One").find("( )"), std::string::npos);
  EXPECT_NE(mark("Two").find("(*)"), std::string::npos);
  h.Key(ui::KeyEvent::Char(U' '));  // Space again leaves it ticked
  EXPECT_NE(mark("Two").find("(*)"), std::string::npos);
  EXPECT_EQ(g->GetSelectedIndex(), 1);
}

// "About" sits on row 0, the menu bar. Clicking it shows the name and version with the link drawn
// blue and underlined, and Enter on OK brings the page count back to one.
TEST(About, ShowsNameVersionAndCloses) {
  AppHarness h;
  h.Start();
  int y = h.RowOf(" About ");
  ASSERT_EQ(y, 0);
  h.Click(h.ColumnOf(0, "About"), 0);
  EXPECT_TRUE(h.Shows("Tolvane v0.7 beta"));
  int uy = h.RowOf("https://");
  ASSERT_GE(uy, 0);
  auto st = h.term.StyleAt(h.ColumnOf(uy, "https://"), uy);
  EXPECT_EQ(st.fg, colors::Blue);
  EXPECT_TRUE(st.Is(ui::Attr::Underline));
  h.Key(ui::Key::Enter);  // OK
  EXPECT_EQ(h.PageCount(), 1);
}

}  // namespace
}  // namespace tolvane::testing
