// Hobeta files: one TR-DOS file on the host, a 17-byte header with a checksum
// followed by the file's sectors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bytes.hpp"

namespace tolvane::hobeta {

inline constexpr std::size_t kHeaderSize = 17;

/// The catalogue data a Hobeta header carries; sector count and checksum are derived.
struct Header {
  std::array<std::uint8_t, 8> Name{};
  std::uint8_t Type = 0;
  std::uint16_t Start = 0;
  std::uint16_t Length = 0;
};

/// Checksum of header bytes 0-14: (sum × 257 + 105) mod 65536.
/// The caller guarantees at least 15 bytes.
std::uint16_t HeaderChecksum(ByteSpan header);

/// Whether a header (at least 17 bytes) stores the checksum of its bytes 0-14
/// at 15-16; false for anything shorter. Does not look at the sector count.
bool HeaderChecksumOK(ByteSpan header);

/// Name, type, start and length of a header (at least 17 bytes, not checked
/// for its checksum); an empty header for anything shorter.
Header ReadHeader(ByteSpan header);

/// Whether the bytes are a complete Hobeta file (trailing bytes allowed).
bool IsHobeta(ByteSpan data);

/// A complete Hobeta file: the header and the data padded (or cut) to 1-255 sectors.
Bytes Create(ByteSpan data, const Header& header);

/// Host file name for an exported file, NAME.$T, safe as one directory entry.
std::string GenerateFileName(std::span<const std::uint8_t, 8> name, std::uint8_t type);

}  // namespace tolvane::hobeta
