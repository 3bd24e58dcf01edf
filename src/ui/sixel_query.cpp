// The DA1 and cell-size queries and their replies; writing a sixel image at a cell.
#include "ui/sixel_query.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

namespace tolvane::ui {

namespace {

// Writes straight to the standard output descriptor, looping over partial writes and retrying when
// a signal interrupts; any other error or a zero-byte write ends it quietly with the rest unsent.
void writeAll(std::string_view s) {
  while (!s.empty()) {
    const auto n = ::write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The numeric parameters of a CSI sequence body like "62;4;22".
std::vector<int> params(std::string_view body) {
  // Starts with one zero so an empty body still yields one parameter; each ';' opens a new one and
  // any other non-digit is skipped, so "62;4;22" gives {62, 4, 22} and ";4" gives {0, 4}.
  std::vector<int> out{0};
  for (char c : body) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

}  // namespace

// Scans for "ESC [" sequences. A private one ending in 'c' is DA1 and a plain one ending in 't' is
// the cell-size reply. Every other byte, including the ESC of any unrecognised or unfinished
// sequence, is copied into stray one at a time.
TerminalReplies ParseTerminalReplies(std::string_view bytes) {
  TerminalReplies r;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      const bool privateMark = j < bytes.size() && bytes[j] == '?';
      if (privateMark) ++j;
      std::size_t k = j;
      while (k < bytes.size() && ((bytes[k] >= '0' && bytes[k] <= '9') || bytes[k] == ';')) ++k;
      if (k < bytes.size()) {
        const std::string_view body = bytes.substr(j, k - j);
        if (privateMark && bytes[k] == 'c') {
          r.complete = true;
          const auto p = params(body);
          // The first parameter is skipped, so "ESC [ ? 62;4;22 c" sets sixel because the second
          // parameter is 4.
          for (std::size_t n = 1; n < p.size(); ++n) r.sixel = r.sixel || p[n] == 4;
          i = k + 1;
          continue;
        }
        if (!privateMark && bytes[k] == 't') {
          const auto p = params(body);
          // The reply gives height before width, so "6;20;10" becomes a cell 10 wide and 20 high.
          if (p.size() == 3 && p[0] == 6 && p[1] > 0 && p[2] > 0) r.cell = PixelSize{p[2], p[1]};
          i = k + 1;
          continue;
        }
      }
    }
    r.stray.push_back(bytes[i]);
    ++i;
  }
  return r;
}

std::optional<PixelSize> QuerySixelCellSize(int timeoutMs, std::string& stray) {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return std::nullopt;
  // Anything still buffered in stdio goes out before the raw write, so the queries land after it.
  std::fflush(stdout);
  // The cell-size query is sent first so that its reply arrives before DA1, whose reply ends the
  // wait.
  writeAll("\x1b[16t\x1b[c");
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  TerminalReplies r;
  while (!r.complete) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[256];
    const auto n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    // The whole buffer is parsed again after each read, because one reply may arrive split over
    // several reads.
    r = ParseTerminalReplies(got);
  }
  if (!r.complete) r = ParseTerminalReplies(got);
  stray += r.stray;
  if (!r.sixel) return std::nullopt;
  if (r.cell) return r.cell;
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 && ws.ws_xpixel > 0 &&
      ws.ws_ypixel > 0) {
    // Integer division, so a 1600 by 900 pixel window of 160 by 45 cells gives cells 10 wide and
    // 20 high.
    return PixelSize{ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
  }
  return std::nullopt;
}

void WriteSixelAt(int x, int y, std::string_view sixel) {
  // "ESC 7" saves the cursor and "ESC 8" restores it; the position sequence counts from 1, hence
  // the +1 on both coordinates.
  std::string out = "\x1b" "7\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
  out.append(sixel);
  out += "\x1b" "8";
  std::fflush(stdout);
  writeAll(out);
}

}  // namespace tolvane::ui
