// TRD disk images: validation, catalogue parsing and whole-image rebuilding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"
#include "formats/trdos_file.hpp"

namespace tolvane {

/// Disk type byte of the disk-information sector (0x16..0x19).
using TRDDiskType = std::uint8_t;

inline constexpr TRDDiskType kTRD80x2 = 0x16;
inline constexpr TRDDiskType kTRD40x2 = 0x17;
inline constexpr TRDDiskType kTRD80x1 = 0x18;
inline constexpr TRDDiskType kTRD40x1 = 0x19;

/// The catalogue holds at most this many entries, deleted files included.
inline constexpr int kTRDMaxFiles = 128;
/// Shortest image that holds a catalogue and the disk-information sector.
inline constexpr std::size_t kTRDMinSize = 2304;
/// Offset of the TR-DOS identification byte (always 0x10).
inline constexpr std::size_t kTRDIDOffset = 2279;

/// The disk header as read from the disk-information sector.
struct TRDMetadata {
  std::string Title;  ///< 8 title bytes without surrounding white space
  TRDDiskType DiskType = kTRD80x2;
  int NumFiles = 0;  ///< entry count byte, at most 128
  std::uint16_t FreeSectors = 0;
  int NumDeleted = 0;
  std::string Password;  ///< 9-byte text field without surrounding white space
};

/// A parsed image: its files in catalogue order (deleted ones included) and its header.
struct TRDImage {
  std::vector<trdos::File> Files;
  TRDMetadata Meta;
};

/// Logical tracks (track × side) of a disk type; unknown types are 80 × 2.
int TRDLogicalTracks(TRDDiskType type);

/// Cheap plausibility check: long enough and carrying the TR-DOS ID byte.
Status ValidateTRD(ByteSpan image);

/// The catalogue and header of an image; fails only as ValidateTRD does.
Result<TRDImage> ParseTRD(ByteSpan image);

/// A complete, compacted image holding the files in list order.
Result<Bytes> BuildTRD(std::span<const trdos::File> files, const TRDMetadata& meta);

}  // namespace tolvane
