// TAP tape images: validation, parsing into listed files, and rebuilding.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane {

/// Tape header types (byte 0 of the 17-byte header). Item metadata uses 255 for a block
/// without header; a tape file says whether it has a header in `HasHeader`, since some
/// loaders write headers of type 255 too.
inline constexpr std::uint8_t kTapeProgram = 0;
inline constexpr std::uint8_t kTapeNumArray = 1;
inline constexpr std::uint8_t kTapeCharArray = 2;
inline constexpr std::uint8_t kTapeBytes = 3;
inline constexpr std::uint8_t kTapeHeaderless = 255;

/// Parameter value meaning "no autostart line" (and the fixed parameter 2 of non-programs).
inline constexpr std::uint16_t kNoAutostart = 0x8000;

/// The largest data part a tape block's 16-bit length word can carry (flag and checksum take two).
inline constexpr std::size_t kMaxTapeBlockData = 65533;

/// One listed file of a tape: a standard header with its optional data block, or a
/// block without header. For a Program, `Start` holds parameter 2 (the program without
/// its variables) and `AutostartLine` parameter 1; for other types `Start` holds
/// parameter 1 and `AutostartLine` is 32768.
struct TAPEntry {
  std::array<std::uint8_t, 10> FileName{};
  /// The header's type byte, any value; kTapeHeaderless for a block without header.
  std::uint8_t FileType = kTapeHeaderless;
  bool HasHeader = false;
  std::uint16_t Start = 0;
  std::uint16_t Length = 0;  ///< the header's length field, kept apart from the real data length
  std::uint16_t AutostartLine = 0;
  /// The data block's bytes without flag and checksum; absent when a header stands alone.
  std::optional<Bytes> Data;
  /// Flag byte of a block without header, kept so that custom loaders' blocks survive a rebuild.
  std::uint8_t Flag = 0xFF;
  /// Parameter 2 of a header whose type is none of 0-3, kept as read: such headers
  /// belong to custom loaders. The standard types write 32768 (or `Start` for a Program).
  std::uint16_t Param2 = kNoAutostart;
  /// The checksum byte of the data block (or of a block without header) when it is not
  /// the right one, written back as it was; none writes the right checksum. Set for
  /// blocks taken from a TZX; a parsed TAP repairs its checksums.
  std::optional<std::uint8_t> Checksum;
  /// Bytes of the data block that a tape cut short does not hold; `Data` has the rest.
  /// Rebuilding writes the block with what is present.
  std::size_t Missing = 0;

  [[nodiscard]] bool IsHeaderless() const { return !HasHeader; }
};

/// The tape file a 17-byte standard header describes, without data. The caller
/// guarantees 17 bytes.
TAPEntry TapeHeaderEntry(ByteSpan header);

/// Checks the block structure of a TAP; returns the first fault found. A last block
/// that runs past the end (a tape cut short) is no fault.
Status ValidateTAP(ByteSpan data);

/// True when the tape ends inside its last block (its length word, flag, data or
/// checksum): the tape is cut short.
bool TAPIsCut(ByteSpan data);

/// The files of a TAP in tape order; fails with the validation error. The block a
/// tape cut short ends in lists with what it holds and what it lacks (`Missing`);
/// one cut before its flag byte is left out.
Result<std::vector<TAPEntry>> ParseTAP(ByteSpan data);

/// Serialises the files in their order. Fails only for a data part longer than a
/// block can hold (more than 65533 bytes).
Result<Bytes> BuildTAP(std::span<const TAPEntry> entries);

/// The checksum of a tape block: XOR of the flag and every data byte.
std::uint8_t TapeChecksum(std::uint8_t flag, ByteSpan data);

/// Appends one TAP block (length word, flag, data, checksum); the checksum is the
/// right one unless given.
void AppendTAPBlock(Bytes& out, std::uint8_t flag, ByteSpan data,
                    std::optional<std::uint8_t> checksum = std::nullopt);

/// The 17 bytes of a standard tape header describing this entry.
std::array<std::uint8_t, 17> TapeHeaderBytes(const TAPEntry& entry);

}  // namespace tolvane
