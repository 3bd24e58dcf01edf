// The 128-byte AMSDOS header that CPC files on disk start with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.hpp"

namespace tolvane {

inline constexpr std::size_t kAmsdosHeaderSize = 128;

/// The fields of an AMSDOS header that say what the file is and where it loads.
struct AmsdosHeader {
  std::uint8_t FileType = 0;  ///< bit 0 protected; bits 1-3: 0 BASIC, 1 binary, 2 screen, 3 ASCII
  std::uint16_t LoadAddress = 0;
  std::uint16_t EntryAddress = 0;
  std::uint32_t Length = 0;  ///< the body's length (24 bits)
};

/// The header at the start of `data` when the 16-bit sum of bytes 0-66 is
/// stored at 67-68 (little-endian). A record of zeros passes that test too
/// and is no header.
std::optional<AmsdosHeader> ParseAmsdosHeader(ByteSpan data);

/// "CPC BASIC", "CPC binary", "CPC screen", "CPC ASCII", or "CPC type %d".
std::string AmsdosTypeName(std::uint8_t fileType);

}  // namespace tolvane
