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

/// The catalogue and header of an image; fails only as ValidateTRD does. A file whose
/// sectors reach past the end of an image cut short says how many bytes it lacks
/// (`Missing`); a shorter image that leaves out only free sectors is not cut.
Result<TRDImage> ParseTRD(ByteSpan image);

/// A complete, compacted image holding the files in list order.
Result<Bytes> BuildTRD(std::span<const trdos::File> files, const TRDMetadata& meta);

// Changes of an image in place. Each writes only the bytes its change needs and leaves
// every other byte as it was: the system track's sectors 9-15 and sectors no catalogue
// entry names often hold loaders' data. The image must have passed ValidateTRD; on
// failure it is left unchanged. `index` counts catalogue entries as ParseTRD lists them.

/// Writes name and type letter of catalogue entry `index`.
Status TRDRenameFile(Bytes& image, std::size_t index, std::span<const std::uint8_t, 8> name, std::uint8_t ext);

/// Writes `data` over the sectors of file `index`; it must fill the file's sector count exactly.
Status TRDWriteFileData(Bytes& image, std::size_t index, ByteSpan data);

/// Adds a file as TR-DOS does: its entry after the last one, its sectors from the
/// first free position, and the disk-information sector's position, file count and
/// free sectors updated. A truncated image grows as far as the new file reaches.
Status TRDAddFile(Bytes& image, const trdos::File& file);

/// What TRDAddFile can still place: free catalogue entries, and the sectors from the
/// position the next file would take to the end of the disk.
struct TRDRoom {
  std::size_t entries = 0;
  std::size_t sectors = 0;
};
TRDRoom TRDFreeRoom(ByteSpan image);

/// Drops the entries and compacts the disk: the files after the first dropped one
/// move down, one after another (all files, when the catalogue is not in disk order).
/// The sectors they leave are cleared up to the old first free position; of the
/// sectors past it only the moved files' own are touched.
Status TRDRemoveFiles(Bytes& image, std::span<const std::size_t> indices);

}  // namespace tolvane
