// Byte patterns and offsets typed by the user, and the wrapping search.
#include "helpers/byte_search.hpp"

#include <algorithm>

namespace tolvane {

namespace {

constexpr std::string_view kSpace = " \t";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only ASCII A-Z fold, so bytes of 128 and up match only themselves.
std::uint8_t lower(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; }

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // Strips spaces and tabs at both ends: " ab\t" becomes "ab". A text of nothing but those gives
  // an empty view.
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// Hex digits in pairs, spaces allowed between pairs; `pairsOnly` also wants
// every space-separated group to be exactly one pair.
std::optional<Bytes> hexBytes(std::string_view s, bool pairsOnly) {
  Bytes out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    const std::string_view group = s.substr(i, j - i);
    // An odd group fails the whole parse: "#edb" gives nothing. With `pairsOnly`, "edb0" also
    // fails, so it is searched as text instead.
    if (group.size() % 2 != 0 || (pairsOnly && group.size() != 2)) return std::nullopt;
    for (std::size_t k = 0; k < group.size(); k += 2) {
      const int hi = hexDigit(group[k]), lo = hexDigit(group[k + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    i = j;
  }
  // A text of only spaces and tabs, such as "# ", yields no bytes and so no pattern.
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<BytePattern> ParseBytePattern(std::string_view typed) {
  const std::string_view t = trim(typed);
  if (t.empty()) return std::nullopt;
  if (t.front() == '#') {
    auto bytes = hexBytes(t.substr(1), false);
    if (!bytes) return std::nullopt;
    return BytePattern{std::move(*bytes), false};
  }
  // Any text made only of two-digit hex groups becomes bytes, so a typed "ad" or "be" searches for
  // one byte, not two letters.
  if (auto bytes = hexBytes(t, true)) return BytePattern{std::move(*bytes), false};
  // Text is searched as typed, spaces at its ends included.
  return BytePattern{Bytes(typed.begin(), typed.end()), true};
}

std::optional<std::size_t> FindPattern(ByteSpan data, const BytePattern& pattern, std::size_t from, bool forward) {
  const Bytes& p = pattern.bytes;
  if (p.empty() || p.size() > data.size()) return std::nullopt;
  const std::size_t last = data.size() - p.size();  // the last place a match can start
  auto matchAt = [&](std::size_t i) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const std::uint8_t a = data[i + k], b = p[k];
      if (a != b && !(pattern.ignoreCase && lower(a) == lower(b))) return false;
    }
    return true;
  };
  // Example: 10 data bytes and a 3-byte pattern give last 7 and 8 places. Forward from 7, k=1
  // tries 0 and k=8 tries 7 itself. Backward, k=8 gives k % places = 0, so `from` is tried last
  // here as well.
  const std::size_t places = last + 1;
  // A `from` past the last start behaves as the last start.
  from = std::min(from, last);
  for (std::size_t k = 1; k <= places; ++k) {
    const std::size_t i = forward ? (from + k) % places : (from + places - k % places) % places;
    if (matchAt(i)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> ParseOffset(std::string_view typed) {
  std::string_view t = trim(typed);
  if (t.empty()) return std::nullopt;
  unsigned base = 10;
  if (t.front() == '#' || t.front() == '$') {
    base = 16;
    t.remove_prefix(1);
  } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  } else if (t.back() == 'h' || t.back() == 'H') {
    base = 16;
    t.remove_suffix(1);
  }
  // Twelve digits keep the value below 2^48 in hex and 10^12 in decimal.
  if (t.empty() || t.size() > 12) return std::nullopt;
  std::size_t value = 0;
  for (char c : t) {
    const int d = hexDigit(c);
    // Each digit is checked against the chosen base: "1f" fails as decimal, while "100h" gives
    // 256.
    if (d < 0 || d >= static_cast<int>(base)) return std::nullopt;
    value = value * base + static_cast<std::size_t>(d);
  }
  return value;
}

}  // namespace tolvane
