// Text encodings of the viewer: guessing the character set and decoding to UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

/// The character sets a text can be shown in; the index is what
/// detectEncoding returns and DecodeText takes.
inline constexpr std::array<std::string_view, 4> kEncodingNames = {"UTF-8", "CP866 (DOS)", "Windows-1251",
                                                                   "KOI8-R (Unix)"};

/// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
/// code points above U+10FFFF); pure ASCII and no bytes at all are.
bool IsValidUTF8(std::span<const std::uint8_t> data);

/// The index of the character set to start with: 0 for valid UTF-8, else the
/// Cyrillic code page whose lower-case letters occur most (CP866 wins a tie
/// with Windows-1251, KOI8-R must have strictly more), and 0 when no byte
/// looks like a Cyrillic letter in any of them.
int detectEncoding(std::span<const std::uint8_t> data);

/// detectEncoding on three 16 KiB samples (start, middle, end; each cut at
/// character boundaries) of texts longer than 48 KiB, on all of a shorter one.
/// UTF-8 is chosen when every sample is valid UTF-8.
int detectEncodingSample(std::span<const std::uint8_t> data);

/// The bytes as UTF-8 text in the character set of `encodingIndex`. Index 0
/// (and any index out of range) takes the bytes unchanged; the code pages map
/// one byte to one character, and a byte a code page does not define becomes
/// U+FFFD.
std::string DecodeText(std::span<const std::uint8_t> data, int encodingIndex);

}  // namespace tolvane
