// ListingView, the viewer's text area: it must behave like the toolkit's text area, at any size.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/bytes.hpp"
#include "helpers/disasm.hpp"
#include "helpers/encoding.hpp"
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

namespace tolvane::testing {
namespace {

// The lazy sources must give the viewer exactly what the whole text gives.
TEST(ListingSources, MadeOnDemandEqualTheWholeText) {
  Bytes code(5000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
  const DisasmListing whole = DisassembleListing(code, 0xFF00, true);  // wraps past #ffff
  DisasmListingSource lazy({}, code, 0xFF00);
  ASSERT_EQ(lazy.LineCount(), whole.LineCount() + 1);  // the empty line after the last "\n"
  EXPECT_TRUE(lazy.Text(0, lazy.End()) == whole.text);
  EXPECT_EQ(lazy.Line(lazy.LineCount() - 1), "");

  Bytes cp866 = {0xAF, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, '\n', 'x', 0xFF, '\n'};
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
  Screen sa(a, 18, 7), sb(b, 18, 7);  // narrow: long lines wrap
  for (const KeyEvent& k : kKeys) {
    sa.Key(k);
    sb.Key(k);
    ASSERT_EQ(sa.term.ScreenText(), sb.term.ScreenText());
    ASSERT_EQ(a->GetSelectedText(), b->GetSelectedText());
    ASSERT_EQ(sa.term.Cursor(), sb.term.Cursor());
  }
}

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
      for (int round = 0; round < 6; ++round) {
        const bool found = a->Find(needle, forward);
        ASSERT_EQ(b->Find(needle, forward), found) << needle << " round " << round;
        if (!found) break;
        // The same line and column: the whole text's offsets count bytes,
        // the disassembly's give every line the same room.
        const std::size_t at = a->GetSelection().first;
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
