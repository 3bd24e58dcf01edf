// Form, InputField, Checkbox, Button: focus cycling, editing limits, toggling, colours.
#include "ui/form.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace tolvane::ui {
namespace {

using testing::Harness;

// Focus indices are 0 name, 1 ext, 2 check box, 3 OK, 4 Cancel; ok and cancel count button
// presses.
struct FormFixture : ::testing::Test {
  std::shared_ptr<Form> form = std::make_shared<Form>();
  std::shared_ptr<InputField> name;
  std::shared_ptr<InputField> ext;
  std::shared_ptr<Checkbox> box;
  int ok = 0;
  int cancel = 0;
  std::unique_ptr<Harness> h;

  void SetUp() override {
    // With no padding, the four items take rows 0 to 3 one after another.
    form->SetItemPadding(0);
    form->SetLabelColor(Color::Rgb(0xFFAF00));
    form->SetFieldTextColor(colors::White);
    form->SetFieldBackgroundColor(colors::Black);
    form->SetBackgroundColor(Color::Rgb(0x303030));
    form->SetButtonsAlign(Align::Center);
    // The two numbers are the field width and the maximum text length: "Name" gets a 10-cell field
    // holding at most 8 characters, "Ext" a 3-cell field holding 1.
    name = form->AddInputField("Name", "old", 10, 8);
    ext = form->AddInputField("Ext", "", 3, 1);
    box = form->AddCheckbox("Overwrite", false);
    form->AddButton("OK", [this] { ++ok; });
    form->AddButton("Cancel", [this] { ++cancel; });
    h = std::make_unique<Harness>(24, 5, form);
    h->app.SetFocus(form);
  }
};

TEST_F(FormFixture, LaysOutLabelsFieldsAndButtons) {
  h->app.Draw();
  // Labels are padded to the widest one, "Overwrite" (9), plus a space, so every field starts at
  // column 10.
  EXPECT_EQ(h->Row(0), "Name      old");
  EXPECT_EQ(h->Row(1), "Ext");
  EXPECT_EQ(h->Row(2), "Overwrite");
  // The button row is centred in the 24 columns: OK at 5 to 6 and Cancel at 12 to 17.
  EXPECT_EQ(h->Row(3), "     OK     Cancel");
  EXPECT_EQ(h->term.StyleAt(0, 0).fg, Color::Rgb(0xFFAF00));
  EXPECT_EQ(h->term.StyleAt(10, 0), Style(colors::White, colors::Black));
  // Column 20 lies past the field's cells 10 to 19, so it shows the form's own background.
  EXPECT_EQ(h->term.StyleAt(20, 0).bg, Color::Rgb(0x303030)) << "past the 10-cell field";
  // Column 13 is 10 plus the 3 characters of "old".
  EXPECT_EQ(h->term.Cursor(), (Point{13, 0})) << "cursor at the end of the focused field";
}

TEST_F(FormFixture, TabAndBacktabCycleThroughItemsAndButtons) {
  std::vector<int> order;
  for (int i = 0; i < 6; ++i) {
    order.push_back(form->GetFocusedIndex());
    h->Key(Key::Tab);
  }
  // Tab visits all five items and wraps to 0; after six presses the focus sits on 1, so the first
  // Backtab goes to 0.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 0}));
  h->Key(Key::Backtab);
  EXPECT_EQ(form->GetFocusedIndex(), 0);
  h->Key(Key::Backtab);
  EXPECT_EQ(form->GetFocusedIndex(), 4) << "wraps backwards to the last button";
  EXPECT_TRUE(form->GetButton(1)->HasFocus());
  // Left moves from Cancel to OK within the button row.
  h->Key(Key::Left);
  EXPECT_TRUE(form->GetButton(0)->HasFocus());
  h->Key(Key::Enter);
  EXPECT_EQ(ok, 1);
}

TEST_F(FormFixture, EnterInAFieldMovesOnAndInTheLastFieldPressesTheFirstButton) {
  h->Key(Key::Enter);
  EXPECT_TRUE(ext->HasFocus());
  EXPECT_EQ(ok, 0);
  // Enter in "Ext", the last input field, presses OK even though the check box comes after it.
  h->Key(Key::Enter);
  EXPECT_EQ(ok, 1) << "the last input field submits, though a check box follows it";
  EXPECT_EQ(cancel, 0);
  EXPECT_TRUE(ext->HasFocus()) << "a button that leaves the form open leaves the focus where it was";
}

TEST(Form, EnterInTheLastFieldOfAFormWithoutButtonsMovesOn) {
  auto form = std::make_shared<Form>();
  auto only = form->AddInputField("A", "", 5);
  auto box = form->AddCheckbox("B", false);
  // With no button to press, Enter in the last field only moves the focus on.
  Harness h(20, 3, form);
  h.app.SetFocus(form);
  h.Key(Key::Enter);
  EXPECT_TRUE(box->HasFocus());
}

TEST_F(FormFixture, FieldsRespectMaxLengthAndRejectControls) {
  // Typing appends after "old" and stops at the limit of 8, so only "abcde" fits.
  h->Type("abcdefgh");
  EXPECT_EQ(name->GetText(), "oldabcde") << "max length 8";
  // Backspace drops the final 'e', then Home and Delete drop the 'o', leaving "ldabcd".
  h->Key(Key::Backspace);
  h->Key(Key::Home);
  h->Key(Key::Delete);
  EXPECT_EQ(name->GetText(), "ldabcd");
  // Neither a typed ESC nor Ctrl+T inserts anything.
  h->Press(KeyEvent::Char(U'\x1b'));
  h->Press(KeyEvent::Ctrl('t'));
  EXPECT_EQ(name->GetText(), "ldabcd");
  // SetText drops the ESC byte only, so the rest of the escape stays as plain text.
  name->SetText("a\x1b[31mb");
  EXPECT_EQ(name->GetText(), "a[31mb") << "program-set text is cleaned too";
  h->Key(Key::Tab);
  // The one-character limit of "Ext" counts characters, not bytes: the two-byte Ж fits and "xy" is
  // refused.
  h->Type("Жxy");
  EXPECT_EQ(ext->GetText(), "Ж");
}

TEST_F(FormFixture, PasteIsTextForTheFocusedFieldNeverKeys) {
  name->SetText("");
  int changes = 0;
  name->SetChangedFunc([&](const std::string&) { ++changes; });
  // Tab, Enter and Escape inside the paste must not move the focus or press a button.
  h->term.InjectBytes("\x1b[200~a\tb\x1b\rc\r\n\x1b[201~");
  h->app.RunPending();
  EXPECT_EQ(name->GetText(), "a b c") << "ESC dropped, tab and line break as spaces, the final break dropped";
  EXPECT_TRUE(name->HasFocus());
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(changes, 1);
  // "a b c" already uses 5 of the 8 characters, so only "012" of the ten digits fits.
  h->term.InjectBytes("\x1b[200~0123456789\x1b[201~");
  h->app.RunPending();
  EXPECT_EQ(name->GetText(), "a b c012") << "max length 8";
}

TEST_F(FormFixture, AcceptanceAndChangedCallbacks) {
  std::string last;
  name->SetText("");
  // The acceptance function sees the current text and the character to add; returning false keeps
  // the character out, so 'a' is refused.
  name->SetAcceptanceFunc([](const std::string&, char32_t c) { return c >= U'0' && c <= U'9'; });
  name->SetChangedFunc([&](const std::string& t) { last = t; });
  h->Type("1a2");
  EXPECT_EQ(name->GetText(), "12");
  EXPECT_EQ(last, "12");
}

TEST_F(FormFixture, CheckboxTogglesBySpaceAndClick) {
  std::vector<bool> changes;
  box->SetChangedFunc([&](bool on) { changes.push_back(on); });
  // Two Tabs move the focus from the name field to the check box at index 2.
  h->Key(Key::Tab);
  h->Key(Key::Tab);
  h->Type(" ");
  EXPECT_TRUE(box->IsChecked());
  h->app.Draw();
  // The checked mark is drawn at column 10, where the fields start.
  EXPECT_EQ(h->Row(2), "Overwrite X");
  // A click on the mark at column 10 toggles it back and fires the callback again.
  h->Click(10, 2);
  EXPECT_FALSE(box->IsChecked());
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  box->SetChecked(true);
  EXPECT_EQ(changes.size(), 2u) << "SetChecked is silent";
}

TEST_F(FormFixture, ClickOnButtonPressesIt) {
  // Column 12 is the first cell of "Cancel" in the centred button row.
  h->Click(12, 3);
  EXPECT_EQ(cancel, 1);
  EXPECT_TRUE(form->GetButton(1)->HasFocus());
}

TEST_F(FormFixture, EscapeCallsCancel) {
  int cancelled = 0;
  form->SetCancelFunc([&] { ++cancelled; });
  h->Key(Key::Escape);
  EXPECT_EQ(cancelled, 1);
}

TEST(Checkbox, RadioLookWithCustomStrings) {
  auto form = std::make_shared<Form>();
  // "Hobeta " is the wider label (7 cells), so both marks start at column 8.
  auto a = form->AddCheckbox("Hobeta ", true);
  auto b = form->AddCheckbox("Raw ", false);
  for (auto& c : {a, b}) c->SetCheckedString("(*)").SetUncheckedString("( )");
  Harness h(20, 3, form);
  form->SetItemPadding(0);
  h.app.Draw();
  EXPECT_EQ(h.Row(0), "Hobeta  (*)");
  EXPECT_EQ(h.Row(1), "Raw     ( )");
}

}  // namespace
}  // namespace tolvane::ui
