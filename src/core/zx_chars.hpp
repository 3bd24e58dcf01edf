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

/// A host name as a Spectrum file name of exactly `width` bytes: each character mapped
/// as ZXTextToBytes does, so a cut after `width` characters never falls inside one;
/// a shorter name is padded with spaces.
std::string ZXNameBytes(std::string_view text, std::size_t width);

}  // namespace tolvane
