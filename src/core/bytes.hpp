// Byte buffers and little-endian accessors for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace tolvane {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

/// Little-endian accessors for callers that have already checked the bounds.
inline std::uint16_t LE16(ByteSpan d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
inline std::uint32_t LE24(ByteSpan d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (static_cast<std::uint32_t>(d[at + 2]) << 16);
}
inline std::uint32_t LE32(ByteSpan d, std::size_t at) {
  return LE24(d, at) | (static_cast<std::uint32_t>(d[at + 3]) << 24);
}
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void AppendLE16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void AppendLE32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

/// The 32-bit FNV-1a hash of the bytes: a cheap fingerprint, not a checksum against attack.
inline std::uint32_t Fnv1a32(ByteSpan data) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : data) h = (h ^ b) * 16777619u;
  return h;
}

/// Bytes of a string, and a string of bytes (no conversion).
inline Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(ByteSpan b) { return std::string(b.begin(), b.end()); }

}  // namespace tolvane
