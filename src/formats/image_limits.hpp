// The largest file each container format can be, worked out from its layout. Readers
// check a file's size against this table before reading a byte of it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tolvane {

struct ImageLimit {
  std::string_view Format;  ///< as messages name it: "TRD"
  std::uint64_t MaxBytes;
};

inline constexpr std::uint64_t kMiB = 1024 * 1024;

inline constexpr std::array<ImageLimit, 8> kImageLimits{{
    // 86 tracks (the most any drive seeks) x 2 sides x 16 sectors of 256 bytes.
    {"TRD", 86ull * 2 * 16 * 256},
    // "SINCLAIR" and the count, 255 entries of 14 bytes, 255 files of 255 sectors
    // of 256 bytes, and the 32-bit checksum.
    {"SCL", 9 + 255ull * 14 + 255ull * 255 * 256 + 4},
    // A 128K snapshot with the paged bank stored twice: 27 + 49152 + 4 + 6 x 16384.
    {"SNA", 147487},
    // The longest header (30 + 2 + 55 bytes) and every one of the 256 page numbers
    // stored uncompressed (3-byte block header + 16384 bytes).
    {"Z80", 87 + 256ull * (3 + 16384)},
    // 17-byte header and a file of 255 sectors.
    {"Hobeta", 17 + 255ull * 256},
    // No layout bound worth the name: generous caps far above any real tape or disk.
    {"TAP", 64 * kMiB},
    {"TZX", 64 * kMiB},
    {"DSK", 64 * kMiB},
}};

/// The largest valid file of a format named in kImageLimits; 0 for any other name.
constexpr std::uint64_t MaxImageBytes(std::string_view format) {
  for (const auto& limit : kImageLimits) {
    if (limit.Format == format) return limit.MaxBytes;
  }
  return 0;
}

}  // namespace tolvane
