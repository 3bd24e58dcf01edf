// Form dialog sizing: width from the texts, rows of the message, height and its cap; checked on screen too.
#include "app/form_sizing.hpp"

#include <fmt/format.h>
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
      {std::string(108, 'x'), 60, 2},  // two full rows
      {"a\n\nb", 40, 3},               // empty lines count
      {std::string(30, 'x'), 6, 1},    // tiny widths give one row per line
      {"x\n" + std::string(100, 'y'), 60, 3},
      // Rows break at spaces: five words of 30 take a row each, not 154 / 54 + 1.
      {std::string(30, 'a') + " " + std::string(30, 'b') + " " + std::string(30, 'c') + " " +
           std::string(30, 'd') + " " + std::string(30, 'e'),
       60, 5},
      {"cannot save " + std::string(255, 'n') + ": the folder /home/user/spectrum is not writable", 60, 7},
      {"[red]" + std::string(54, 'x') + "[-]", 60, 1},  // colour tags take no room
      {[] {
         std::string s;
         for (int i = 0; i < 54; ++i) s += "\xc3\xa9";
         return s;
       }(),
       60, 1},  // characters, not bytes
  };
  for (const auto& c : cases)
    EXPECT_EQ(formMessageRows(c.message, c.width), c.want) << c.message << " @" << c.width;
}

TEST(FormSizing, Height) {
  EXPECT_EQ(formModalHeight(0, 1, false, true), 7);   // error dialog: 1 + 2 + 4
  EXPECT_EQ(formModalHeight(1, 0, true, true), 9);    // Create Directory
  EXPECT_EQ(formModalHeight(12, 1, true, true), 20);  // would be 21
  EXPECT_EQ(formModalHeight(0, 0, false, false), 4);
  // A long message may fill the screen, less a row above and below.
  EXPECT_EQ(formModalHeight(0, 60, false, true, 40), 38);
  EXPECT_EQ(formModalHeight(0, 60, false, true, 0), 20);
  EXPECT_EQ(formModalHeight(0, 60, false, true, 15), 20);
  EXPECT_EQ(formModalHeight(30, 0, true, true, 40), 20) << "only a message goes past 20 rows";
  EXPECT_EQ(formMessageShownRows(38, 0, 60, false, true), 32);
  EXPECT_EQ(formMessageShownRows(9, 0, 3, false, true), 3);
  EXPECT_EQ(formMessageShownRows(5, 0, 3, false, true), 1) << "at least one row";
}

// The text inside the dialog box whose first message row holds `firstWords`.
std::string BoxText(AppHarness& h, const std::string& firstWords) {
  const int top = h.RowOf(firstWords) - 2;
  if (top < 0) return "";
  const int left = h.ColumnOf(top, "┌");
  const int right = h.ColumnOf(top, "┐");
  std::string text;
  for (int y = top + 1; y < h.term.Height() && h.term.CellAt(left, y).ch != U'└'; ++y) {
    for (int x = left + 1; x < right; ++x) {
      const char32_t ch = h.term.CellAt(x, y).ch;
      if (ch != U' ' && ch < 0x80) text += static_cast<char>(ch);
    }
  }
  return text;
}

std::string WithoutSpaces(std::string s) {
  std::erase(s, ' ');
  std::erase(s, '\n');
  return s;
}

// The reason a save failed, naming a file of the longest legal name, is shown whole.
TEST(FormSizing, AnErrorNamingALongFileIsShownWhole) {
  AppHarness h;
  h.Start();
  const std::string msg = "cannot save " + std::string(255, 'n') + ": the folder /home/user/spectrum is not writable";
  h.app->ShowErrorModal(msg);
  h.Pump();
  const std::string inBox = BoxText(h, "cannot save");
  EXPECT_NE(inBox.find(WithoutSpaces(msg)), std::string::npos) << h.Screen();
  EXPECT_NE(inBox.find("OK"), std::string::npos) << h.Screen();
}

// A message longer than the screen: the box takes the screen's height, keeps its
// button, and PgDn brings the rest into view.
TEST(FormSizing, AMessageLongerThanTheScreenScrolls) {
  AppHarness h;
  h.Start();
  std::string msg = "errors:";
  for (int i = 1; i <= 60; ++i) msg += fmt::format("\nline {:02}", i);
  h.app->ShowErrorModal(msg);
  h.Pump();
  ASSERT_TRUE(h.Shows("line 01")) << h.Screen();
  EXPECT_FALSE(h.Shows("line 60"));
  EXPECT_TRUE(h.Shows("OK")) << h.Screen();
  EXPECT_GE(h.RowOf("line 30"), 0) << "the box is taller than 20 rows\n" << h.Screen();
  h.Key(ui::Key::PgDn);
  h.Key(ui::Key::PgDn);
  EXPECT_TRUE(h.Shows("line 60")) << h.Screen();
  EXPECT_TRUE(h.Shows("OK"));
  h.Key(ui::Key::PgUp);
  h.Key(ui::Key::PgUp);
  h.Key(ui::Key::PgUp);
  EXPECT_TRUE(h.Shows("line 01")) << h.Screen();
  EXPECT_EQ(h.PageCount(), 2) << "the keys scroll; the dialog stays";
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
