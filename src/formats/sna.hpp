// SNA memory snapshots (48K and 128K): validation, parsing and rebuilding.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane {

inline constexpr std::size_t kSNAHeaderSize = 27;
inline constexpr std::size_t kSNARAMDumpSize = 49152;
inline constexpr std::size_t kSNABankSize = 16384;
inline constexpr std::size_t kSNA48KSize = kSNAHeaderSize + kSNARAMDumpSize;  // 49179
inline constexpr std::size_t kSNA128KSmallSize = 131103;                      // five extra banks
inline constexpr std::size_t kSNA128KLargeSize = 147487;                      // six extra banks

/// One RAM bank stored after the 128K extension block.
struct SNABank {
  std::uint8_t Number = 0;
  Bytes Data;
  /// Bytes at the end of the bank that a file cut short lacks; they read as zeros.
  std::size_t Missing = 0;
};

/// A parsed snapshot. BorderColor, IntMode and IFF2 are read from Header for
/// display; BuildSNA writes Header unchanged.
struct SNASnapshot {
  std::array<std::uint8_t, kSNAHeaderSize> Header{};
  bool Is128K = false;
  std::uint8_t BorderColor = 0;
  std::uint8_t IntMode = 0;
  bool IFF2 = false;
  std::uint8_t Port7FFD = 0;
  std::uint8_t TRDOSPaged = 0;
  std::uint16_t PC = 0;
  Bytes RAMDump;
  /// Bytes at the end of the RAM dump that a file cut short lacks; they read as zeros.
  std::size_t RAMDumpMissing = 0;
  std::vector<SNABank> ExtraBanks;
  /// Bytes after the last bank read: a 147487-byte file whose paged bank is
  /// neither 2 nor 5 has one bank's worth more than the layout names. Kept so
  /// that a rewrite gives back a file of the same size.
  Bytes Trailing;
  /// The file ends before its layout does; every region holds zeros for what it lacks,
  /// so a rebuild writes a whole snapshot.
  bool Cut = false;
};

/// Accepts the three SNA sizes, and a snapshot cut short: a file with a whole header
/// that ends before the size its layout calls for (a 48K one, or a 128K one's five or
/// six more banks). The content is not examined.
Status ValidateSNA(ByteSpan data);
/// Validates and splits a snapshot into its header, RAM dump and extra banks; of a
/// snapshot cut short, every region it reaches, with what each lacks.
Result<SNASnapshot> ParseSNA(ByteSpan data);
/// Writes the snapshot back into SNA bytes.
Result<Bytes> BuildSNA(const SNASnapshot* snapshot);
inline Result<Bytes> BuildSNA(const SNASnapshot& snapshot) { return BuildSNA(&snapshot); }

/// The bank at 0xC000 of a 128K snapshot when it is bank 5 or 2, which the
/// RAM dump then holds twice; nullopt otherwise.
std::optional<std::uint8_t> SNADoubleStoredBank(const SNASnapshot& snapshot);

/// Applies an edit of the whole RAM dump to `current`, keeping both copies of
/// a twice-stored bank identical: a byte changed in one copy is mirrored onto
/// the other. Fails when the two copies of one byte were changed to different
/// values.
Result<Bytes> MergeSNARAMDumpEdit(const SNASnapshot& current, ByteSpan edited);

}  // namespace tolvane
