// List: menu items, highlight, keys, clicks and callbacks.
#include "ui/list.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"

namespace tolvane::ui {
namespace {

using testing::Harness;

// The third item has its own callback and the list has a selected func as well: Enter on it runs
// the item's callback first, then the list's, giving own and Disassembly. A click on row 0 moves
// the current item and fires the list's callback, and Escape calls the done func once.
TEST(List, MenuKeysClicksAndHighlight) {
  auto list = std::make_shared<List>();
  std::vector<std::string> picked;
  int done = 0;
  list->ShowSecondaryText(false).SetHighlightFullLine(true);
  list->SetSelectedStyle(Style(colors::Black, colors::White));
  list->AddItem("Text").AddItem("Basic").AddItem("Disassembly", "", 0, [&] { picked.push_back("own"); });
  list->SetSelectedFunc(
      [&](int, const std::string& main, const std::string&, char32_t) { picked.push_back(main); });
  list->SetDoneFunc([&] { ++done; });
  list->SetCurrentItem(1);
  Harness h(14, 3, list);
  h.app.SetFocus(list);
  EXPECT_EQ(h.Row(1), "Basic");
  EXPECT_EQ(h.term.StyleAt(13, 1).bg, colors::White) << "highlight over the whole line";
  h.Key(Key::Down);
  h.Key(Key::Enter);
  EXPECT_EQ(picked, (std::vector<std::string>{"own", "Disassembly"}));
  h.Click(2, 0);
  EXPECT_EQ(picked.back(), "Text");
  EXPECT_EQ(list->GetCurrentItem(), 0);
  h.Key(Key::Escape);
  EXPECT_EQ(done, 1);
}

// Ten one-row items in a three-row view: End shows items 7 to 9, and PgUp from item 9 moves one
// page of three rows to item 6.
TEST(List, ScrollsToKeepTheCurrentItemVisible) {
  auto list = std::make_shared<List>();
  list->ShowSecondaryText(false);
  for (int i = 0; i < 10; ++i) list->AddItem("item" + std::to_string(i));
  Harness h(8, 3, list);
  h.app.SetFocus(list);
  h.Key(Key::End);
  EXPECT_EQ(h.term.ScreenText(), "item7   \nitem8   \nitem9   ");
  h.Key(Key::PgUp);
  EXPECT_EQ(list->GetCurrentItem(), 6);
}

TEST(List, SecondaryTextTakesASecondRow) {
  auto list = std::make_shared<List>();
  list->AddItem("/", "root");
  Harness h(6, 2, list);
  EXPECT_EQ(h.term.ScreenText(), "/     \nroot  ");
}

}  // namespace
}  // namespace tolvane::ui
