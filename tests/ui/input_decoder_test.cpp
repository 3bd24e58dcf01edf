// InputDecoder: terminal bytes to key and mouse events, table-driven.
#include "ui/input_decoder.hpp"

#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

// Shorthand for an expected key event, and C for a character with modifiers, so each case below
// fits on one line.
Event K(Key k, Mod m = Mod::None) { return KeyEvent::Of(k, m); }
Event C(char32_t r, Mod m = Mod::None) { return KeyEvent::Char(r, m); }
// Builds an expected mouse event from zero-based cell coordinates, the form the decoder reports
// after converting the terminal's one-based numbers.
Event M(int x, int y, MouseAction a, MouseButton b = MouseButton::None, Mod m = Mod::None) {
  MouseEvent e;
  e.x = x;
  e.y = y;
  e.action = a;
  e.button = b;
  e.mods = m;
  return e;
}

// Turns events into a bracketed, comma-separated list of names so a failing case prints readable
// text; a resize shows no detail and a paste shows its raw text.
std::string Describe(const std::vector<Event>& evs) {
  std::string s;
  for (const auto& e : evs) {
    if (!s.empty()) s += ", ";
    if (const auto* k = std::get_if<KeyEvent>(&e)) s += k->Name();
    if (const auto* m = std::get_if<MouseEvent>(&e)) s += m->Name();
    if (std::holds_alternative<ResizeEvent>(e)) s += "Resize";
    if (const auto* p = std::get_if<PasteEvent>(&e)) s += "Paste(" + p->text + ")";
  }
  return "[" + s + "]";
}

// One table row: the gtest name suffix, the bytes of a single read, and the events expected after
// that read plus a flush.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<Event> want;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Each case is one burst of input followed by the escape delay.
TEST_P(DecodeTest, Decodes) {
  // Feed followed by Flush models one read and then the escape delay running out, so a lone ESC or
  // an unfinished prefix is settled by Flush; HasPending being false afterwards shows no bytes
  // stayed buffered.
  const auto& c = GetParam();
  InputDecoder d;
  auto got = d.Feed(c.bytes);
  for (auto& e : d.Flush()) got.push_back(e);
  // The Describe comparison gives a readable difference on failure; the next line still compares
  // the events field by field.
  EXPECT_EQ(Describe(got), Describe(c.want));
  EXPECT_EQ(got, c.want);
  EXPECT_FALSE(d.HasPending());
}

constexpr Mod S = Mod::Shift;
constexpr Mod A = Mod::Alt;
constexpr Mod Ctl = Mod::Ctrl;

// Modifier parameters follow 1 plus a bit mask, as the cases show: 2 Shift, 3 Alt, 5 Ctrl, 6
// Ctrl+Shift; rxvt marks Ctrl with a ^ final byte and Shift with $ or a lower-case final. Among
// single bytes, \r is Enter but \n is Ctrl+J, both 0x08 and 0x7f are Backspace, NUL is Ctrl+Space
// and a byte that cannot start UTF-8 is skipped. After ESC any byte or key gains Alt, and a bare
// ESC[ or ESCO becomes Alt+[ or Alt+O on flush. Unknown CSI sequences are consumed through their
// final byte and give nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeTest,
    ::testing::Values(
        // Function keys as xterm and tmux send them.
        DecodeCase{"F1_ss3", "\x1bOP", {K(Key::F1)}}, DecodeCase{"F4_ss3", "\x1bOS", {K(FKey(4))}},
        DecodeCase{"F5", "\x1b[15~", {K(FKey(5))}}, DecodeCase{"F6", "\x1b[17~", {K(FKey(6))}},
        DecodeCase{"F10", "\x1b[21~", {K(FKey(10))}}, DecodeCase{"F12", "\x1b[24~", {K(FKey(12))}},
        DecodeCase{"Shift_F6", "\x1b[17;2~", {K(FKey(6), S)}},
        DecodeCase{"Shift_F4", "\x1b[1;2S", {K(FKey(4), S)}},
        DecodeCase{"Ctrl_F5", "\x1b[15;5~", {K(FKey(5), Ctl)}},
        DecodeCase{"Alt_F1", "\x1b[1;3P", {K(Key::F1, A)}},
        DecodeCase{"Alt_F2", "\x1b[1;3Q", {K(FKey(2), A)}},
        DecodeCase{"F16_rxvt_console", "\x1b[29~", {K(FKey(16))}},
        DecodeCase{"F13_vt220", "\x1b[25~", {K(FKey(13))}},
        DecodeCase{"F1_linux_console", "\x1b[[A", {K(Key::F1)}},
        DecodeCase{"F5_linux_console", "\x1b[[E", {K(FKey(5))}},
        DecodeCase{"F1_rxvt", "\x1b[11~", {K(Key::F1)}},
        DecodeCase{"Ctrl_F1_rxvt", "\x1b[11^", {K(Key::F1, Ctl)}},
        // Editing and movement keys.
        DecodeCase{"Insert", "\x1b[2~", {K(Key::Insert)}},
        DecodeCase{"Ctrl_Insert", "\x1b[2;5~", {K(Key::Insert, Ctl)}},
        DecodeCase{"Ctrl_Insert_rxvt", "\x1b[2^", {K(Key::Insert, Ctl)}},
        DecodeCase{"Shift_Insert", "\x1b[2;2~", {K(Key::Insert, S)}},
        DecodeCase{"Shift_Insert_rxvt", "\x1b[2$", {K(Key::Insert, S)}},
        DecodeCase{"Delete", "\x1b[3~", {K(Key::Delete)}}, DecodeCase{"PgUp", "\x1b[5~", {K(Key::PgUp)}},
        DecodeCase{"PgDn", "\x1b[6~", {K(Key::PgDn)}},
        DecodeCase{"Shift_PgDn", "\x1b[6;2~", {K(Key::PgDn, S)}},
        DecodeCase{"Home_tmux", "\x1b[1~", {K(Key::Home)}}, DecodeCase{"End_tmux", "\x1b[4~", {K(Key::End)}},
        DecodeCase{"Home_xterm", "\x1bOH", {K(Key::Home)}}, DecodeCase{"End_xterm", "\x1bOF", {K(Key::End)}},
        DecodeCase{"Home_csi", "\x1b[H", {K(Key::Home)}}, DecodeCase{"End_csi", "\x1b[F", {K(Key::End)}},
        DecodeCase{"Home_rxvt", "\x1b[7~", {K(Key::Home)}}, DecodeCase{"End_rxvt", "\x1b[8~", {K(Key::End)}},
        DecodeCase{"Shift_Home", "\x1b[1;2H", {K(Key::Home, S)}},
        DecodeCase{"Ctrl_Home", "\x1b[1;5H", {K(Key::Home, Ctl)}},
        DecodeCase{"Up_keypad", "\x1bOA", {K(Key::Up)}}, DecodeCase{"Up_normal", "\x1b[A", {K(Key::Up)}},
        DecodeCase{"Left", "\x1b[D", {K(Key::Left)}}, DecodeCase{"Right", "\x1bOC", {K(Key::Right)}},
        DecodeCase{"Shift_Up", "\x1b[1;2A", {K(Key::Up, S)}},
        DecodeCase{"Shift_Down", "\x1b[1;2B", {K(Key::Down, S)}},
        DecodeCase{"Shift_Left", "\x1b[1;2D", {K(Key::Left, S)}},
        DecodeCase{"Ctrl_Up", "\x1b[1;5A", {K(Key::Up, Ctl)}},
        DecodeCase{"Ctrl_Shift_Right", "\x1b[1;6C", {K(Key::Right, Ctl | S)}},
        DecodeCase{"Shift_Up_rxvt", "\x1b[a", {K(Key::Up, S)}},
        DecodeCase{"Ctrl_Up_rxvt", "\x1bOa", {K(Key::Up, Ctl)}},
        DecodeCase{"Backtab", "\x1b[Z", {K(Key::Backtab)}},
        DecodeCase{"Keypad_Enter", "\x1bOM", {K(Key::Enter)}},
        // Single bytes.
        DecodeCase{"Tab", "\t", {K(Key::Tab)}}, DecodeCase{"Enter_cr", "\r", {K(Key::Enter)}},
        DecodeCase{"Ctrl_J", "\n", {C(U'j', Ctl)}}, DecodeCase{"Backspace_del", "\x7f", {K(Key::Backspace)}},
        DecodeCase{"Backspace_bs", "\x08", {K(Key::Backspace)}}, DecodeCase{"Ctrl_C", "\x03", {C(U'c', Ctl)}},
        DecodeCase{"Ctrl_T", "\x14", {C(U't', Ctl)}}, DecodeCase{"Ctrl_B", "\x02", {C(U'b', Ctl)}},
        DecodeCase{"Ctrl_F", "\x06", {C(U'f', Ctl)}}, DecodeCase{"Ctrl_S", "\x13", {C(U's', Ctl)}},
        DecodeCase{"Ctrl_Z", "\x1a", {C(U'z', Ctl)}}, DecodeCase{"Ctrl_backslash", "\x1c", {C(U'\\', Ctl)}},
        DecodeCase{"Ctrl_Space", std::string(1, '\0'), {C(U' ', Ctl)}},
        DecodeCase{"Escape_alone", "\x1b", {K(Key::Escape)}},
        DecodeCase{"text", "aZ ", {C(U'a'), C(U'Z'), C(U' ')}}, DecodeCase{"utf8", "Жé", {C(U'Ж'), C(U'é')}},
        DecodeCase{"stray_byte_dropped",
                   "\xff"
                   "a",
                   {C(U'a')}},
        // Alt as an ESC prefix.
        DecodeCase{"Alt_x", "\x1bx", {C(U'x', A)}}, DecodeCase{"Alt_Zhe", "\x1bЖ", {C(U'Ж', A)}},
        DecodeCase{"Alt_Backspace", "\x1b\x7f", {K(Key::Backspace, A)}},
        DecodeCase{"Alt_Ctrl_C", "\x1b\x03", {C(U'c', Ctl | A)}},
        DecodeCase{"Alt_Up_rxvt", "\x1b\x1b[A", {K(Key::Up, A)}},
        DecodeCase{"Alt_Escape", "\x1b\x1b", {K(Key::Escape, A)}},
        DecodeCase{"Alt_bracket", "\x1b[", {C(U'[', A)}}, DecodeCase{"Alt_O", "\x1bO", {C(U'O', A)}},
        // Several keys in one read.
        DecodeCase{"burst", "\x1b[B\x1b[Bj\r", {K(Key::Down), K(Key::Down), C(U'j'), K(Key::Enter)}},
        // Things to ignore.
        DecodeCase{"focus_in", "\x1b[I", {}}, DecodeCase{"stray_paste_end", "\x1b[201~x", {C(U'x')}},
        // Pasted text is one event, whatever it holds, and keys go on after it.
        DecodeCase{"paste", "\x1b[200~x\x1b[201~", {PasteEvent{"x"}}},
        DecodeCase{"paste_of_keys",
                   "a\x1b[200~q\x1b[A\r\x03\xd0\x96\x1b[201~b",
                   {C(U'a'), PasteEvent{"q\x1b[A\r\x03\xd0\x96"}, C(U'b')}},
        DecodeCase{"empty_paste", "\x1b[200~\x1b[201~", {PasteEvent{""}}},
        DecodeCase{"unknown_csi",
                   "\x1b[99q"
                   "a",
                   {C(U'a')}},
        DecodeCase{"unknown_tilde", "\x1b[99~", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// SGR reports are one-based and end in M for press or motion and m for release, so \x1b[<0;5;3M is
// a left press at (4, 2). Button code 32 marks a drag and 35 motion with no button, 64 and 65 are
// the wheel, 4 adds Shift and 24 adds Ctrl plus Alt. X10 reports send each value plus 32 as one
// byte: in x10_wheel, 'a' (97) is code 65, wheel down, and '+' (43) is column 11, cell 10. A
// report missing a field or holding a zero coordinate yields nothing, and the bytes after it
// decode normally.
INSTANTIATE_TEST_SUITE_P(
    Mouse, DecodeTest,
    ::testing::Values(
        DecodeCase{"left_press", "\x1b[<0;5;3M", {M(4, 2, MouseAction::LeftDown, MouseButton::Left)}},
        DecodeCase{"left_release", "\x1b[<0;5;3m", {M(4, 2, MouseAction::LeftUp, MouseButton::Left)}},
        DecodeCase{"column_250", "\x1b[<0;250;1M", {M(249, 0, MouseAction::LeftDown, MouseButton::Left)}},
        DecodeCase{"column_1000", "\x1b[<0;1000;300m", {M(999, 299, MouseAction::LeftUp, MouseButton::Left)}},
        DecodeCase{"right_press", "\x1b[<2;1;1M", {M(0, 0, MouseAction::RightDown, MouseButton::Right)}},
        DecodeCase{"middle_release", "\x1b[<1;2;2m", {M(1, 1, MouseAction::MiddleUp, MouseButton::Middle)}},
        DecodeCase{"drag_left", "\x1b[<32;10;4M", {M(9, 3, MouseAction::Move, MouseButton::Left)}},
        DecodeCase{"plain_motion", "\x1b[<35;10;4M", {M(9, 3, MouseAction::Move)}},
        DecodeCase{"wheel_up", "\x1b[<64;3;3M", {M(2, 2, MouseAction::WheelUp)}},
        DecodeCase{"wheel_down", "\x1b[<65;3;3M", {M(2, 2, MouseAction::WheelDown)}},
        DecodeCase{"shift_click", "\x1b[<4;7;2M", {M(6, 1, MouseAction::LeftDown, MouseButton::Left, S)}},
        DecodeCase{
            "ctrl_alt_click", "\x1b[<24;7;2M", {M(6, 1, MouseAction::LeftDown, MouseButton::Left, Ctl | A)}},
        DecodeCase{"press_release_one_read",
                   "\x1b[<0;5;3M\x1b[<0;5;3m",
                   {M(4, 2, MouseAction::LeftDown, MouseButton::Left),
                    M(4, 2, MouseAction::LeftUp, MouseButton::Left)}},
        DecodeCase{"x10_press_release",
                   "\x1b[M !!\x1b[M#!!",
                   {M(0, 0, MouseAction::LeftDown, MouseButton::Left),
                    M(0, 0, MouseAction::LeftUp, MouseButton::Left)}},
        DecodeCase{"x10_wheel", "\x1b[Ma+*", {M(10, 9, MouseAction::WheelDown)}},
        DecodeCase{"malformed_sgr",
                   "\x1b[<0;5M"
                   "b",
                   {C(U'b')}},
        DecodeCase{"zero_coordinate_dropped", "\x1b[<0;0;0M", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Each Feed returns only complete events; ESC, a partial CSI, a partial SGR report and the first
// byte of a two-byte UTF-8 character are all held until the rest arrives, with no flush needed.
TEST(InputDecoder, WaitsForTheRestOfASplitSequence) {
  InputDecoder d;
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_TRUE(d.HasPending());
  EXPECT_TRUE(d.Feed("[1;").empty());
  EXPECT_TRUE(d.Feed("2").empty());
  EXPECT_EQ(d.Feed("A"), std::vector<Event>{K(Key::Up, S)});
  EXPECT_FALSE(d.HasPending());
  EXPECT_TRUE(d.Feed("\x1b[<0;12").empty());
  EXPECT_EQ(d.Feed(";7M"), std::vector<Event>{M(11, 6, MouseAction::LeftDown, MouseButton::Left)});
  EXPECT_TRUE(d.Feed("\xd0").empty()) << "half of a UTF-8 character waits";
  EXPECT_EQ(d.Feed("\x96"), std::vector<Event>{C(U'Ж')});
}

// Once the start marker is complete, an ESC in the body is not held as pending and Flush leaves
// the paste open. Bytes that begin the end marker without finishing it, here \x1b[201 followed by
// w, join the text unchanged; the last pair shows a real end marker split across two reads.
TEST(InputDecoder, PasteSpreadOverReadsWaitsForItsEndMarker) {
  InputDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[20").empty());
  EXPECT_TRUE(d.Feed("0~hello \x1b").empty());
  EXPECT_FALSE(d.HasPending()) << "no escape delay runs inside a paste";
  EXPECT_TRUE(d.Flush().empty()) << "a flush does not cut the paste";
  EXPECT_TRUE(d.Feed("[2").empty());
  EXPECT_TRUE(d.Feed("01").empty());
  EXPECT_EQ(d.Feed("world\x1b[201~"), std::vector<Event>{PasteEvent{"hello \x1b[201world"}});
  EXPECT_TRUE(d.Feed("\x1b[200~ab\x1b[20").empty());
  EXPECT_EQ(d.Feed("1~j"), (std::vector<Event>{PasteEvent{"ab"}, C(U'j')}));
}

// An ESC settled by Flush is final: the x fed afterwards is a plain character, not Alt+x.
TEST(InputDecoder, EscapeThenKeyAfterTheDelayIsTwoKeys) {
  InputDecoder d;
  EXPECT_TRUE(d.Feed("\x1b").empty());
  EXPECT_EQ(d.Flush(), std::vector<Event>{K(Key::Escape)});
  EXPECT_EQ(d.Feed("x"), std::vector<Event>{C(U'x')});
}

// Flush discards an incomplete CSI instead of emitting a key, and decoding then starts afresh.
TEST(InputDecoder, CutOffSequenceIsDroppedOnFlush) {
  InputDecoder d;
  EXPECT_TRUE(d.Feed("\x1b[1;2").empty());
  EXPECT_TRUE(d.Flush().empty());
  EXPECT_EQ(d.Feed("q"), std::vector<Event>{C(U'q')});
}

// A parameter of forty digits overflowed an int in the SS3 form (caught by the
// sanitizer run); both forms cap it and still end the sequence at its final byte.
TEST(InputDecoder, LongDigitRunsStayInRange) {
  const std::string digits(40, '9');
  for (const std::string& seq : {"\x1bO" + digits + "A", "\x1b[1;" + digits + "A"}) {
    InputDecoder d;
    auto got = d.Feed(seq + "q");
    // Two events show that the whole digit run was consumed as one sequence and the trailing q was
    // decoded on its own; only the key is checked, not the modifier that the capped number yields.
    ASSERT_EQ(got.size(), 2u) << Describe(got);
    const auto* k = std::get_if<KeyEvent>(&got[0]);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->key, Key::Up);
    EXPECT_EQ(got[1], C(U'q'));
  }
}

// Sequences given to AddSequence are used only where the built-in grammar has no match: \x1b[99z
// and \x1bOj decode as added, while \x1b[2~ stays Insert despite the Delete registered for it.
TEST(InputDecoder, ExtraSequencesFillGapsButDoNotOverride) {
  InputDecoder d;
  d.AddSequence("\x1b[99z", KeyEvent::Of(Key::Insert));  // not in the grammar
  d.AddSequence("\x1b[2~", KeyEvent::Of(Key::Delete));   // the grammar says Insert
  d.AddSequence("\x1bOj", KeyEvent::Of(FKey(13)));
  auto got = d.Feed("\x1b[99z\x1b[2~\x1bOj");
  EXPECT_EQ(got, (std::vector<Event>{K(Key::Insert), K(Key::Insert), K(FKey(13))}));
}

TEST(InputDecoder, StampsMouseEventsWithTheFeedTime) {
  InputDecoder d;
  const auto t = Clock::time_point(std::chrono::seconds(42));
  // The second argument to Feed is the receive time, and mouse events carry it in their when
  // field.
  const auto got = d.Feed("\x1b[<0;1;1M", t);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<MouseEvent>(got[0]).when, t);
}

// Names put modifiers before the key, joined by a plus; Ctrl letters show upper-case while an Alt
// character keeps its case. FKeyNumber gives 0 for keys that are not function keys, and IsCtrl
// requires the Ctrl modifier, not just the letter.
TEST(KeyEvent, Names) {
  EXPECT_EQ(KeyEvent::Ctrl('c').Name(), "Ctrl+C");
  EXPECT_EQ(KeyEvent::Of(FKey(6), Mod::Shift).Name(), "Shift+F6");
  EXPECT_EQ(KeyEvent::Of(Key::Insert, Mod::Ctrl).Name(), "Ctrl+Insert");
  EXPECT_EQ(KeyEvent::Char(U'x', Mod::Alt).Name(), "Alt+x");
  EXPECT_EQ(FKeyNumber(FKey(24)), 24);
  EXPECT_EQ(FKeyNumber(Key::Insert), 0);
  EXPECT_TRUE(KeyEvent::Ctrl('t').IsCtrl('t'));
  EXPECT_FALSE(KeyEvent::Char(U't').IsCtrl('t'));
}

}  // namespace
}  // namespace tolvane::ui
