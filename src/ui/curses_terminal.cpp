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
#include <termios.h>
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

// The self-pipe the signal handlers write the signal number to; the loop polls its read end.
int g_signalWrite = -1;
struct sigaction g_prevWinch {};

// Signals that end the program: the loop stops, the terminal is given back,
// and the program exits with 128 + the signal.
constexpr int kExitSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Signals of a crash: the terminal is restored with async-signal-safe calls,
// then the signal is raised again with its default action.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

volatile sig_atomic_t g_exitSignal = 0;

// What a crash handler writes: every mode we set reset, cursor shown, the
// alternate screen left. Filled at start-up, read only from handlers.
char g_restore[512];
std::size_t g_restoreLen = 0;
termios g_shellModes{};
bool g_haveShellModes = false;

void RestoreTerminalAsyncSafe() {
  std::size_t off = 0;
  while (off < g_restoreLen) {
    const auto n = ::write(STDOUT_FILENO, g_restore + off, g_restoreLen - off);
    if (n <= 0) break;
    off += static_cast<std::size_t>(n);
  }
  if (g_haveShellModes) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_shellModes);
}

void NotifyLoop(int sig) {
  if (g_signalWrite >= 0) {
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const auto n = ::write(g_signalWrite, &c, 1);
  }
}

void OnWinch(int sig) {
  const int saved = errno;
  NotifyLoop(sig);
  // ncurses keeps its own handler; let it run too.
  if (!(g_prevWinch.sa_flags & SA_SIGINFO) && g_prevWinch.sa_handler != SIG_DFL &&
      g_prevWinch.sa_handler != SIG_IGN && g_prevWinch.sa_handler != nullptr) {
    g_prevWinch.sa_handler(sig);
  }
  errno = saved;
}

void OnExitSignal(int sig) {
  const int saved = errno;
  if (g_exitSignal != 0) {
    // A second request while the first is still waiting for the loop (which
    // may be busy): give the terminal back now and go.
    RestoreTerminalAsyncSafe();
    ::_exit(128 + sig);
  }
  g_exitSignal = sig;
  NotifyLoop(sig);
  errno = saved;
}

void OnStop(int sig) {
  const int saved = errno;
  NotifyLoop(sig);
  errno = saved;
}

void OnCrash(int sig) {
  RestoreTerminalAsyncSafe();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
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
  ColorDepth depth = ColorDepth::Mono;
  bool defaultColors = false;  // -1 is allowed as a colour (use_default_colors worked)
  bool paste = false;          // bracketed paste mode is on
  int escDelayMs = 25;
  FunctionKeyStyle keyStyle = FunctionKeyStyle::Modifiers;
  InputDecoder decoder;
  Clock::time_point lastInput{};
  int signalRead = -1;
  int signalWrite = -1;
  std::vector<std::pair<int, struct sigaction>> savedActions;
  int exitSignal = 0;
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

namespace {

// The modes written by hand (mouse, bracketed paste) are not reset by endwin.
constexpr const char* kModesOff = "\x1b[?2004l\x1b[?1006l\x1b[?1002l";

// Fills g_restore from the terminfo entry: modes off, attributes reset,
// cursor shown, alternate screen left.
void PrepareCrashRestore() {
  std::string seq = kModesOff;
  const std::string sgr0 = Cap("sgr0");
  seq += sgr0.empty() ? "\x1b[m" : sgr0;
  const std::string cnorm = Cap("cnorm");
  seq += cnorm.empty() ? "\x1b[?25h" : cnorm;
  seq += Cap("rmcup");
  seq += "\r\n";
  g_restoreLen = std::min(seq.size(), sizeof g_restore);
  std::memcpy(g_restore, seq.data(), g_restoreLen);
}

}  // namespace

void CursesTerminal::InstallSignals() {
  auto install = [this](int sig, void (*handler)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    struct sigaction old {};
    if (sigaction(sig, &sa, &old) == 0) s_->savedActions.emplace_back(sig, old);
  };
  g_exitSignal = 0;
  for (int sig : kExitSignals) install(sig, OnExitSignal, SA_RESTART);
  for (int sig : kCrashSignals) install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
  install(SIGTSTP, OnStop, SA_RESTART);
}

void CursesTerminal::RestoreSignals() {
  for (auto it = s_->savedActions.rbegin(); it != s_->savedActions.rend(); ++it) {
    sigaction(it->first, &it->second, nullptr);
  }
  s_->savedActions.clear();
}

Status CursesTerminal::Start() {
  if (s_->started) return Ok();
  // UTF-8 output and input need a UTF-8 LC_CTYPE; C.UTF-8 is always there on Debian.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Exported LINES/COLUMNS would pin the size and defeat resizing.
  ::unsetenv("LINES");
  ::unsetenv("COLUMNS");
  s_->escDelayMs = EscapeDelayMs();
  g_haveShellModes = ::tcgetattr(STDIN_FILENO, &g_shellModes) == 0;

  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    s_->signalRead = fds[0];
    s_->signalWrite = fds[1];
    g_signalWrite = fds[1];
  }
  // Installed before newterm, so that ncurses leaves these signals to us.
  InstallSignals();

  const char* term = std::getenv("TERM");
  const std::string termName = term ? term : "";
  // newterm, unlike initscr, returns NULL on an unusable terminal instead of exiting.
  s_->screen = newterm(nullptr, stdout, stdin);
  if (s_->screen == nullptr) {
    CloseSignalPipe();
    return Errorf("cannot initialise terminal \"{}\"", termName);
  }
  set_term(s_->screen);
  // A full-screen program needs to move the cursor.
  if (Cap("cup").empty()) {
    endwin();
    delscreen(s_->screen);
    s_->screen = nullptr;
    CloseSignalPipe();
    return Errorf("terminal \"{}\" cannot move the cursor", termName);
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // InputDecoder reads the bytes itself
  intrflush(stdscr, FALSE);
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  curs_set(0);
  // Without colours (vt100, vt220, xterm-mono) no colour call may be made:
  // the styles become attributes.
  bool colours = false;
  if (has_colors() && start_color() == OK) {
    colours = true;
    s_->defaultColors = use_default_colors() == OK;
  }
  s_->depth = DepthFor(colours, colours ? COLORS : 0, tigetflag(const_cast<char*>("RGB")) > 0);
  PrepareCrashRestore();

  // Shifted function keys: xterm-style entries describe Shift+F1 with a
  // modifier parameter (kf13=\E[1;2P); rxvt and the console continue the
  // plain numbering (kf13=\E[25~).
  const std::string kf13 = Cap("kf13");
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

  if (s_->signalWrite >= 0) {
    // Installed after newterm so that ncurses' own handler is kept and chained.
    struct sigaction sa {};
    sa.sa_handler = OnWinch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &g_prevWinch);
  }
  // Pasted text arrives between markers instead of as typed keys.
  WriteRaw("\x1b[?2004h");
  s_->paste = true;
  s_->width = COLS;
  s_->height = LINES;
  s_->started = true;
  s_->repaint = true;
  return Ok();
}

void CursesTerminal::CloseSignalPipe() {
  RestoreSignals();
  g_signalWrite = -1;
  if (s_->signalRead >= 0) ::close(s_->signalRead);
  if (s_->signalWrite >= 0) ::close(s_->signalWrite);
  s_->signalRead = s_->signalWrite = -1;
}

void CursesTerminal::Finish() {
  if (!s_->started) return;
  WriteRaw(kModesOff);
  s_->mouse = false;
  s_->paste = false;
  if (s_->signalWrite >= 0) sigaction(SIGWINCH, &g_prevWinch, nullptr);
  curs_set(1);
  endwin();
  delscreen(s_->screen);
  s_->screen = nullptr;
  s_->started = false;
  // The exit signals stay ours until the terminal is back to normal.
  CloseSignalPipe();
  g_restoreLen = 0;
}

void CursesTerminal::Suspend() {
  if (!s_->started) return;
  const bool mouse = s_->mouse;
  WriteRaw(kModesOff);
  curs_set(1);
  endwin();
  // Stop like any job: the default action of SIGTSTP, for the whole process
  // group (a wrapper shell stops with us).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t tstp, old;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, &old);
  ::kill(0, SIGTSTP);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued: take the terminal again; the size may have changed meanwhile.
  reset_prog_mode();
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  s_->width = COLS;
  s_->height = LINES;
  WriteRaw("\x1b[?2004h");
  if (mouse) EnableMouse(true);
  s_->repaint = true;
}

int CursesTerminal::ExitSignal() const { return s_->exitSignal; }

int CursesTerminal::Width() const { return s_->width; }
int CursesTerminal::Height() const { return s_->height; }

std::vector<int> CursesTerminal::WaitFds() const {
  std::vector<int> fds{STDIN_FILENO};
  if (s_->signalRead >= 0) fds.push_back(s_->signalRead);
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
  if (s_->signalRead >= 0) {
    char buf[16];
    bool resized = false;
    bool stop = false;
    for (;;) {
      const auto n = ::read(s_->signalRead, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t k = 0; k < n; ++k) {
        const int sig = static_cast<unsigned char>(buf[k]);
        if (sig == SIGWINCH) resized = true;
        if (sig == SIGTSTP) stop = true;
      }
    }
    if (g_exitSignal != 0) {
      // The loop ends, Finish gives the terminal back, the program exits.
      s_->exitSignal = g_exitSignal;
      s_->closed = true;
      return out;
    }
    if (stop) {
      Suspend();
      resized = false;
      out.emplace_back(std::in_place_type<ResizeEvent>, s_->width, s_->height);
    }
    if (resized) {
      winsize ws{};
      if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resizeterm(ws.ws_row, ws.ws_col);
      }
      s_->width = COLS;
      s_->height = LINES;
      s_->repaint = true;
      out.emplace_back(std::in_place_type<ResizeEvent>, s_->width, s_->height);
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
  std::vector<Event> decoded;
  if (!bytes.empty()) {
    s_->lastInput = now;
    decoded = s_->decoder.Feed(bytes, now);
  } else if (s_->decoder.HasPending() && now - s_->lastInput >= std::chrono::milliseconds(s_->escDelayMs)) {
    decoded = s_->decoder.Flush(now);
  }
  out.insert(out.end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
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
  // Neighbouring cells nearly always share their style: remember the last one.
  Style last;
  int lastPair = -2;
  attr_t lastAttrs = A_NORMAL;
  for (int y = 0; y < h; ++y) {
    const auto row = canvas.Row(y);
    const auto old = s_->shown.Row(y);
    // Only rows that changed are handed to curses.
    if (!s_->repaint && std::equal(row.begin(), row.end(), old.begin(), old.end())) continue;
    bool perCell = false;  // wide characters and marks go cell by cell
    std::vector<bool> covered(static_cast<std::size_t>(w), false);  // right halves of wide characters
    for (int x = 0; x < w; ++x) {
      const Cell& c = row[x];
      wchar_t wc[4] = {static_cast<wchar_t>(c.ch), 0, 0, 0};
      if (c.ch == kWideTail) {
        // Covered by the wide character on its left; kept only as padding.
        wc[0] = L' ';
        perCell = true;
      } else if (c.ch < 0x20 || c.ch >= 0x7F) {
        // The canvas measured with CharWidth; a character the terminal's
        // locale measures otherwise is replaced so columns stay aligned.
        const bool wide = x + 1 < w && row[x + 1].ch == kWideTail;
        if (::wcwidth(wc[0]) != (wide ? 2 : 1)) wc[0] = static_cast<wchar_t>(wide ? L'?' : kReplacement);
        if (::wcwidth(wc[0]) != 1 && !wide) wc[0] = L'?';
        if (wide) perCell = true;
        if (wide && ::wcwidth(wc[0]) == 2) covered[static_cast<std::size_t>(x) + 1] = true;
      }
      for (std::size_t m = 0; m < c.marks.size() && c.marks[m] != 0; ++m) {
        wc[m + 1] = static_cast<wchar_t>(c.marks[m]);
        perCell = true;
      }
      if (lastPair == -2 || !(c.style == last)) {
        const TerminalStyle ts = ResolveStyle(c.style, s_->depth);
        int pair = 0;
        if (s_->depth != ColorDepth::Mono && (ts.fg != -1 || ts.bg != -1)) {
          int fg = ts.fg;
          int bg = ts.bg;
          if (!s_->defaultColors) {
            if (fg < 0) fg = COLOR_WHITE;
            if (bg < 0) bg = COLOR_BLACK;
          }
          pair = std::max(0, alloc_pair(fg, bg));
        }
        last = c.style;
        lastPair = pair;
        lastAttrs = CursesAttrs(ts.attrs);
      }
      int pair = lastPair;
      setcchar(&line[x], wc, lastAttrs, 0, &pair);
    }
    if (!perCell) {
      mvwadd_wchnstr(stdscr, y, 0, line.data(), w);
      continue;
    }
    for (int x = 0; x < w; ++x) {
      if (covered[static_cast<std::size_t>(x)]) continue;  // drawn with its left half
      mvwadd_wch(stdscr, y, x, &line[x]);
    }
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

int CursesTerminal::ColorCount() const {
  switch (s_->depth) {
    case ColorDepth::Mono:
      return 0;
    case ColorDepth::Ansi8:
      return 8;
    case ColorDepth::Ansi16:
      return 16;
    case ColorDepth::Palette256:
      return 256;
    case ColorDepth::Direct:
      return 1 << 24;
  }
  return 0;
}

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
