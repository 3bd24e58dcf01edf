// UTF-8 helpers: lenient decoding (bad bytes become U+FFFD) and encoding.
#include "ui/utf8.hpp"

#include <locale.h>

#include <cwchar>

namespace tolvane::ui {

char32_t DecodeUtf8(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + len > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not text.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string EncodeUtf8(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

std::size_t CodePointCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) DecodeUtf8(s, pos);
  return n;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t before = pos;
    if (DecodeUtf8(s, pos) == kReplacement) {
      // A real U+FFFD in the text is three valid bytes; a bad byte advances by one.
      if (pos - before != 3) return false;
    }
  }
  return true;
}


int CharWidth(char32_t cp) {
  if (cp < 0x7F) return 1;
  if (IsControl(cp)) return 1;
  if (cp < 0x300) return 1;  // Latin-1 and Latin Extended: never wide, never combining
  // wcwidth follows LC_CTYPE; ask a UTF-8 locale whatever the process uses.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  int w = 0;
  if (utf8 != static_cast<locale_t>(nullptr)) {
    const locale_t old = uselocale(utf8);
    w = ::wcwidth(static_cast<wchar_t>(cp));
    uselocale(old);
  } else {
    w = ::wcwidth(static_cast<wchar_t>(cp));
  }
  if (w < 0) return 1;  // not printable: shown as the replacement character
  return w > 2 ? 2 : w;
}

int DisplayWidth(std::string_view s) {
  int w = 0;
  for (std::size_t pos = 0; pos < s.size();) w += CharWidth(DecodeUtf8(s, pos));
  return w;
}

namespace {

constexpr std::string_view kEllipsis = "…";

bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }

// The longest prefix of `s` that takes at most `width` cells, as a byte count
// (combining marks stay with their base).
std::size_t PrefixFitting(std::string_view s, int width) {
  int used = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t next = pos;
    const int w = CharWidth(DecodeUtf8(s, next));
    if (used + w > width) break;
    used += w;
    pos = next;
  }
  return pos;
}

}  // namespace

std::string FitText(std::string_view s, int width) {
  if (width <= 0) return "";
  if (DisplayWidth(s) <= width) return std::string(s);
  std::size_t cut = PrefixFitting(s, width - 1);
  // Never inside a number: "Free: 251…" would read as a smaller number.
  if (cut > 0 && cut < s.size() && IsDigitByte(s[cut]) && IsDigitByte(s[cut - 1])) {
    while (cut > 0 && IsDigitByte(s[cut - 1])) --cut;
  }
  while (cut > 0 && s[cut - 1] == ' ') --cut;
  return std::string(s.substr(0, cut)) + std::string(kEllipsis);
}

std::string FitTextKeepEnd(std::string_view s, int width) {
  if (width <= 0) return "";
  if (DisplayWidth(s) <= width) return std::string(s);
  // Skip code points from the front until the rest fits beside the mark.
  int rest = DisplayWidth(s);
  std::size_t pos = 0;
  while (pos < s.size() && rest > width - 1) rest -= CharWidth(DecodeUtf8(s, pos));
  // A combining mark cannot start the text.
  while (pos < s.size()) {
    std::size_t next = pos;
    if (CharWidth(DecodeUtf8(s, next)) != 0) break;
    pos = next;
  }
  return std::string(kEllipsis) + std::string(s.substr(pos));
}

std::string FitFields(std::string_view s, int width, std::string_view separator) {
  if (DisplayWidth(s) <= width) return std::string(s);
  std::size_t end = s.size();
  while (true) {
    const std::size_t sep = s.rfind(separator, end == 0 ? 0 : end - 1);
    if (sep == std::string_view::npos || sep == 0) break;
    end = sep;
    const std::string shortened = std::string(s.substr(0, end)) + " " + std::string(kEllipsis);
    if (DisplayWidth(shortened) <= width) return shortened;
  }
  return FitText(s.substr(0, end), width);
}

}  // namespace tolvane::ui
