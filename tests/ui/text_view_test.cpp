// TextView: tags, word wrap, alignment, scrolling.
#include "ui/text_view.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"
#include "ui/tags.hpp"

namespace tolvane::ui {
namespace {

using testing::Harness;

// The foreground and background are distinct so that untagged cells can be told from tagged ones.
// Tags are only interpreted after SetDynamicColors(true).
std::shared_ptr<TextView> View(const std::string& text) {
  auto v = std::make_shared<TextView>();
  v->SetBackgroundColor(Color::Rgb(0x303030));
  v->SetTextColor(Color::Rgb(0xD0D0D0));
  v->SetText(text);
  return v;
}

TEST(TextView, ColourTagsWhenEnabled) {
  auto v = View("Delete [red]x[-]?");
  v->SetDynamicColors(true);
  Harness h(20, 1, v);
  EXPECT_EQ(h.Row(0), "Delete x?");
  // "Delete " fills columns 0-6, so x sits in column 7. The red tag changes only the foreground
  // and keeps the view's background.
  EXPECT_EQ(h.term.StyleAt(7, 0), Style(colors::Red, Color::Rgb(0x303030)));
  EXPECT_EQ(h.term.StyleAt(8, 0), Style(Color::Rgb(0xD0D0D0), Color::Rgb(0x303030)));
  v->SetDynamicColors(false);
  h.app.Draw();
  EXPECT_EQ(h.Row(0), "Delete [red]x[-]?");
}

TEST(TextView, EscapedFileNameShowsAsItself) {
  auto v = View("Delete " + EscapeTags("[red]x") + "?");
  v->SetDynamicColors(true);
  Harness h(16, 1, v);
  EXPECT_EQ(h.Row(0), "Delete [red]x?");
  // Column 8 falls inside the shown "[red]x" and keeps the default foreground, so the escaped text
  // opened no tag.
  EXPECT_EQ(h.term.StyleAt(8, 0).fg, Color::Rgb(0xD0D0D0));
}

TEST(TextView, WordWrapAndCentring) {
  auto v = View("one two three four\nfive");
  v->SetTextAlign(Align::Center);
  Harness h(9, 4, v);
  // At 9 columns, "one two three" does not fit and breaks before "three". When padding is odd, the
  // extra space goes to the right, as in "  four   ". The count includes the wrapped rows of both
  // source lines.
  EXPECT_EQ(h.term.ScreenText(), " one two \n  three  \n  four   \n  five   ");
  EXPECT_EQ(v->GetWrappedLineCount(), 4);
}

TEST(TextView, LongWordIsCutAndWrapOffMarksTheCut) {
  auto v = View("abcdefghij k");
  Harness h(4, 4, v);
  EXPECT_EQ(h.term.ScreenText(), "abcd\nefgh\nij k\n    ");
  v->SetWrap(false);
  h.app.Draw();
  EXPECT_EQ(h.term.ScreenText(), "abc…\n    \n    \n    ");
  // Never inside a number; text that fits stays as it is.
  v->SetText("F6 Move/Rename\nFree: 2511\nFree: 25");
  h.term.Resize(9, 3);
  h.app.RunPending();
  // "Free: 2511" needs 10 columns. The cut never falls inside the number, so all of "2511" gives
  // way to the ellipsis. "Free: 25" fits in 9 columns and is left unchanged.
  EXPECT_EQ(h.term.ScreenText(), "F6 Move/…\nFree:…   \nFree: 25 ");
}

TEST(TextView, ScrollsByKeysAndWheelWhenFocusable) {
  auto v = View("1\n2\n3\n4\n5");
  v->SetFocusable(true);
  Harness h(3, 2, v);
  h.app.SetFocus(v);
  h.Key(Key::Down);
  // In a focusable view, Down scrolls by one line rather than moving a cursor. End shows the last
  // two lines, and each wheel step scrolls back one line.
  EXPECT_EQ(h.term.ScreenText(), "2  \n3  ");
  h.Key(Key::End);
  EXPECT_EQ(h.term.ScreenText(), "4  \n5  ");
  h.term.InjectMouse(0, 0, MouseAction::WheelUp);
  h.app.RunPending();
  EXPECT_EQ(h.term.ScreenText(), "3  \n4  ");
  h.Key(Key::Home);
  EXPECT_EQ(v->GetScrollOffset(), 0);
}

TEST(TextView, TagStateCarriesAcrossLines) {
  auto v = View("[yellow]a\nb[-]c");
  v->SetDynamicColors(true);
  Harness h(3, 2, v);
  // The colour opened on the first line is still active at the start of the second line until
  // "[-]" resets it.
  EXPECT_EQ(h.term.StyleAt(0, 1).fg, colors::Yellow);
  EXPECT_EQ(h.term.StyleAt(1, 1).fg, Color::Rgb(0xD0D0D0));
}

}  // namespace
}  // namespace tolvane::ui
