// ZX Spectrum BASIC: a tokenised program to a readable listing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane {

/// The listing of a tokenised program, one "\n"-ended UTF-8 line per program
/// line ("10 PRINT \"hi\""), keywords expanded, the hidden binary form of
/// numbers dropped, Spectrum graphics and UDGs inside strings and comments
/// shown as Unicode and "\A".."\U" (the blank graphic 0x80 as U+2800, there
/// and in code). The control codes INK to TAB (16-23) take their parameter
/// bytes with them, anywhere in a line: "{INK 2}", "{AT 5,10}", "{TAB 3}".
/// Reading stops at a line number of 16384 or more (the variables area, or
/// the 0x80 0xAA autostart trailer of a TR-DOS program) or at the end of the
/// bytes. Loader tricks list as they are: a line of length 0 lists empty, a
/// length that runs past the end (such as 0xFFFF) is ignored and the line
/// ends at its end mark (0x0D), the next line following it. nullopt when not
/// one line was converted.
std::optional<std::string> ConvertZXBasic(std::span<const std::uint8_t> data);

/// The keyword of a token byte (":", ";", "<", ">" and 0x81-0xFF), or empty
/// for a byte that is no token.
std::string_view ZXBasicToken(std::uint8_t b);

}  // namespace tolvane
