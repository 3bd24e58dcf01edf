// Form dialog sizing: width from the texts, rows of the message, height and its cap; checked on screen too.
#include "app/form_sizing.hpp"

#include <gtest/gtest.h>

#include "app/form_modal.hpp"
#include "app_harness.hpp"
#include "ui/form.hpp"

namespace tolvane::testing {
namespace {

TEST(FormSizing, Width) {
  struct Case {
    std::string title, message;
    int want;
  } cases[] = {
      {"", "", 40},                                      // lower bound
      {"", std::string(20, 'x'), 40},                    // 28 is raised to 40
      {"", std::string(40, 'x'), 48},                    // longest + 8
      {std::string(45, 't'), "short", 53},               // the title counts too
      {"", "short\n" + std::string(50, 'x'), 58},        // the longest line, not the whole text
      {"", std::string(100, 'x'), 60},                   // upper bound
      {"", "[red]" + std::string(40, 'x') + "[-]", 56},  // tags count as bytes
      {"", "\xc3\xa9\xc3\xa9", 40},                      // bytes, not characters
  };
  for (const auto& c : cases)
    EXPECT_EQ(formModalWidth(c.title, c.message), c.want) << c.title << "|" << c.message;
}

TEST(FormSizing, MessageRows) {
  struct Case {
    std::string message;
    int width, want;
  } cases[] = {
      {"", 60, 0},
      {std::string(20, 'x'), 40, 1},
      {std::string(54, 'x'), 60, 1},  // exactly width - 6
      {std::string(55, 'x'), 60, 2},
      {std::string(100, 'x'), 60, 2},  // 100 / 54 + 1
      {std::string(108, 'x'), 60, 3},  // 108 / 54 + 1, though two rows would hold it
      {"a\n\nb", 40, 3},               // empty lines count
      {std::string(30, 'x'), 6, 1},    // tiny widths give one row per line
      {"x\n" + std::string(100, 'y'), 60, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formMessageRows(c.message, c.width), c.want) << c.message << " @" << c.width;
}

TEST(FormSizing, Height) {
  EXPECT_EQ(formModalHeight(0, 1, false, true), 7);   // error dialog: 1 + 2 + 4
  EXPECT_EQ(formModalHeight(1, 0, true, true), 9);    // Create Directory
  EXPECT_EQ(formModalHeight(12, 1, true, true), 20);  // would be 21
  EXPECT_EQ(formModalHeight(0, 0, false, false), 4);
}

TEST(FormSizing, ErrorDialogOnScreenIs40By7) {
  AppHarness h;
  h.Start();
  const std::string msg(20, 'e');
  h.app->ShowErrorModal(msg);
  h.Pump();
  int msgRow = h.RowOf(msg);
  ASSERT_GE(msgRow, 0) << h.Screen();
  // The frame: one blank row above the message, then the border.
  int top = msgRow - 2;
  int left = h.ColumnOf(top, "┌");
  ASSERT_GE(left, 0) << h.Screen();
  std::string topRow = h.term.RowText(top);
  int right = h.ColumnOf(top, "┐");
  EXPECT_EQ(right - left + 1, 40);
  int bottom = -1;
  for (int y = top + 1; y < h.term.Height(); ++y) {
    if (h.term.CellAt(left, y).ch == U'└') {
      bottom = y;
      break;
    }
  }
  EXPECT_EQ(bottom - top + 1, 7);
  EXPECT_TRUE(h.Shows("OK"));
}

TEST(FormSizing, GivenSizesAreUsedUnbounded) {
  auto form = std::make_shared<ui::Form>();
  for (int i = 0; i < 30; ++i) form->AddInputField("f", "", 0);
  FormModal m = NewFormModal(FormModalConfig{"T", "", form, 70, 25, nullptr});
  EXPECT_EQ(m.Width(), 70);
  EXPECT_EQ(m.Height(), 25);
  FormModal computed = NewFormModal(FormModalConfig{"T", "", form, 0, 0, nullptr});
  EXPECT_EQ(computed.Height(), 20);
}

}  // namespace
}  // namespace tolvane::testing
