// Display helpers: byte counts and ZX Spectrum characters as text.
#pragma once

#include <cstdint>
#include <string>

#include "core/bytes.hpp"
#include "core/zx_chars.hpp"  // ZXCharToString, ZXBytesToString

namespace tolvane {

/// "%dB" below 1 KiB, else "%.1fKb", "%.1fMb" or "%.1fGb" (binary units, rounded).
std::string FormatSize(std::int64_t n);

/// A modification time (seconds since 1970) as the local date in the user's
/// locale form and the time of day in hours and minutes.
std::string FormatModified(std::int64_t seconds);


}  // namespace tolvane
