// CursesTerminal: ncursesw start-up, byte input through InputDecoder, SGR mouse modes, colour pairs,
// dirty-row flush.
#include "ui/curses_terminal.hpp"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "ui/input_decoder.hpp"
#include "ui/palette.hpp"
#include "ui/utf8.hpp"

// curses.h and term.h define macros with ordinary names; keep them out of the code below.
#undef Key
#undef lines
#undef columns

namespace tolvane::ui {
namespace {

// Written by the SIGWINCH handler; the loop polls its read end.
int g_winchWrite = -1;
struct sigaction g_prevWinch {};

void OnWinch(int sig) {
  const int saved = errno;
  if (g_winchWrite >= 0) {
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_winchWrite, &c, 1);
  }
  // ncurses keeps its own handler; let it run too.
  if (!(g_prevWinch.sa_flags & SA_SIGINFO) && g_prevWinch.sa_handler != SIG_DFL &&
      g_prevWinch.sa_handler != SIG_IGN && g_prevWinch.sa_handler != nullptr) {
    g_prevWinch.sa_handler(sig);
  }
  errno = saved;
}

void WriteRaw(const char* s) {
  std::fflush(stdout);
  std::size_t len = std::strlen(s);
  while (len > 0) {
    const auto n = ::write(STDOUT_FILENO, s, len);
    if (n <= 0) return;
    s += n;
    len -= static_cast<std::size_t>(n);
  }
}

// A terminfo string capability, or "" when the entry lacks it.
std::string Cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
  return s;
}

int EscapeDelayMs() {
  if (const char* e = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    const long v = std::strtol(e, &end, 10);
    if (end != e && v >= 0 && v < 10000) return static_cast<int>(v);
  }
  return 25;
}

}  // namespace

struct CursesTerminal::State {
  SCREEN* screen = nullptr;
  bool started = false;
  bool mouse = false;
  bool direct = false;
  int colors = 8;
  int escDelayMs = 25;
  FunctionKeyStyle keyStyle = FunctionKeyStyle::Modifiers;
  InputDecoder decoder;
  Clock::time_point lastInput{};
  int winchRead = -1;
  int winchWrite = -1;
  Canvas shown;  // what the terminal shows, for dirty-row detection
  bool repaint = true;
  bool closed = false;
  int width = 0;
  int height = 0;
  // Sixel images: asked once; input that came with the replies waits for ReadEvents.
  bool sixelAsked = false;
  std::optional<PixelSize> sixelCell;
  std::string strayInput;
  std::optional<CanvasImage> image;  // the image on the screen
};

CursesTerminal::CursesTerminal() : s_(std::make_unique<State>()) {}

CursesTerminal::~CursesTerminal() { Finish(); }

Status CursesTerminal::Start() {
  if (s_->started) return Ok();
  // UTF-8 output and input need a UTF-8 LC_CTYPE; C.UTF-8 is always there on Debian.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Exported LINES/COLUMNS would pin the size and defeat resizing.
  ::unsetenv("LINES");
  ::unsetenv("COLUMNS");
  s_->escDelayMs = EscapeDelayMs();

  const char* term = std::getenv("TERM");
  // newterm, unlike initscr, returns NULL on an unusable terminal instead of exiting.
  s_->screen = newterm(nullptr, stdout, stdin);
  if (s_->screen == nullptr) return Errorf("cannot initialise terminal \"{}\"", term ? term : "");
  set_term(s_->screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // InputDecoder reads the bytes itself
  intrflush(stdscr, FALSE);
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  curs_set(0);
  if (has_colors()) {
    start_color();
    use_default_colors();
    s_->colors = COLORS;
  }
  s_->direct = tigetflag(const_cast<char*>("RGB")) > 0;

  // Shifted function keys: xterm-style entries describe Shift+F1 with a
  // modifier parameter (kf13=\E[1;2P); rxvt and the console continue the
  // plain numbering (kf13=\E[25~).
  const std::string kf13 = Cap("kf13");
  const std::string termName = term ? term : "";
  if ((!kf13.empty() && kf13.find(';') == std::string::npos) || termName.rfind("rxvt", 0) == 0 ||
      termName.rfind("linux", 0) == 0) {
    s_->keyStyle = FunctionKeyStyle::Continued;
  }
  // The terminfo entry may know sequences our grammar does not.
  static const std::pair<const char*, Key> kCaps[] = {
      {"kcuu1", Key::Up},   {"kcud1", Key::Down}, {"kcub1", Key::Left},   {"kcuf1", Key::Right},
      {"khome", Key::Home}, {"kend", Key::End},   {"kich1", Key::Insert}, {"kdch1", Key::Delete},
      {"kpp", Key::PgUp},   {"knp", Key::PgDn},   {"kcbt", Key::Backtab}, {"kent", Key::Enter},
  };
  for (const auto& [cap, key] : kCaps) {
    const std::string seq = Cap(cap);
    if (!seq.empty() && seq[0] == '\x1b') s_->decoder.AddSequence(seq, KeyEvent::Of(key));
  }
  for (int n = 1; n <= 24; ++n) {
    const std::string seq = Cap(("kf" + std::to_string(n)).c_str());
    if (seq.empty() || seq[0] != '\x1b') continue;
    KeyEvent k = KeyEvent::Of(FKey(n));
    if (n > 12 && s_->keyStyle == FunctionKeyStyle::Modifiers) k = KeyEvent::Of(FKey(n - 12), Mod::Shift);
    s_->decoder.AddSequence(seq, k);
  }

  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    s_->winchRead = fds[0];
    s_->winchWrite = fds[1];
    g_winchWrite = fds[1];
    // Installed after newterm so that ncurses' own handler is kept and chained.
    struct sigaction sa {};
    sa.sa_handler = OnWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &g_prevWinch);
  }
  s_->width = COLS;
  s_->height = LINES;
  s_->started = true;
  s_->repaint = true;
  return Ok();
}

void CursesTerminal::Finish() {
  if (!s_->started) return;
  if (s_->mouse) EnableMouse(false);
  if (s_->winchWrite >= 0) {
    sigaction(SIGWINCH, &g_prevWinch, nullptr);
    g_winchWrite = -1;
    ::close(s_->winchRead);
    ::close(s_->winchWrite);
    s_->winchRead = s_->winchWrite = -1;
  }
  curs_set(1);
  endwin();
  delscreen(s_->screen);
  s_->screen = nullptr;
  s_->started = false;
}

int CursesTerminal::Width() const { return s_->width; }
int CursesTerminal::Height() const { return s_->height; }

std::vector<int> CursesTerminal::WaitFds() const {
  std::vector<int> fds{STDIN_FILENO};
  if (s_->winchRead >= 0) fds.push_back(s_->winchRead);
  return fds;
}

int CursesTerminal::PendingTimeoutMs() const {
  if (!s_->strayInput.empty()) return 0;
  if (!s_->decoder.HasPending()) return -1;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s_->lastInput).count();
  return static_cast<int>(std::max<long long>(0, s_->escDelayMs - waited));
}

std::vector<Event> CursesTerminal::ReadEvents() {
  std::vector<Event> out;
  if (s_->winchRead >= 0) {
    char buf[16];
    bool resized = false;
    while (::read(s_->winchRead, buf, sizeof buf) > 0) resized = true;
    if (resized) {
      winsize ws{};
      if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resizeterm(ws.ws_row, ws.ws_col);
      }
      s_->width = COLS;
      s_->height = LINES;
      s_->repaint = true;
      out.push_back(ResizeEvent{s_->width, s_->height});
    }
  }
  // Read whatever is there without blocking: poll before every read.
  std::string bytes = std::move(s_->strayInput);
  s_->strayInput.clear();
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
    char buf[4096];
    const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      // The terminal went away; polling it again would spin.
      s_->closed = true;
      break;
    }
    if (n < 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    if (bytes.size() > (1 << 16)) break;
  }
  const auto now = Clock::now();
  if (!bytes.empty()) {
    s_->lastInput = now;
    for (auto& e : s_->decoder.Feed(bytes, now)) out.push_back(std::move(e));
  } else if (s_->decoder.HasPending() && now - s_->lastInput >= std::chrono::milliseconds(s_->escDelayMs)) {
    for (auto& e : s_->decoder.Flush(now)) out.push_back(std::move(e));
  }
  return out;
}

namespace {

attr_t CursesAttrs(Attr a) {
  attr_t r = A_NORMAL;
  if (Has(a, Attr::Bold)) r |= A_BOLD;
  if (Has(a, Attr::Underline)) r |= A_UNDERLINE;
  if (Has(a, Attr::Reverse)) r |= A_REVERSE;
  if (Has(a, Attr::Dim)) r |= A_DIM;
  if (Has(a, Attr::Italic)) r |= A_ITALIC;
  if (Has(a, Attr::Blink)) r |= A_BLINK;
  return r;
}

// A colour number the terminal can show: palette entries beyond COLORS fall
// back to the nearest of the colours it has.
int Fit(int number, int colors, bool direct) {
  if (number < 0 || direct || number < colors) return number;
  const std::uint32_t rgb = PaletteRgb(number);
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < colors && i < 16; ++i) {
    const std::uint32_t c = PaletteRgb(i);
    long d = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
      const long diff = static_cast<long>((rgb >> sh) & 0xFF) - static_cast<long>((c >> sh) & 0xFF);
      d += diff * diff;
    }
    if (bestDist < 0 || d < bestDist) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

}  // namespace

void CursesTerminal::Flush(const Canvas& canvas) {
  if (!s_->started) return;
  const int w = std::min(canvas.Width(), COLS);
  const int h = std::min(canvas.Height(), LINES);
  // An image that goes or moves leaves pixels curses knows nothing about.
  if (s_->image && (!canvas.Image() || !(canvas.Image()->area == s_->image->area))) s_->repaint = true;
  if (s_->repaint || s_->shown.Width() != canvas.Width() || s_->shown.Height() != canvas.Height()) {
    s_->shown.Resize(canvas.Width(), canvas.Height());
    clearok(curscr, TRUE);
    s_->repaint = true;
  }
  std::vector<cchar_t> line(static_cast<std::size_t>(w) + 1);
  // Neighbouring cells nearly always share their colours: remember the last pair.
  Color lastFg, lastBg;
  int lastPair = -2;
  for (int y = 0; y < h; ++y) {
    const auto row = canvas.Row(y);
    const auto old = s_->shown.Row(y);
    // Only rows that changed are handed to curses.
    if (!s_->repaint && std::equal(row.begin(), row.end(), old.begin(), old.end())) continue;
    for (int x = 0; x < w; ++x) {
      const Cell& c = row[x];
      wchar_t wc[2] = {static_cast<wchar_t>(c.ch), 0};
      // One cell per code point: characters the terminal would draw wider
      // or narrower than one cell are replaced so columns stay aligned.
      if (c.ch < 0x20 || c.ch >= 0x7F) {
        if (::wcwidth(wc[0]) != 1) wc[0] = static_cast<wchar_t>(kReplacement);
        if (::wcwidth(wc[0]) != 1) wc[0] = L'?';
      }
      int pair = lastPair;
      if (pair == -2 || !(c.style.fg == lastFg) || !(c.style.bg == lastBg)) {
        const int fg = Fit(TerminalColorNumber(c.style.fg, s_->direct), s_->colors, s_->direct);
        const int bg = Fit(TerminalColorNumber(c.style.bg, s_->direct), s_->colors, s_->direct);
        pair = 0;
        if (fg != -1 || bg != -1) pair = alloc_pair(fg, bg);
        if (pair < 0) pair = 0;
        lastFg = c.style.fg;
        lastBg = c.style.bg;
        lastPair = pair;
      }
      setcchar(&line[x], wc, CursesAttrs(c.style.attrs), 0, &pair);
    }
    mvwadd_wchnstr(stdscr, y, 0, line.data(), w);
  }
  s_->shown = canvas;
  const bool repainted = s_->repaint;
  s_->repaint = false;
  if (const auto cur = canvas.Cursor()) {
    curs_set(1);
    wmove(stdscr, cur->y, cur->x);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  flushImage(canvas, repainted);
}

void CursesTerminal::flushImage(const Canvas& canvas, bool repainted) {
  const auto& img = canvas.Image();
  if (!img || !img->sixel || !s_->sixelCell) {
    s_->image.reset();
    return;
  }
  if (!repainted && s_->image && s_->image->sixel == img->sixel && s_->image->area == img->area) return;
  WriteSixelAt(img->area.x, img->area.y, *img->sixel);
  s_->image = img;
}

int CursesTerminal::ColorCount() const { return s_->direct ? 1 << 24 : s_->colors; }

std::optional<PixelSize> CursesTerminal::SixelCellSize() {
  if (!s_->started) return std::nullopt;
  if (!s_->sixelAsked) {
    s_->sixelAsked = true;
    s_->sixelCell = QuerySixelCellSize(300, s_->strayInput);
  }
  return s_->sixelCell;
}

void CursesTerminal::Invalidate() { s_->repaint = true; }

void CursesTerminal::EnableMouse(bool on) {
  if (!s_->started) return;
  // Button-event tracking (drag) with SGR coordinates (no 223-column limit);
  // ncurses' own mouse support is left off.
  WriteRaw(on ? "\x1b[?1002h\x1b[?1006h" : "\x1b[?1006l\x1b[?1002l");
  s_->mouse = on;
}

bool CursesTerminal::Closed() const { return s_->closed; }

FunctionKeyStyle CursesTerminal::GetFunctionKeyStyle() const { return s_->keyStyle; }

}  // namespace tolvane::ui
