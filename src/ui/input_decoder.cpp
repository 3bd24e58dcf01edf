// InputDecoder: the xterm/rxvt/Linux-console key grammar, SGR and X10 mouse reports, UTF-8 text.
#include "ui/input_decoder.hpp"

#include <optional>

#include "ui/utf8.hpp"

namespace tolvane::ui {
namespace {

// Turns raw terminal bytes into key, mouse and paste events. Feed appends bytes to pending_ and
// repeatedly asks Grammar::Next about position i. Each answer is an event, a count of bytes to
// skip, or Incomplete, which stops the loop and keeps the tail for the next Feed. Flush parses
// what is left in flush mode, so a lone ESC or a cut sequence still resolves, then empties the
// buffer. Text between the bracketed-paste markers is collected raw into one PasteEvent, even
// across several Feed calls. x10Held_ persists between calls so an X10 release can name its
// button. Sequences registered with AddSequence are used as fallbacks, and the longest match wins.
constexpr char kEsc = '\x1b';

// Event consumes length bytes and yields an event. Ignore consumes length bytes silently.
// Incomplete has length 0 and means "wait for more bytes".
enum class Outcome { Event, Ignore, Incomplete };

struct Parsed {
  Outcome outcome = Outcome::Ignore;
  std::size_t length = 0;
  std::optional<Event> event;
};

Parsed Incomplete() { return {Outcome::Incomplete, 0, std::nullopt}; }
Parsed Ignore(std::size_t len) { return {Outcome::Ignore, len, std::nullopt}; }
Parsed Emit(std::size_t len, Event e) { return {Outcome::Event, len, std::move(e)}; }

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Mod ModFromParam(int p) {
  // Parameters 0 and 1 mean no modifier. Example: 6 gives bits 5, which is Shift and Ctrl. Bit 8
  // is also reported as Alt.
  if (p < 2) return Mod::None;
  const int bits = p - 1;
  Mod m = Mod::None;
  if (bits & 1) m = m | Mod::Shift;
  if (bits & 2) m = m | Mod::Alt;
  if (bits & 4) m = m | Mod::Ctrl;
  if (bits & 8) m = m | Mod::Alt;
  return m;
}

// The key of "\e[N~" (vt220 numbering, rxvt's Home/End too).
std::optional<Key> TildeKey(int n) {
  // Numbers not listed give nullopt, and the caller then tries the registered sequences.
  switch (n) {
    case 1:
    case 7:
      return Key::Home;
    case 2:
      return Key::Insert;
    case 3:
      return Key::Delete;
    case 4:
    case 8:
      return Key::End;
    case 5:
      return Key::PgUp;
    case 6:
      return Key::PgDn;
    case 11:
      return Key::F1;
    case 12:
      return FKey(2);
    case 13:
      return FKey(3);
    case 14:
      return FKey(4);
    case 15:
      return FKey(5);
    case 17:
      return FKey(6);
    case 18:
      return FKey(7);
    case 19:
      return FKey(8);
    case 20:
      return FKey(9);
    case 21:
      return FKey(10);
    case 23:
      return FKey(11);
    case 24:
      return FKey(12);
    case 25:
      return FKey(13);
    case 26:
      return FKey(14);
    case 28:
      return FKey(15);
    case 29:
      return FKey(16);
    case 31:
      return FKey(17);
    case 32:
      return FKey(18);
    case 33:
      return FKey(19);
    case 34:
      return FKey(20);
    default:
      return std::nullopt;
  }
}

// The key of a letter final byte, shared by CSI and SS3 forms.
std::optional<Key> LetterKey(char c) {
  switch (c) {
    case 'A':
      return Key::Up;
    case 'B':
      return Key::Down;
    case 'C':
      return Key::Right;
    case 'D':
      return Key::Left;
    case 'H':
      return Key::Home;
    case 'F':
      return Key::End;
    case 'P':
      return Key::F1;
    case 'Q':
      return FKey(2);
    case 'R':
      return FKey(3);
    case 'S':
      return FKey(4);
    default:
      return std::nullopt;
  }
}

// A single byte or UTF-8 character outside escape sequences.
Parsed DecodeChar(std::string_view s, std::size_t i, bool flush) {
  const auto b = static_cast<unsigned char>(s[i]);
  switch (b) {
    case 0x00:
      // NUL is reported as Ctrl+Space.
      return Emit(1, KeyEvent::Char(U' ', Mod::Ctrl));
    case 0x08:
    // BS and DEL both become Backspace, so Ctrl+H is not seen separately.
    case 0x7F:
      return Emit(1, KeyEvent::Of(Key::Backspace));
    case 0x09:
      return Emit(1, KeyEvent::Of(Key::Tab));
    case 0x0D:
      return Emit(1, KeyEvent::Of(Key::Enter));
    case 0x1B:
      return Emit(1, KeyEvent::Of(Key::Escape));
    default:
      break;
  }
  // Tab, Enter and Backspace were handled above. Every other byte from 0x01 to 0x1A becomes Ctrl
  // plus a letter. Example: 0x01 is Ctrl+a, and 0x0A is Ctrl+j.
  if (b < 0x1B) return Emit(1, KeyEvent::Ctrl(static_cast<char>('a' + b - 1)));
  if (b < 0x20) return Emit(1, KeyEvent::Char(static_cast<char32_t>(b + 0x40), Mod::Ctrl));  // \ ] ^ _
  if (b < 0x80) return Emit(1, KeyEvent::Char(b));
  // A multi-byte character may be cut by the read; wait for the rest.
  const int need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  // It waits only if every byte present after the lead is a continuation byte. Example: a buffer
  // ending in E2 82 needs 3 bytes and returns Incomplete. A following ASCII byte makes it decode
  // right away.
  if (i + need > s.size() && !flush) {
    bool prefixOk = true;
    for (std::size_t k = i + 1; k < s.size(); ++k)
      prefixOk &= (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80;
    if (prefixOk) return Incomplete();
  }
  std::size_t pos = i;
  const char32_t cp = DecodeUtf8(s, pos);
  // Only a one-byte invalid sequence is dropped. Anything else DecodeUtf8 consumed becomes a
  // character event of that length.
  if (cp == kReplacement && pos - i == 1) return Ignore(1);  // a stray byte is not a key
  return Emit(pos - i, KeyEvent::Char(cp));
}

Parsed SgrMouse(std::string_view params, char final, std::size_t len, Clock::time_point now) {
  // v holds the button code, the column and the row. n counts separators, and exactly two are
  // required.
  int v[3] = {0, 0, 0};
  int n = 0;
  for (char c : params) {
    if (c == ';') {
      if (++n > 2) return Ignore(len);
    } else if (c >= '0' && c <= '9') {
      // Digits beyond 100000 are dropped, so an overlong number cannot overflow int.
      if (v[n] < 100000) v[n] = v[n] * 10 + (c - '0');
    } else {
      return Ignore(len);
    }
  }
  if (n != 2) return Ignore(len);
  const int b = v[0];
  MouseEvent m;
  // Terminal coordinates are 1-based. Column 1 becomes x 0, and a reported 0 becomes -1, which is
  // rejected below.
  m.x = v[1] - 1;
  m.y = v[2] - 1;
  m.when = now;
  if (b & 4) m.mods = m.mods | Mod::Shift;
  if (b & 8) m.mods = m.mods | Mod::Alt;
  if (b & 16) m.mods = m.mods | Mod::Ctrl;
  const int low = b & 3;
  // Bit 64 marks the wheel, and the low bits choose the direction (example: 65 is WheelDown). A
  // wheel report ending in 'm' is dropped.
  if (b & 64) {
    if (final == 'm') return Ignore(len);
    static constexpr MouseAction kWheel[] = {MouseAction::WheelUp, MouseAction::WheelDown,
                                             MouseAction::WheelLeft, MouseAction::WheelRight};
    m.action = kWheel[low];
  } else if (b & 32) {
    m.action = MouseAction::Move;
    static constexpr MouseButton kHeld[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                            MouseButton::None};
    m.button = kHeld[low];
  } else {
    // Outside motion, low bits 3 carry no button and are dropped. 'M' is a press and 'm' is a
    // release.
    if (low == 3) return Ignore(len);
    static constexpr MouseAction kDown[] = {MouseAction::LeftDown, MouseAction::MiddleDown,
                                            MouseAction::RightDown};
    static constexpr MouseAction kUp[] = {MouseAction::LeftUp, MouseAction::MiddleUp, MouseAction::RightUp};
    m.action = final == 'M' ? kDown[low] : kUp[low];
    m.button = static_cast<MouseButton>(low + 1);
  }
  if (m.x < 0 || m.y < 0) return Ignore(len);
  return Emit(len, m);
}

}  // namespace

InputDecoder::InputDecoder() = default;

void InputDecoder::AddSequence(std::string sequence, KeyEvent key) {
  // An empty sequence would match at every position with length 0, and Feed would then loop
  // forever without advancing.
  if (!sequence.empty()) extra_.emplace_back(std::move(sequence), key);
}

namespace {

struct Grammar {
  const std::vector<std::pair<std::string, KeyEvent>>& extra;
  // This is a reference, so X10Mouse's press and release bookkeeping writes straight back into the
  // decoder.
  MouseButton& x10Held;
  Clock::time_point now;

  std::optional<Parsed> Extra(std::string_view s, std::size_t i) const {
    const std::pair<std::string, KeyEvent>* best = nullptr;
    // The longest registered sequence starting at i wins. On equal lengths, the first one added is
    // kept.
    for (const auto& e : extra) {
      if (s.substr(i, e.first.size()) == e.first && (!best || e.first.size() > best->first.size())) best = &e;
    }
    if (!best) return std::nullopt;
    return Emit(best->first.size(), best->second);
  }

  // CSI: ESC [ params intermediates final.
  Parsed Csi(std::string_view s, std::size_t i, bool flush) const {
    const std::size_t start = i + 2;  // after ESC [
    // For ESC [ at the end of the buffer, it waits, or under flush reports Alt+[.
    if (start >= s.size()) return flush ? Emit(2, KeyEvent::Char(U'[', Mod::Alt)) : Incomplete();
    // Linux console F1..F5: ESC [ [ A..E
    if (s[start] == '[') {
      if (start + 1 >= s.size()) return flush ? Ignore(s.size() - i) : Incomplete();
      const char c = s[start + 1];
      // This is the Linux console form. Example: ESC [ [ C is F3. Other letters consume 4 bytes
      // and are ignored.
      if (c >= 'A' && c <= 'E') return Emit(4, KeyEvent::Of(FKey(c - 'A' + 1)));
      return Ignore(4);
    }
    // X10 mouse: ESC [ M cb cx cy
    if (s[start] == 'M') {
      // Three raw bytes must follow the M. start + 4 covers the last one at i + 5.
      if (start + 4 > s.size()) return flush ? Ignore(s.size() - i) : Incomplete();
      return X10Mouse(s, i);
    }
    std::size_t j = start;
    // Parameter bytes come first (0x30 to 0x3F: digits, ';', '<' and similar), then intermediate
    // bytes (0x20 to 0x2F).
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x30 &&
           static_cast<unsigned char>(s[j]) <= 0x3F)
      ++j;
    // rxvt marks Shift with '$', which is an intermediate byte; take it as a final.
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
           static_cast<unsigned char>(s[j]) <= 0x2F && s[j] != '$')
      ++j;
    if (j >= s.size()) return flush ? Ignore(s.size() - i) : Incomplete();
    const auto fb = static_cast<unsigned char>(s[j]);
    // A bad final byte is not consumed, so parsing resumes at it.
    if (fb != '$' && (fb < 0x40 || fb > 0x7E)) return Ignore(j - i);  // malformed: drop what we scanned
    const std::size_t len = j + 1 - i;
    const std::string_view params = s.substr(start, j - start);
    const char final = s[j];
    // A '<' first marks an SGR mouse report.
    if (!params.empty() && params[0] == '<') {
      if (final == 'M' || final == 'm') return SgrMouse(params.substr(1), final, len, now);
      return Ignore(len);
    }
    // Only the first two numeric parameters are read, and a third stops the scan. Any other
    // character such as '?' hands the sequence to the registered sequences.
    int p[2] = {0, 0};
    int n = 0;
    for (char c : params) {
      if (c == ';') {
        if (++n > 1) break;
      } else if (c >= '0' && c <= '9') {
        if (p[n] < 100000) p[n] = p[n] * 10 + (c - '0');
      } else {
        return ExtraOr(s, i, len);
      }
    }
    // The second parameter is the xterm modifier. Example: ESC [1;5A is Ctrl+Up.
    const Mod mods = ModFromParam(p[1]);
    switch (final) {
      case '~':
      case '^':
      case '$':
      case '@': {
        // Feed removes exact paste markers before the grammar runs. Markers that arrive here, as
        // during Flush, are dropped.
        if (p[0] == 200 || p[0] == 201) return Ignore(len);  // bracketed paste markers
        const auto k = TildeKey(p[0]);
        if (!k) return ExtraOr(s, i, len);
        Mod m = mods;
        // These are rxvt suffix modifiers. Example: ESC [3^ is Ctrl+Delete, and ESC [3@ is
        // Ctrl+Shift+Delete.
        if (final == '^') m = m | Mod::Ctrl;
        if (final == '$') m = m | Mod::Shift;
        if (final == '@') m = m | Mod::Ctrl | Mod::Shift;
        return Emit(len, KeyEvent::Of(*k, m));
      }
      case 'Z':
        // Shift is stripped because Backtab already implies it. Example: ESC [1;2Z is plain
        // Backtab.
        return Emit(len, KeyEvent::Of(Key::Backtab, mods & ~Mod::Shift));
      case 'a':
        return Emit(len, KeyEvent::Of(Key::Up, Mod::Shift));  // rxvt shifted arrows
      case 'b':
        return Emit(len, KeyEvent::Of(Key::Down, Mod::Shift));
      case 'c':
        return Emit(len, KeyEvent::Of(Key::Right, Mod::Shift));
      case 'd':
        return Emit(len, KeyEvent::Of(Key::Left, Mod::Shift));
      case 'I':
      case 'O':
        return Ignore(len);  // focus in / out
      default:
        break;
    }
    if (const auto k = LetterKey(final)) return Emit(len, KeyEvent::Of(*k, mods));
    return ExtraOr(s, i, len);
  }

  // A registered sequence found at i may have a different length than the scanned CSI and takes
  // precedence.
  Parsed ExtraOr(std::string_view s, std::size_t i, std::size_t len) const {
    if (auto e = Extra(s, i)) return *e;
    return Ignore(len);
  }

  // SS3: ESC O [modifier digits] final.
  Parsed Ss3(std::string_view s, std::size_t i, bool flush) const {
    // Digits between O and the final byte are read as a modifier, as in ESC O 5 A for Ctrl+Up.
    std::size_t j = i + 2;
    if (j >= s.size()) return flush ? Emit(2, KeyEvent::Char(U'O', Mod::Alt)) : Incomplete();
    int mod = 0;
    for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
      if (mod < 100000) mod = mod * 10 + (s[j] - '0');  // a long run of digits stays in range
    }
    // Under flush, a cut sequence is dropped together with its digits.
    if (j >= s.size()) return flush ? Ignore(j - i) : Incomplete();
    const std::size_t len = j + 1 - i;
    const char final = s[j];
    const Mod mods = ModFromParam(mod);
    // ESC O M is keypad Enter.
    if (final == 'M') return Emit(len, KeyEvent::Of(Key::Enter, mods));
    switch (final) {  // rxvt: Ctrl+arrows
      case 'a':
        return Emit(len, KeyEvent::Of(Key::Up, Mod::Ctrl));
      case 'b':
        return Emit(len, KeyEvent::Of(Key::Down, Mod::Ctrl));
      case 'c':
        return Emit(len, KeyEvent::Of(Key::Right, Mod::Ctrl));
      case 'd':
        return Emit(len, KeyEvent::Of(Key::Left, Mod::Ctrl));
      default:
        break;
    }
    if (const auto k = LetterKey(final)) return Emit(len, KeyEvent::Of(*k, mods));
    return ExtraOr(s, i, len);
  }

  Parsed X10Mouse(std::string_view s, std::size_t i) const {
    // The button byte is offset by 32. Coordinates are offset by 33, which is 32 plus 1-based
    // numbering, so byte 0x21 is cell 0.
    const int cb = static_cast<unsigned char>(s[i + 3]) - 32;
    MouseEvent m;
    m.x = static_cast<unsigned char>(s[i + 4]) - 33;
    m.y = static_cast<unsigned char>(s[i + 5]) - 33;
    m.when = now;
    if (cb & 4) m.mods = m.mods | Mod::Shift;
    if (cb & 8) m.mods = m.mods | Mod::Alt;
    if (cb & 16) m.mods = m.mods | Mod::Ctrl;
    const int low = cb & 3;
    if (cb & 64) {
      m.action = low == 0 ? MouseAction::WheelUp : MouseAction::WheelDown;
    } else if (cb & 32) {
      m.action = MouseAction::Move;
      m.button = low == 3 ? MouseButton::None : static_cast<MouseButton>(low + 1);
    } else if (low == 3) {  // X10 release does not say which button
      if (x10Held == MouseButton::None) return Ignore(6);
      static constexpr MouseAction kUp[] = {MouseAction::LeftUp, MouseAction::MiddleUp, MouseAction::RightUp};
      m.action = kUp[static_cast<int>(x10Held) - 1];
      m.button = x10Held;
      x10Held = MouseButton::None;
    } else {
      static constexpr MouseAction kDown[] = {MouseAction::LeftDown, MouseAction::MiddleDown,
                                              MouseAction::RightDown};
      m.action = kDown[low];
      m.button = static_cast<MouseButton>(low + 1);
      // Remembered for the X10 release that follows, which will not name the button.
      x10Held = m.button;
    }
    if (m.x < 0 || m.y < 0) return Ignore(6);
    return Emit(6, m);
  }

  Parsed Next(std::string_view s, std::size_t i, bool flush) const {
    if (s[i] != kEsc) return DecodeChar(s, i, flush);
    // A lone ESC at the end waits for more bytes, or under flush is Escape.
    if (i + 1 >= s.size()) return flush ? Emit(1, KeyEvent::Of(Key::Escape)) : Incomplete();
    const char c = s[i + 1];
    if (c == '[') return Csi(s, i, flush);
    if (c == 'O') return Ss3(s, i, flush);
    // Registered sequences are tried for ESC followed by anything other than [ or O.
    if (auto e = Extra(s, i)) return *e;
    // ESC before anything else is Alt: ESC x, ESC ESC [A (rxvt's Alt+Up).
    const Parsed inner = Next(s, i + 1, flush);
    if (inner.outcome == Outcome::Incomplete) return inner;
    if (inner.outcome == Outcome::Event) {
      if (auto* k = std::get_if<KeyEvent>(&*inner.event)) {
        KeyEvent alt = *k;
        alt.mods = alt.mods | Mod::Alt;
        return Emit(inner.length + 1, alt);
      }
    }
    return Ignore(inner.length + 1);
  }
};

}  // namespace

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

}  // namespace

bool InputDecoder::TakePaste(std::size_t& i) {
  const std::size_t end = pending_.find(kPasteEnd, i);
  if (end != std::string::npos) {
    paste_.append(pending_, i, end - i);
    i = end + kPasteEnd.size();
    pasting_ = false;
    return true;
  }
  // Keep a tail that may be the start of the end marker.
  std::size_t keep = 0;
  // Keeps the longest tail, at most 5 bytes, that is a prefix of the end marker. Example: pending
  // ending in ESC [ 2 keeps 3 bytes, so a marker split between reads is found next time.
  for (std::size_t k = std::min(kPasteEnd.size() - 1, pending_.size() - i); k > 0; --k) {
    if (std::string_view(pending_).substr(pending_.size() - k) == kPasteEnd.substr(0, k)) {
      keep = k;
      break;
    }
  }
  paste_.append(pending_, i, pending_.size() - i - keep);
  i = pending_.size() - keep;
  return false;
}

std::vector<Event> InputDecoder::Feed(std::string_view bytes, Clock::time_point now) {
  pending_.append(bytes);
  std::vector<Event> out;
  Grammar g{extra_, x10Held_, now};
  std::size_t i = 0;
  while (i < pending_.size()) {
    if (pasting_) {
      // While the paste is still open, the bytes up to the kept tail are consumed and the loop
      // stops until more input arrives.
      if (!TakePaste(i)) break;
      out.push_back(PasteEvent{std::move(paste_)});
      // Clearing after the move leaves paste_ empty for the next paste.
      paste_.clear();
      continue;
    }
    // Only a complete start marker is caught here. A partial one reaches Csi, which returns
    // Incomplete until the rest arrives.
    if (std::string_view(pending_).substr(i, kPasteStart.size()) == kPasteStart) {
      pasting_ = true;
      i += kPasteStart.size();
      continue;
    }
    const Parsed p = g.Next(pending_, i, false);
    // Incomplete keeps the bytes from i onward in pending_ for the next Feed.
    if (p.outcome == Outcome::Incomplete) break;
    if (p.event) out.push_back(*p.event);
    i += p.length;
  }
  pending_.erase(0, i);
  return out;
}

std::vector<Event> InputDecoder::Flush(Clock::time_point now) {
  std::vector<Event> out;
  if (pasting_) return out;  // the rest of the paste is still on its way
  Grammar g{extra_, x10Held_, now};
  std::size_t i = 0;
  while (i < pending_.size()) {
    const Parsed p = g.Next(pending_, i, true);
    if (p.event) out.push_back(*p.event);
    // Taking the max with 1 guarantees progress even if a parse reports zero length.
    i += std::max<std::size_t>(p.length, 1);
  }
  pending_.clear();
  return out;
}

}  // namespace tolvane::ui
