// Display helpers: byte counts and ZX Spectrum characters as text.
#pragma once

#include <cstdint>
#include <string>

#include "core/bytes.hpp"

namespace tolvane {

/// "%dB" below 1 KiB, else "%.1fKb", "%.1fMb" or "%.1fGb" (binary units, rounded).
std::string FormatSize(std::int64_t n);

/// One Spectrum character as text: 0x00/0x20 space, 0x01 "§", 0x60 "£", 0x7F "©",
/// printable ASCII as itself, anything else "?".
std::string ZXCharToString(std::uint8_t b);

/// ZXCharToString of every byte, concatenated; nothing trimmed.
std::string ZXBytesToString(ByteSpan bytes);

}  // namespace tolvane
