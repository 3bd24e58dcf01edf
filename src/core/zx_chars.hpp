// The Spectrum character set as display text, shared by format code and the UI.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/bytes.hpp"

namespace tolvane {

/// One Spectrum character as text: 0x00/0x20 space, 0x01 "§", 0x60 "£", 0x7F "©",
/// printable ASCII as itself, anything else "?".
std::string ZXCharToString(std::uint8_t b);

/// ZXCharToString of every byte, concatenated; nothing trimmed.
std::string ZXBytesToString(ByteSpan bytes);

/// Text typed by the user turned back into Spectrum bytes, one per character:
/// "§", "£" and "©" give the bytes they display, other ASCII itself, anything else '?'.
std::string ZXTextToBytes(std::string_view text);

}  // namespace tolvane
