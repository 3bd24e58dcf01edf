// ZX Spectrum BASIC listing: token and character tables, line reading and spacing.
#include "helpers/zx_basic.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace tolvane {
namespace {

// 0x81-0xA2: further keyword codes; 0xA3-0xA4: 128K BASIC; 0xA5-0xFF: 48K BASIC.
// clang-format off
constexpr std::string_view kKeywords[] = {
    "TIME",     "PRIVATE", "IF",      "ENDIF",    "EXIT",    "REF",     "PEEK$",   "REG",      "DPOKE",
    "DPEEK",    "MOD",     "<<",      ">>",       "UNTIL",   "ERROR",   "ON",      "DEFPROC",  "ENDPROC",
    "PROC",     "LOCAL",   "DRIVER",  "WHILE",    "REPEAT",  "ELSE",    "REMOUNT", "BANK",     "TILE",
    "LAYER",    "PALETTE", "SPRITE",  "PWD",      "CD",      "MKDIR",   "RMDIR",   "SPECTRUM", "PLAY",
    "RND",      "INKEY$",  "PI",      "FN",       "POINT",   "SCREEN$", "ATTR",    "AT",       "TAB",
    "VAL$",     "CODE",    "VAL",     "LEN",      "SIN",     "COS",     "TAN",     "ASN",      "ACS",
    "ATN",      "LN",      "EXP",     "INT",      "SQR",     "SGN",     "ABS",     "PEEK",     "IN",
    "USR",      "STR$",    "CHR$",    "NOT",      "BIN",     "OR",      "AND",     "<=",       ">=",
    "<>",       "LINE",    "THEN",    "TO",       "STEP",    "DEF FN",  "CAT",     "FORMAT",   "MOVE",
    "ERASE",    "OPEN #",  "CLOSE #", "MERGE",    "VERIFY",  "BEEP",    "CIRCLE",  "INK",      "PAPER",
    "FLASH",    "BRIGHT",  "INVERSE", "OVER",     "OUT",     "LPRINT",  "LLIST",   "STOP",     "READ",
    "DATA",     "RESTORE", "NEW",     "BORDER",   "CONTINUE", "DIM",    "REM",     "FOR",      "GO TO",
    "GO SUB",   "INPUT",   "LOAD",    "LIST",     "LET",     "PAUSE",   "NEXT",    "POKE",     "PRINT",
    "PLOT",     "RUN",     "SAVE",    "RANDOMIZE", "IF",     "CLS",     "DRAW",    "CLEAR",    "RETURN",
    "COPY",
};
// clang-format on
static_assert(std::size(kKeywords) == 0x100 - 0x81);

constexpr std::uint8_t kREM = 0xEA;

constexpr std::array<std::string_view, 256> makeTokens() {
  std::array<std::string_view, 256> t{};
  t[':'] = ":";
  t[';'] = ";";
  t['<'] = "<";
  t['>'] = ">";
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) t[0x81 + i] = kKeywords[i];
  return t;
}
constexpr auto kTokens = makeTokens();

// The blank block graphic. Unicode has no empty quadrant character; the blank
// braille cell looks the same and, unlike a space, is neither trimmed nor
// taken for white space.
constexpr std::string_view kBlankGraphic = "\u2800";

// Inside strings and comments: the pound sign, the copyright sign, the 2x2
// block graphics (bit 0 upper right, 1 upper left, 2 lower right, 3 lower
// left) and the user-defined graphics \A to \U.
constexpr std::array<std::string_view, 256> makeCharacters() {
  std::array<std::string_view, 256> t{};
  t[0x60] = "\u00A3";
  t[0x7F] = "\u00A9";
  t[0x80] = kBlankGraphic;
  constexpr std::string_view kBlocks[] = {"\u259D", "\u2598", "\u2580", "\u2597", "\u2590",
                                          "\u259A", "\u259C", "\u2596", "\u259E", "\u258C",
                                          "\u259B", "\u2584", "\u259F", "\u2599", "\u2588"};
  for (std::size_t i = 0; i < std::size(kBlocks); ++i) t[0x81 + i] = kBlocks[i];
  constexpr std::string_view kUDG[] = {"\\A", "\\B", "\\C", "\\D", "\\E", "\\F", "\\G",
                                       "\\H", "\\I", "\\J", "\\K", "\\L", "\\M", "\\N",
                                       "\\O", "\\P", "\\Q", "\\R", "\\S", "\\T", "\\U"};
  for (std::size_t i = 0; i < std::size(kUDG); ++i) t[0x90 + i] = kUDG[i];
  return t;
}
constexpr auto kCharacters = makeCharacters();

bool isToken(int b) { return b >= 0 && !kTokens[static_cast<std::size_t>(b)].empty(); }

// The byte as the code point of the same value (Latin-1), in UTF-8.
void appendLatin1(std::string& out, std::uint8_t b) {
  if (b < 0x80) {
    out += static_cast<char>(b);
  } else {
    out += static_cast<char>(0xC0 | (b >> 6));
    out += static_cast<char>(0x80 | (b & 0x3F));
  }
}

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Colour and position control codes, 16 to 23. Each takes the bytes after it
// as its parameters, whatever they are (one; two for AT and TAB), as the ROM's
// print routine does: they list as "{INK 2}", "{AT 5,10}" or "{TAB 300}"
// (TAB's two bytes are one number, low byte first), never as characters or
// keywords.
constexpr std::uint8_t kFirstControl = 0x10, kLastControl = 0x17, kAT = 0x16, kTAB = 0x17;
constexpr std::string_view kControlNames[] = {"INK", "PAPER", "FLASH", "BRIGHT", "INVERSE", "OVER", "AT", "TAB"};

bool isControl(std::uint8_t b) { return b >= kFirstControl && b <= kLastControl; }

// Writes the control code `code` with the parameter bytes at the start of
// `rest` and returns how many it took. The end mark of the line is never a
// parameter: a parameter it cuts off shows as "?", and the line ends there as
// the ROM's LIST ends it.
std::size_t appendControl(std::string& out, std::uint8_t code, std::span<const std::uint8_t> rest) {
  const std::size_t wanted = code == kAT || code == kTAB ? 2 : 1;
  std::size_t have = 0;
  while (have < wanted && have < rest.size() && rest[have] != 0x0D) ++have;
  const auto param = [&](std::size_t i) { return i < have ? std::to_string(rest[i]) : std::string("?"); };
  out += '{';
  out += kControlNames[code - kFirstControl];
  out += ' ';
  if (code == kAT) {
    out += param(0) + "," + param(1);
  } else if (code == kTAB) {
    out += have == 2 ? std::to_string(rest[0] | rest[1] << 8) : std::string("?");
  } else {
    out += param(0);
  }
  out += '}';
  return have;
}

constexpr int kNone = -1;
constexpr unsigned kVariablesMark = 0x4000;
constexpr std::size_t kNumberFormLength = 5;

// Writes one line and returns how many bytes of the body it took: up to and
// including its end mark, or all of them.
std::size_t convertLine(std::string& out, unsigned number, std::span<const std::uint8_t> body) {
  const std::size_t lineStart = out.size();
  char digits[8];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  out += ' ';

  int prev = kNone, lastNonSpace = kNone;
  bool inString = false, inComment = false;
  std::size_t k = 0;
  for (; k < body.size(); ++k) {
    const std::uint8_t b = body[k];
    if (b == 0x0D) {
      ++k;
      break;
    }
    if (isControl(b)) {
      k += appendControl(out, b, body.subspan(k + 1));
      prev = lastNonSpace = b;
      continue;
    }
    const int next = k + 1 < body.size() ? body[k + 1] : kNone;
    if (inString || inComment) {
      const auto text = kCharacters[b];
      if (text.empty()) {
        appendLatin1(out, b);
      } else {
        out += text;
      }
    } else if (b == ';') {
      // A ';' that begins a statement starts a comment.
      if (lastNonSpace == kNone || lastNonSpace == ':') inComment = true;
      out += isToken(next) ? "; " : ";";
    } else if (b == ':') {
      out += next == ';' ? ": " : ":";
    } else if (isToken(b)) {
      if (b == kREM) inComment = true;
      if (prev != ':' && (prev == kNone || isToken(prev) || prev == ' ')) {
        out += kTokens[b];
        out += ' ';
      } else {
        out += ' ';
        out += kTokens[b];
        out += ' ';
      }
    } else if (b == 0x0E) {
      k += kNumberFormLength;  // the binary form of the number just written in digits
    } else if (b == 0x80) {
      out += kBlankGraphic;  // no token: the graphic, in code as in strings
    } else {
      appendLatin1(out, b);
    }
    if (b == '"') inString = !inString;
    if (b != ' ') lastNonSpace = b;
    prev = b;
  }

  std::size_t end = out.size();
  while (end > lineStart && isSpace(out[end - 1])) --end;
  out.resize(end);
  out += '\n';
  return std::min(k, body.size());
}

}  // namespace

std::string_view ZXBasicToken(std::uint8_t b) { return kTokens[b]; }

std::optional<std::string> ConvertZXBasic(std::span<const std::uint8_t> data) {
  std::string out;
  std::size_t pos = 0;
  bool any = false;
  while (data.size() - pos >= 4) {
    const unsigned number = static_cast<unsigned>(data[pos] << 8 | data[pos + 1]);
    // The variables area begins with a letter code of 0x40 or more where a
    // line number would stand: the ROM stops listing there too. Numbers up
    // to 16383 are lines, even above 9999 where no editor puts them.
    if (number >= kVariablesMark) break;
    const std::size_t length = data[pos + 2] | (data[pos + 3] << 8);
    const std::size_t rest = data.size() - pos - 4;
    if (length <= rest) {
      convertLine(out, number, data.subspan(pos + 4, length));
      pos += 4 + length;
    } else {
      // A length running past the program (0xFFFF is a favourite of
      // protected loaders) tells nothing: the line ends at its end mark, as
      // LIST reads it, and the next line follows.
      pos += 4 + convertLine(out, number, data.subspan(pos + 4, rest));
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return out;
}

}  // namespace tolvane
