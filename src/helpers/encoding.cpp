// Character-set guessing and single-byte decoders, their tables built from iconv.
#include "helpers/encoding.hpp"

#include <iconv.h>

#include <vector>

namespace tolvane {
namespace {

// UTF-8 of one character: at most three bytes for the Basic Multilingual Plane.
struct Utf8Char {
  char bytes[4] = {};
  std::uint8_t length = 0;
};

using HighTable = std::array<Utf8Char, 128>;

constexpr Utf8Char kReplacement = {{'\xEF', '\xBF', '\xBD'}, 3};  // U+FFFD

// Asks iconv for each byte 0x80-0xFF alone, so that one byte it cannot map
// (Windows-1251 leaves 0x98 undefined) costs only that character.
HighTable buildTable(const char* charset) {
  HighTable table;
  table.fill(kReplacement);
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    char out[8];
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    const std::size_t produced = sizeof out - outLeft;
    if (r == static_cast<std::size_t>(-1) || inLeft != 0 || produced == 0 || produced > 3) continue;
    Utf8Char& c = table[static_cast<std::size_t>(b - 0x80)];
    for (std::size_t k = 0; k < produced; ++k) c.bytes[k] = out[k];
    c.length = static_cast<std::uint8_t>(produced);
  }
  iconv_close(cd);
  return table;
}

const HighTable& tableFor(int encodingIndex) {
  static const std::array<HighTable, 3> tables = {buildTable("CP866"), buildTable("CP1251"),
                                                  buildTable("KOI8-R")};
  return tables[static_cast<std::size_t>(encodingIndex - 1)];
}

}  // namespace

bool IsValidUTF8(std::span<const std::uint8_t> data) {
  const std::size_t n = data.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t c = data[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i < len) return false;
    if (data[i + 1] < lo || data[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

namespace {

// The chunk without the partial characters a cut may leave at its ends.
std::span<const std::uint8_t> wholeCharacters(std::span<const std::uint8_t> chunk, bool cutAtStart) {
  std::size_t first = 0;
  if (cutAtStart) {
    while (first < chunk.size() && first < 3 && (chunk[first] & 0xC0) == 0x80) ++first;
  }
  std::size_t end = chunk.size();
  // Back to the last lead byte; drop it with its tail when the tail is short.
  for (std::size_t back = 1; back <= 4 && back <= end - first; ++back) {
    const std::uint8_t c = chunk[end - back];
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len > back) end -= back;
    break;
  }
  return chunk.subspan(first, end - first);
}

}  // namespace

int detectEncodingSample(std::span<const std::uint8_t> data) {
  constexpr std::size_t kChunk = 16384;
  if (data.size() <= 3 * kChunk) return detectEncoding(data);
  const std::size_t middle = data.size() / 2 - kChunk / 2;
  const std::span<const std::uint8_t> chunks[] = {
      wholeCharacters(data.first(kChunk), false),
      wholeCharacters(data.subspan(middle, kChunk), true),
      wholeCharacters(data.last(kChunk), true),
  };
  bool utf8 = true;
  for (const auto& c : chunks) utf8 = utf8 && IsValidUTF8(c);
  if (utf8) return 0;
  std::vector<std::uint8_t> sample;
  sample.reserve(3 * kChunk + 2);
  for (const auto& c : chunks) {
    sample.insert(sample.end(), c.begin(), c.end());
    sample.push_back(0x80);  // no letter in any code page, and never valid UTF-8 here
  }
  return detectEncoding(sample);
}

int detectEncoding(std::span<const std::uint8_t> data) {
  if (IsValidUTF8(data)) return 0;
  // Scores count the lower-case Cyrillic letters of each code page, which
  // dominate running text; a byte counts for every page it is a letter in.
  std::size_t cp866 = 0, win1251 = 0, koi8 = 0;
  for (std::uint8_t b : data) {
    if ((b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF1) ++cp866;
    if (b >= 0xE0 || b == 0xB8) ++win1251;
    if ((b >= 0xC0 && b <= 0xDF) || b == 0xA3) ++koi8;
  }
  std::size_t best = cp866;
  int result = 1;
  if (cp866 < win1251) {
    best = win1251;
    result = 2;
  }
  if (koi8 > best) {
    best = koi8;
    result = 3;
  }
  return best == 0 ? 0 : result;
}

std::string DecodeText(std::span<const std::uint8_t> data, int encodingIndex) {
  if (encodingIndex < 1 || encodingIndex >= static_cast<int>(kEncodingNames.size())) {
    // One copy, not a conversion byte by byte.
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
  }
  const HighTable& table = tableFor(encodingIndex);
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      const Utf8Char& c = table[b - 0x80];
      out.append(c.bytes, c.length);
    }
  }
  return out;
}

}  // namespace tolvane
