// TZX tape images: signature check and the walk of all blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"
#include "formats/tap.hpp"

namespace tolvane {

/// The 10-byte file header: "ZXTape!", 0x1A, major and minor version.
inline constexpr std::size_t kTZXHeaderSize = 10;

/// One block of a TZX file.
struct TZXBlock {
  int Index = 0;
  std::uint8_t BlockID = 0;
  std::string BlockType;
  std::int64_t Size = 0;  ///< bytes of the block including its ID byte
  std::int64_t DurationMs = 0;
  std::string Details;
  /// What is shown and edited: for a block that carries tape data (see `TapeFile`) its
  /// flag and data, the checksum left out; for any other block the whole block, ID first.
  Bytes RawData;
  std::int64_t BlockOffset = 0;
  Bytes FullBlockData;  ///< the whole block, ID first: what a rewrite of the file writes
  /// Where an edit of a block without tape data may start: the ID and the fields that
  /// frame the contents (lengths, counts) come before it. `Size` when nothing may change.
  std::int64_t EditableFrom = 0;
  /// The tape file carried by a standard, turbo or pure data block (IDs 0x10, 0x11 and
  /// 0x14) whose tape data holds at least a flag and a checksum. A header takes its data
  /// part from the next block when that is a matching data block; a block without
  /// header is named "BLOCK16", "BLOCK17" or "BLOCK20".
  std::optional<TAPEntry> TapeFile;
  /// For a header that takes its data part from the next block: that whole block, ID first.
  Bytes DataBlock;
  /// Bytes of the last block of a file cut short that its length fields call for beyond
  /// the end; `Size`, `RawData` and `FullBlockData` hold what is present.
  std::uint64_t Missing = 0;
};

/// Checks size and signature only; the blocks are not examined.
Status ValidateTZX(ByteSpan data);

/// All blocks of a TZX in file order. In a file cut short the last block lists with
/// what it holds and says what it lacks (`Missing`); bytes cut inside the fields that
/// give a block's length start no block and are left out.
Result<std::vector<TZXBlock>> ParseTZX(ByteSpan data);

/// Parses the block whose ID byte precedes `off`; on success also returns the offset of the next block.
Result<std::pair<TZXBlock, std::size_t>> parseTZXBlock(ByteSpan data, std::uint8_t id, std::size_t off,
                                                       int index, std::uint8_t major);

/// The whole block after an edit of its `RawData` (which `edited` replaces, byte for
/// byte). A block carrying tape data takes the new flag and data; its checksum is
/// worked out again when the old one was right, and a wrong one keeps its byte. Any
/// other block takes the new bytes from `EditableFrom` on. The ID, pause and length
/// fields never change: an edit that would change them is refused.
Result<Bytes> TZXBlockWithEdit(const TZXBlock& block, ByteSpan edited);

/// Wraps a run of TAP blocks as Standard Data blocks (ID 0x10) with the given pause.
/// The TAP bytes must be well formed.
Bytes TAPBlocksToTZX(ByteSpan tap, std::uint16_t pauseMs);

/// The bytes of a TZX file header with the given version.
Bytes TZXFileHeader(std::uint8_t major, std::uint8_t minor);

}  // namespace tolvane
