// Searching bytes for what a user typed: text or hex bytes; offsets typed in hex or decimal.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/bytes.hpp"

namespace tolvane {

/// What to look for, from the typed text: hex bytes when it starts with "#"
/// ("#edb0", "#ed b0") or is nothing but two-digit hex groups ("ed b0");
/// otherwise the text's own bytes, ASCII letters matching either case.
struct BytePattern {
  Bytes bytes;
  bool ignoreCase = false;
};

/// Nothing for an empty text or a "#" that is not followed by whole hex bytes.
std::optional<BytePattern> ParseBytePattern(std::string_view typed);

/// The offset of the next match after `from` (forwards) or the last one
/// before it (backwards), wrapping around the ends; `from` itself is tried
/// last. Nothing when the data holds no match.
std::optional<std::size_t> FindPattern(ByteSpan data, const BytePattern& pattern, std::size_t from, bool forward);

/// An offset typed in hex ("#1f00", "0x1f00", "1f00h", "$1f00") or decimal
/// ("7936"), white space around allowed; nothing for anything else.
std::optional<std::size_t> ParseOffset(std::string_view typed);

}  // namespace tolvane
