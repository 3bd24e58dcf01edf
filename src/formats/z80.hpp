// Z80 memory snapshots, versions 1 to 3: header checks, hardware and page
// tables, the ED ED run-length scheme both ways, and writing one page back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane {

inline constexpr std::size_t kZ80PageSize = 16384;
inline constexpr std::size_t kZ80V1RAMSize = 49152;

/// One memory page of the snapshot, decompressed.
struct Z80Block {
  std::uint8_t PageNumber = 0;
  std::string Name;
  int Start = 0;
  Bytes Data;
  bool IsCompressed = false;
  /// File offset of the stored data (after the 3-byte block header); 0 for
  /// version 1 pages, which have no block of their own.
  int DataOffset = 0;
  /// Stored length: 16384 for an uncompressed block, 0 for version 1 pages; of the
  /// block a file cut short ends in, what is present.
  int RawLength = 0;
  /// Bytes at the end of the page that a file cut short lacks; they read as zeros.
  std::size_t Missing = 0;
};

struct Z80Snapshot {
  int Version = 1;
  std::uint8_t HardwareMode = 0;
  std::string HardwareName;
  std::uint8_t BorderColor = 0;
  std::uint8_t IntMode = 0;
  bool IFF1 = false;
  std::uint8_t Port7FFD = 0;
  bool Is128K = false;
  std::vector<Z80Block> Blocks;
  /// The file ends inside its memory: a page lacks its end, or a block its header.
  bool Cut = false;
};

/// Checks the main and additional headers; the memory is not examined.
Status ValidateZ80(ByteSpan data);
/// Validates and reads the machine state and every memory page. A file cut short
/// inside its memory lists the pages it reaches, each with what it lacks (`Missing`).
Result<Z80Snapshot> ParseZ80(ByteSpan data);

/// Version 1: three 48K pages from one (possibly compressed) RAM image.
Result<Z80Snapshot> parseZ80Version1(ByteSpan data, Z80Snapshot snapshot, std::uint8_t flags);
/// Versions 2 and 3: pages from the block list after the additional header.
Result<Z80Snapshot> parseZ80Version2or3(ByteSpan data, Z80Snapshot snapshot);

/// Decompresses version 1 memory, stopping at the 00 ED ED 00 end marker, at
/// the end of the input, or once 49152 bytes have been produced (more would
/// be ignored anyway).
Bytes decompressZ80V1(ByteSpan data);
/// Decompresses one version 2/3 block. Output stops at 16384 bytes, the size
/// of a page, so a damaged block cannot grow without bound.
Bytes decompressZ80Block(ByteSpan data);

/// The 48K the processor sees at 0x4000-0xFFFF: RAM banks 5 and 2 and, on a
/// 128K machine, the bank paged in at 0xC000. nullopt when a page is missing.
std::optional<Bytes> Z80MemoryView(const Z80Snapshot& snapshot);

/// Compresses with the ED ED run-length scheme: runs of 5 to 255 equal bytes,
/// and of 2 or more ED bytes, become ED ED count byte; the byte after a lone
/// ED is written as it is. No end marker.
Bytes compressZ80(ByteSpan data);

/// The file with the memory of block `index` (in the order ParseZ80 lists
/// them) replaced by `page`. A page stored compressed is compressed again
/// (version 3 stores it uncompressed when that is no longer), a version 1
/// file's RAM as a whole with its 00 ED ED 00 end marker; an uncompressed page
/// changes only its own bytes. Everything else in the file stays as it was.
Result<Bytes> ReplaceZ80Page(ByteSpan file, std::size_t index, ByteSpan page);

std::string z80HardwareModeName(int version, std::uint8_t mode, bool modified);
std::string z80ExtendedHardwareModeName(std::uint8_t mode);
bool isZ80Mode128K(std::uint8_t mode, int version);
/// Name and Z80 start address of a page on a 128K or another machine. RAM is
/// named by 128K bank number, the 48K machine's too: its pages 8, 4 and 5 at
/// 0x4000, 0x8000 and 0xC000 hold what a 128K keeps in banks 5, 2 and 0.
std::pair<std::string, int> z80PageInfo(std::uint8_t page, bool is128K);

}  // namespace tolvane
