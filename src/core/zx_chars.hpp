// The Spectrum character set as display text, shared by format code and the UI.
#pragma once

#include <cstdint>
#include <string>

#include "core/bytes.hpp"

namespace tolvane {

/// One Spectrum character as text: 0x00/0x20 space, 0x01 "§", 0x60 "£", 0x7F "©",
/// printable ASCII as itself, anything else "?".
std::string ZXCharToString(std::uint8_t b);

/// ZXCharToString of every byte, concatenated; nothing trimmed.
std::string ZXBytesToString(ByteSpan bytes);

}  // namespace tolvane
