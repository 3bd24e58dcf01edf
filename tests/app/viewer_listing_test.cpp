// ListingView, the viewer's text area: wrapping, keys, selection and mouse, at any size.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/bytes.hpp"
#include "helpers/disasm.hpp"
#include "helpers/encoding.hpp"
#include "ui/application.hpp"
#include "ui/virtual_terminal.hpp"
#include "viewers/listing_view.hpp"

namespace tolvane::testing {
namespace {

using ui::Key;
using ui::KeyEvent;
using ui::Mod;

// One widget filling a small virtual screen.
struct Screen {
  // Attach connects the application to the virtual terminal, SetFocus routes keys to the widget,
  // and RunPending handles what the setup queued before the test looks.
  ui::VirtualTerminal term;
  ui::Application app;
  explicit Screen(std::shared_ptr<ui::Widget> w, int width = 20, int height = 6) : term(width, height) {
    app.SetRoot(w);
    EXPECT_TRUE(app.Attach(term).has_value());
    app.SetFocus(w);
    app.RunPending();
  }
  ~Screen() { app.Detach(); }
  // Each event is handled at once, so the screen and the view's state can be checked right after.
  void Key(KeyEvent e) {
    term.InjectKey(e);
    app.RunPending();
  }
  void Mouse(int x, int y, ui::MouseAction a, ui::MouseButton b = ui::MouseButton::None) {
    term.InjectMouse(x, y, a, b);
    app.RunPending();
  }
};

// A fixed mix of plain moves, Shift selections, paging and Ctrl jumps, replayed on two views whose
// screens must stay equal after each key.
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

const ui::Style kText(Color::Rgb(0xD0D0D0), Color::Rgb(0x1C1C1C));
const ui::Style kSel(Color::Rgb(0x000000), Color::Rgb(0xFFAF00));

// A listing view on a 10x3 screen, showing one text.
struct SmallView {
  // view is declared before s so it is built first; s hands it to the Screen, which attaches and
  // focuses it. The styles are set here so the first draw already uses them.
  std::shared_ptr<ListingView> view = [] {
    auto v = std::make_shared<ListingView>();
    v->SetTextStyle(kText);
    v->SetSelectedStyle(kSel);
    return v;
  }();
  Screen s{view, 10, 3};
  explicit SmallView(const std::string& text) {
    view->SetText(text);
    s.app.Draw();
  }
  void Key(ui::Key k, Mod m = Mod::None) { s.Key(KeyEvent::Of(k, m)); }
  // Screen row y without trailing spaces.
  std::string Row(int y) const {
    std::string r = s.term.RowText(y);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
};

// On 10 columns "hello big world" breaks after "big ". The tab moves y to column 8, the ESC byte
// shows as U+FFFD in column 9, and the "!" no longer fits, so it wraps to a fourth row that
// Ctrl+End brings into view.
TEST(ListingView, WrapsAtSpacesAndShowsTabsAndControls) {
  SmallView v("hello big world\nx\ty\x1b!");
  EXPECT_EQ(v.s.term.ScreenText(), "hello big \nworld     \nx       y\uFFFD");
  EXPECT_EQ(v.s.term.StyleAt(0, 0), kText);
  v.Key(ui::Key::End, Mod::Ctrl);
  EXPECT_EQ(v.Row(2), "!") << "the '!' wraps onto a row of its own";
}

// Row 1: 字 takes cells 0-1, e with its combining accent one cell (2), space and "a" cells 3-4, 日
// cells 5-6 with its wide tail in 6, and three spaces pad to 10.
TEST(ListingView, WideCharactersTakeTwoCellsAndWrapWhole) {
  // 10 columns: five wide characters fill a row, the sixth wraps whole.
  SmallView v("日本語の文字e\u0301 a日");
  EXPECT_EQ(v.s.term.RowText(0), "日本語の文");
  EXPECT_EQ(v.s.term.RowText(1), "字e\u0301 a日   ");
  EXPECT_EQ(v.s.term.CellAt(2, 1).ch, U'e');
  EXPECT_EQ(v.s.term.CellAt(2, 1).marks[0], U'\u0301');
  EXPECT_EQ(v.s.term.CellAt(6, 1).ch, ui::kWideTail);
}

// From column 1, two Shift+Rights select "bc"; Shift+Down keeps column 3 and ends after "ghi".
// Left clears the selection and moves one left of the text's end, so Ctrl+Shift+Home then selects
// back to offset 0 without the "l".
TEST(ListingView, ShiftArrowsSelectAndPlainArrowsClear) {
  SmallView v("abcdef\nghijkl");
  v.Key(ui::Key::Right);
  v.Key(ui::Key::Right, Mod::Shift);
  v.Key(ui::Key::Right, Mod::Shift);
  EXPECT_EQ(v.view->GetSelectedText(), "bc");
  EXPECT_EQ(v.s.term.StyleAt(0, 0), kText);
  EXPECT_EQ(v.s.term.StyleAt(2, 0), kSel);
  EXPECT_EQ(v.s.term.StyleAt(3, 0), kText);
  v.Key(ui::Key::Down, Mod::Shift);
  EXPECT_EQ(v.view->GetSelectedText(), "bcdef\nghi");
  v.Key(ui::Key::End, Mod::Shift);
  EXPECT_EQ(v.view->GetSelectedText(), "bcdef\nghijkl");
  v.Key(ui::Key::Left);
  EXPECT_EQ(v.view->GetSelectedText(), "");
  v.Key(ui::Key::Home, Mod::Shift | Mod::Ctrl);
  EXPECT_EQ(v.view->GetSelectedText(), "abcdef\nghijk");
}

// Column 5 of the first line is offset 5; Down reaches "ab", whose end is 7 + 2 = 9; the next Down
// returns to the remembered column, 10 + 5 = 15, drawn at (5, 2).
TEST(ListingView, UpDownKeepTheColumn) {
  SmallView v("abcdef\nab\nabcdef");
  for (int i = 0; i < 5; ++i) v.Key(ui::Key::Right);
  v.Key(ui::Key::Down);
  EXPECT_EQ(v.view->GetCursor(), 9u) << "end of the short line";
  v.Key(ui::Key::Down);
  EXPECT_EQ(v.view->GetCursor(), 15u) << "back to column 5";
  EXPECT_EQ(v.s.term.Cursor(), (ui::Point{5, 2}));
}

// The first drag is released at column 8 of row 1, so "three four" is cut after "three fo". The
// second is released at x = 30, past the 10-column view, and the selection runs to the end of the
// text.
TEST(ListingView, MouseDragSelectsAndGoesOnOutsideTheView) {
  SmallView v("one two\nthree four");
  v.s.Mouse(4, 0, ui::MouseAction::LeftDown, ui::MouseButton::Left);
  v.s.Mouse(7, 1, ui::MouseAction::Move, ui::MouseButton::Left);
  v.s.Mouse(8, 1, ui::MouseAction::LeftUp, ui::MouseButton::Left);
  EXPECT_EQ(v.view->GetSelectedText(), "two\nthree fo");
  v.s.Mouse(0, 0, ui::MouseAction::LeftDown, ui::MouseButton::Left);
  v.s.Mouse(30, 1, ui::MouseAction::Move, ui::MouseButton::Left);
  v.s.Mouse(30, 1, ui::MouseAction::LeftUp, ui::MouseButton::Left);
  EXPECT_EQ(v.view->GetSelectedText(), "one two\nthree four");
}

// Ж and é each take two bytes in UTF-8; each Shift arrow moves over one whole character.
TEST(ListingView, UnicodeMovesByCharacter) {
  SmallView v("Жé£x");
  v.Key(ui::Key::Right, Mod::Shift);
  v.Key(ui::Key::Right, Mod::Shift);
  EXPECT_EQ(v.view->GetSelectedText(), "Жé");
  v.Key(ui::Key::Left, Mod::Shift);
  EXPECT_EQ(v.view->GetSelectedText(), "Ж");
}

// One wheel step scrolls three lines here, so row 0 shows "d" while the cursor stays at offset 0.
TEST(ListingView, WheelScrollsWithoutMovingTheCursor) {
  SmallView v("a\nb\nc\nd\ne\nf");
  v.s.Mouse(1, 1, ui::MouseAction::WheelDown);
  EXPECT_EQ(v.view->TopLine(), 3u);
  EXPECT_EQ(v.view->GetCursor(), 0u);
  EXPECT_EQ(v.Row(0), "d");
}

// Offset 2 falls inside π, so the start moves back to its first byte, 1; the end, 4, is already a
// character start.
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
  // The line starts go in along with the text, so the view receives the line offsets the listing
  // already computed.
  v->SetText(std::move(listing.text), std::move(listing.lineStarts));
  Screen s(v, 80, kPage);
  for (int i = 0; i < 4; ++i) s.Key(KeyEvent::Of(Key::PgDn));
  EXPECT_EQ(v->TopLine(), 4u * kPage);
  EXPECT_EQ(s.term.RowText(0).substr(0, line104.size()), line104);

  // 200 more pages and a Ctrl+End must finish in under two seconds; a cost that grows with the
  // listing's length would fail this.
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

namespace tolvane::testing {
namespace {

// The lazy sources must give the viewer exactly what the whole text gives.
TEST(ListingSources, MadeOnDemandEqualTheWholeText) {
  Bytes code(5000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
  const DisasmListing whole = DisassembleListing(code, 0xFF00, true);  // wraps past #ffff
  // DisasmListingSource is built from the same code and origin, and its text read from offset 0 to
  // End must match the whole listing byte for byte.
  DisasmListingSource lazy({}, code, 0xFF00);
  ASSERT_EQ(lazy.LineCount(), whole.LineCount() + 1);  // the empty line after the last "\n"
  EXPECT_TRUE(lazy.Text(0, lazy.End()) == whole.text);
  EXPECT_EQ(lazy.Line(lazy.LineCount() - 1), "");

  Bytes cp866 = {0xAF, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, '\n', 'x', 0xFF, '\n'};
  // The listing and DecodeText both use encoding 1; two newlines give three lines, the last one
  // empty.
  EncodedListing encoded(cp866, 1);
  EXPECT_EQ(encoded.Text(0, encoded.End()), DecodeText(cp866, 1));
  EXPECT_EQ(encoded.LineCount(), 3u);
  EXPECT_EQ(encoded.Line(0), "привет");
}

// Cursor keys, selection and copy behave the same over a made-on-demand source.
TEST(ListingSources, KeysAndSelectionMatchTheWholeText) {
  Bytes code(3000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 11);
  DisasmListing whole = DisassembleListing(code, 0x8000, true);
  auto a = std::make_shared<ListingView>();
  a->SetText(std::move(whole.text), std::move(whole.lineStarts));
  auto b = std::make_shared<ListingView>();
  b->SetSource(std::make_shared<DisasmListingSource>(Bytes{}, code, 0x8000));
  // On 18 columns, disassembly lines wrap, so the comparison also covers moves across wrapped
  // rows.
  Screen sa(a, 18, 7), sb(b, 18, 7);  // narrow: long lines wrap
  for (const KeyEvent& k : kKeys) {
    sa.Key(k);
    sb.Key(k);
    ASSERT_EQ(sa.term.ScreenText(), sb.term.ScreenText());
    ASSERT_EQ(a->GetSelectedText(), b->GetSelectedText());
    ASSERT_EQ(sa.term.Cursor(), sb.term.Cursor());
  }
}

// kind 0 uses the whole text, kind 1 the lazy source. Find ignores case, so "LDIR" selects "ldir".
// With two matches, a third forward search wraps to the first, a backward search from the first
// wraps to the last, and a failed search leaves the selection as it was.
TEST(ListingSources, FindWorksOnEverySource) {
  Bytes code = {0x00, 0xED, 0xB0, 0x00, 0xED, 0xB0, 0xC9};
  for (int kind = 0; kind < 2; ++kind) {
    auto v = std::make_shared<ListingView>();
    if (kind == 0) {
      v->SetText(Disassemble(code, 0, true));
    } else {
      v->SetSource(std::make_shared<DisasmListingSource>(Bytes{}, code, 0));
    }
    Screen s(v, 30, 5);
    ASSERT_TRUE(v->Find("LDIR", true));
    const auto first = v->GetSelection();
    EXPECT_EQ(v->GetSelectedText(), "ldir");
    ASSERT_TRUE(v->Find("ldir", true));
    EXPECT_GT(v->GetSelection().first, first.first);
    ASSERT_TRUE(v->Find("ldir", true));
    EXPECT_EQ(v->GetSelection(), first);  // wrapped
    ASSERT_TRUE(v->Find("ldir", false));
    EXPECT_GT(v->GetSelection().first, first.first);  // backwards from the first: the last
    EXPECT_FALSE(v->Find("djnz", true));
    EXPECT_EQ(v->GetSelectedText(), "ldir");
  }
}

// A disassembly passes over lines that cannot hold the text searched for; it
// must still stop at every match the whole text has, in both directions.
TEST(ListingSources, DisassemblyFindsWhatTheWholeTextHolds) {
  Bytes code(4000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
  code[100] = 0xED;  // ld hl,(nn) written as bytes with a comment
  code[101] = 0x6B;
  code[102] = 0x34;
  code[103] = 0x12;
  const std::string whole = Disassemble(code, 0xFF00, true);  // wraps past #ffff: "$+" jumps
  for (const char* needle : {"LABEL_ff", "; ld hl,(#1234)", "defb #ed,#6b", "$+#", "(hl)", ",#0", "djnz",
                             "lD A,", "    ld", "\xd0\xb0"}) {
    for (const bool forward : {true, false}) {
      auto a = std::make_shared<ListingView>();
      a->SetText(whole);
      auto b = std::make_shared<ListingView>();
      b->SetSource(std::make_shared<DisasmListingSource>(Bytes{}, code, 0xFF00));
      Screen sa(a, 30, 5), sb(b, 30, 5);
      // Up to six searches per needle and direction, so later matches and wrapping are compared
      // too; the loop ends once neither view finds the text.
      for (int round = 0; round < 6; ++round) {
        const bool found = a->Find(needle, forward);
        ASSERT_EQ(b->Find(needle, forward), found) << needle << " round " << round;
        if (!found) break;
        // The same line and column: the whole text's offsets count bytes,
        // the disassembly's give every line the same room.
        const std::size_t at = a->GetSelection().first;
        // The whole text's offset becomes a line by counting the newlines before it, and a column
        // by measuring from the last newline before it; the lazy source's offset splits as offset
        // / kStride and offset % kStride.
        const std::size_t lineA =
            static_cast<std::size_t>(std::count(whole.begin(), whole.begin() + at, '\n'));
        const std::size_t columnA = at - (whole.rfind('\n', at - 1) + 1);
        const std::size_t stride = DisasmListingSource::kStride;
        ASSERT_EQ(std::make_pair(b->GetSelection().first / stride, b->GetSelection().first % stride),
                  std::make_pair(lineA, columnA))
            << needle << " round " << round;
        ASSERT_EQ(b->GetSelectedText(), a->GetSelectedText());
      }
    }
  }
}

}  // namespace
}  // namespace tolvane::testing
