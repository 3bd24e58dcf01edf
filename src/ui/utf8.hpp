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

/// Number of code points in `s` (DisplayWidth gives the cells they take).
std::size_t CodePointCount(std::string_view s);

/// True for C0 controls, DEL and C1 controls: characters that must never be
/// written to the terminal as themselves.
constexpr bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

/// True when `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

/// Terminal cells a code point takes, as wcwidth says under a UTF-8 locale:
/// 2 for wide (CJK, most emoji), 0 for combining marks and other zero-width
/// characters, 1 otherwise. Characters the terminal cannot show as themselves
/// (controls, unassigned code points) count 1: they are drawn as kReplacement.
int CharWidth(char32_t cp);

/// Terminal cells `s` takes (see CharWidth; invalid bytes count 1 each).
int DisplayWidth(std::string_view s);

/// Cuts `s` to at most `width` cells. Text that does not fit ends in "…",
/// never splits a wide character, and is never cut inside a number: the cut
/// moves back to before the digits (and the spaces before them).
std::string FitText(std::string_view s, int width);

/// Like FitText, but keeps the end: the cut start is marked with "…".
std::string FitTextKeepEnd(std::string_view s, int width);

/// Fits a line of fields separated by `separator` (" | "): fields that do
/// not fit are dropped whole from the right and the cut is marked with "…";
/// a first field that alone is too wide is cut with FitText.
std::string FitFields(std::string_view s, int width, std::string_view separator = " | ");


}  // namespace tolvane::ui
