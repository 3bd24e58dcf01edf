// UTF-8 decoding and encoding helpers that never fail: bad bytes become U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::ui {

/// The replacement character shown for invalid input and control characters.
inline constexpr char32_t kReplacement = U'\uFFFD';

/// Decodes the code point at `pos` and advances `pos` past it. An invalid or
/// truncated sequence yields kReplacement and advances by one byte, so every
/// byte string decodes and decoding always makes progress.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos);

/// Appends the UTF-8 form of `cp` (kReplacement for values that are not
/// Unicode scalar values).
void AppendUtf8(std::string& out, char32_t cp);

/// The UTF-8 form of one code point.
std::string EncodeUtf8(char32_t cp);

/// Number of code points (= terminal cells, one per code point) in `s`.
std::size_t CodePointCount(std::string_view s);

/// True for C0 controls, DEL and C1 controls: characters that must never be
/// written to the terminal as themselves.
constexpr bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

/// True when `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace tolvane::ui
