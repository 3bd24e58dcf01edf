// Byte buffers and a bounds-checked little-endian cursor over them.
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

/// Reads values from a byte span front to back; every read is bounds-checked
/// and fails with "EOF" instead of touching memory past the end.
class ByteCursor {
 public:
  explicit ByteCursor(ByteSpan data) : data_(data) {}

  [[nodiscard]] std::size_t Pos() const { return pos_; }
  [[nodiscard]] std::size_t Size() const { return data_.size(); }
  [[nodiscard]] std::size_t Remaining() const { return data_.size() - pos_; }
  [[nodiscard]] bool AtEnd() const { return pos_ >= data_.size(); }

  Result<std::uint8_t> U8();
  Result<std::uint16_t> U16();
  Result<std::uint32_t> U24();
  Result<std::uint32_t> U32();
  /// The next n bytes as a view into the underlying data.
  Result<ByteSpan> Take(std::size_t n);
  Status Skip(std::size_t n);
  Status Seek(std::size_t pos);

 private:
  ByteSpan data_;
  std::size_t pos_ = 0;
};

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
