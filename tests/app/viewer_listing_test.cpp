// ListingView, the viewer's text area: it must behave like the toolkit's text area, at any size.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/bytes.hpp"
#include "helpers/disasm.hpp"
#include "ui/application.hpp"
#include "ui/text_area.hpp"
#include "ui/virtual_terminal.hpp"
#include "viewers/listing_view.hpp"

namespace tolvane::testing {
namespace {

using ui::Key;
using ui::KeyEvent;
using ui::Mod;

// One widget filling a small virtual screen.
struct Screen {
  ui::VirtualTerminal term;
  ui::Application app;
  explicit Screen(std::shared_ptr<ui::Widget> w, int width = 20, int height = 6) : term(width, height) {
    app.SetRoot(w);
    EXPECT_TRUE(app.Attach(term).has_value());
    app.SetFocus(w);
    app.RunPending();
  }
  ~Screen() { app.Detach(); }
  void Key(KeyEvent e) {
    term.InjectKey(e);
    app.RunPending();
  }
  void Mouse(int x, int y, ui::MouseAction a, ui::MouseButton b = ui::MouseButton::None) {
    term.InjectMouse(x, y, a, b);
    app.RunPending();
  }
};

const char* kTexts[] = {
    "",
    "one line",
    "short\nlines\n\nand an empty one\n",
    "a line that is much longer than the twenty columns of the screen and wraps at spaces\nnext",
    "averyveryverylongwordwithoutanyspaceatallthatmustbreakmidword and more words after it",
    "tabs\there\tand\tthere\nπ unicode ©£ é and more text to wrap around the edge of the view\n",
    "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14 a longer line at the end of the text to wrap",
};

const KeyEvent kKeys[] = {
    KeyEvent::Of(Key::Down),
    KeyEvent::Of(Key::Down),
    KeyEvent::Of(Key::Right),
    KeyEvent::Of(Key::End),
    KeyEvent::Of(Key::Down, Mod::Shift),
    KeyEvent::Of(Key::PgDn),
    KeyEvent::Of(Key::Left, Mod::Shift),
    KeyEvent::Of(Key::PgDn),
    KeyEvent::Of(Key::Up),
    KeyEvent::Of(Key::Home, Mod::Shift),
    KeyEvent::Of(Key::End, Mod::Ctrl),
    KeyEvent::Of(Key::PgUp),
    KeyEvent::Of(Key::Up, Mod::Shift),
    KeyEvent::Of(Key::Home, Mod::Ctrl),
    KeyEvent::Of(Key::PgDn, Mod::Shift),
    KeyEvent::Of(Key::Right),
    KeyEvent::Of(Key::Down),
    KeyEvent::Of(Key::End),
};

TEST(ListingView, DrawsMovesAndSelectsLikeTheToolkitTextArea) {
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    auto ours = std::make_shared<ListingView>();
    auto reference = std::make_shared<ui::TextArea>();
    ours->SetText(text);
    reference->SetText(text);
    Screen a(ours), b(reference);
    ASSERT_EQ(a.term.ScreenText(), b.term.ScreenText());
    for (const KeyEvent& k : kKeys) {
      SCOPED_TRACE(k.Name());
      a.Key(k);
      b.Key(k);
      ASSERT_EQ(a.term.ScreenText(), b.term.ScreenText());
      ASSERT_EQ(ours->GetCursor(), reference->GetCursor());
      ASSERT_EQ(ours->GetSelection(), reference->GetSelection());
      ASSERT_EQ(a.term.Cursor(), b.term.Cursor());
      for (int y = 0; y < a.term.Height(); ++y) {
        for (int x = 0; x < a.term.Width(); ++x) {
          ASSERT_EQ(a.term.StyleAt(x, y), b.term.StyleAt(x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST(ListingView, MouseDragAndWheelMatchTheToolkitTextArea) {
  const char* text = kTexts[6];
  auto ours = std::make_shared<ListingView>();
  auto reference = std::make_shared<ui::TextArea>();
  ours->SetText(text);
  reference->SetText(text);
  Screen a(ours), b(reference);
  auto both = [&](int x, int y, ui::MouseAction act, ui::MouseButton btn = ui::MouseButton::None) {
    a.Mouse(x, y, act, btn);
    b.Mouse(x, y, act, btn);
    ASSERT_EQ(a.term.ScreenText(), b.term.ScreenText());
    ASSERT_EQ(ours->GetSelection(), reference->GetSelection());
  };
  both(0, 1, ui::MouseAction::LeftDown, ui::MouseButton::Left);
  both(3, 3, ui::MouseAction::Move, ui::MouseButton::Left);
  both(3, 3, ui::MouseAction::LeftUp);
  EXPECT_EQ(ours->GetSelectedText(), "2\n3\n4");
  both(0, 0, ui::MouseAction::WheelDown);
  both(0, 0, ui::MouseAction::WheelDown);
  both(0, 0, ui::MouseAction::WheelDown);
  both(0, 0, ui::MouseAction::WheelDown);
  both(0, 0, ui::MouseAction::WheelDown);
  both(0, 0, ui::MouseAction::WheelUp);
  // Dragging below the view scrolls on.
  both(1, 2, ui::MouseAction::LeftDown, ui::MouseButton::Left);
  both(1, 9, ui::MouseAction::Move, ui::MouseButton::Left);
  both(1, 9, ui::MouseAction::Move, ui::MouseButton::Left);
  both(1, 9, ui::MouseAction::LeftUp);
}

TEST(ListingView, SelectSnapsToCharacterStarts) {
  auto v = std::make_shared<ListingView>();
  v->SetText("aπb");  // π is two bytes at 1..2
  v->Select(2, 4);
  EXPECT_EQ(v->GetSelection(), (std::pair<std::size_t, std::size_t>{1, 4}));
  EXPECT_EQ(v->GetSelectedText(), "πb");
}

// A listing of about two million lines: paging and jumping must not depend on its length.
TEST(ListingView, PagesThroughAHugeListingAtScreenCost) {
  Bytes code(4194304);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7);
  DisasmListing listing = DisassembleListing(code, 0x8000, true);
  const std::size_t lines = listing.LineCount();
  constexpr int kPage = 26;
  const std::string line104 = std::string(listing.Line(4 * kPage));
  const std::string lastLine = std::string(listing.Line(lines - 1));
  auto v = std::make_shared<ListingView>();
  v->SetText(std::move(listing.text), std::move(listing.lineStarts));
  Screen s(v, 80, kPage);
  for (int i = 0; i < 4; ++i) s.Key(KeyEvent::Of(Key::PgDn));
  EXPECT_EQ(v->TopLine(), 4u * kPage);
  EXPECT_EQ(s.term.RowText(0).substr(0, line104.size()), line104);

  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 200; ++i) s.Key(KeyEvent::Of(Key::PgDn));
  s.Key(KeyEvent::Of(Key::End, Mod::Ctrl));
  const auto took = std::chrono::steady_clock::now() - start;
  // The last row is the empty line after the final "\n"; the listing's last line is above it.
  EXPECT_EQ(s.term.RowText(24).substr(0, lastLine.size()), lastLine);
  EXPECT_LT(took, std::chrono::seconds(2)) << "paging re-reads the whole listing";
  s.Key(KeyEvent::Of(Key::Home, Mod::Ctrl));
  EXPECT_EQ(v->TopLine(), 0u);
  EXPECT_EQ(s.term.RowText(0).substr(0, 13), "    org #8000");
}

TEST(ListingView, OneHugeLineWrapsOnceAndScrolls) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += fmt::format("w{:05d} ", i);  // 700 kB, no newline
  auto v = std::make_shared<ListingView>();
  v->SetText(text);
  Screen s(v, 70, 10);  // ten words to a row
  EXPECT_EQ(s.term.RowText(0), "w00000 w00001 w00002 w00003 w00004 w00005 w00006 w00007 w00008 w00009 ");
  s.Key(KeyEvent::Of(Key::PgDn));
  EXPECT_EQ(s.term.RowText(0).substr(0, 6), "w00100");
  s.Key(KeyEvent::Of(Key::End, Mod::Ctrl));
  EXPECT_EQ(s.term.RowText(9).substr(0, 6), "w99990");
  EXPECT_EQ(v->TopLine(), 0u);
  EXPECT_EQ(v->TopSubRow(), 10000 - 10);
}

}  // namespace
}  // namespace tolvane::testing
