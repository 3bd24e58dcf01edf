// SNA snapshot layout: a 27-byte register header, 48K of RAM, and for 128K
// machines PC, port 0x7FFD, the TR-DOS flag and the other RAM banks.
#include "formats/sna.hpp"

#include <algorithm>

namespace tolvane {

namespace {

constexpr std::size_t kPCOffset = kSNA48KSize;  // 49179
constexpr std::size_t kPortOffset = kPCOffset + 2;
constexpr std::size_t kTRDOSOffset = kPCOffset + 3;
constexpr std::size_t kBanksOffset = kPCOffset + 4;  // 49183

// Offset inside the RAM dump of the fixed place of bank 5 (0x4000) and
// bank 2 (0x8000), and of whichever bank is paged at 0xC000.
std::size_t fixedDumpOffset(std::uint8_t bank) { return bank == 5 ? 0 : kSNABankSize; }
constexpr std::size_t kPagedDumpOffset = 2 * kSNABankSize;

// The size the layout of a snapshot starting with these bytes calls for: a 48K one
// ends after its RAM dump; a 128K one has five more banks, or six when the bank paged
// at 0xC000 is 5 or 2, which the RAM dump holds already.
std::size_t layoutSize(ByteSpan data) {
  if (data.size() <= kSNA48KSize) return kSNA48KSize;
  const std::uint8_t paged = data.size() > kPortOffset ? data[kPortOffset] & 7 : 0;
  return paged == 5 || paged == 2 ? kSNA128KLargeSize : kSNA128KSmallSize;
}

// `size` bytes from `off`; what the data lacks reads as zeros and is counted in `missing`.
Bytes takeRegion(ByteSpan data, std::size_t off, std::size_t size, std::size_t& missing) {
  Bytes out(size, 0);
  const std::size_t present = off < data.size() ? std::min(size, data.size() - off) : 0;
  std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(std::min(off, data.size())), present, out.begin());
  missing = size - present;
  return out;
}

}  // namespace

Status ValidateSNA(ByteSpan data) {
  const auto n = data.size();
  const bool whole = n == kSNA48KSize || n == kSNA128KSmallSize || n == kSNA128KLargeSize;
  const bool cut = n >= kSNAHeaderSize && n < layoutSize(data);
  if (!whole && !cut) {
    return Errorf("invalid SNA file size: {} bytes (expected {}, {}, or {})", n, kSNA48KSize,
                  kSNA128KSmallSize, kSNA128KLargeSize);
  }
  return Ok();
}

Result<SNASnapshot> ParseSNA(ByteSpan data) {
  if (auto ok = ValidateSNA(data); !ok) return std::unexpected(ok.error());
  SNASnapshot s;
  s.Cut = data.size() < layoutSize(data);
  std::copy_n(data.begin(), kSNAHeaderSize, s.Header.begin());
  s.BorderColor = data[26];
  s.IntMode = data[25];
  s.IFF2 = (data[19] & 0x04) != 0;
  s.RAMDump = takeRegion(data, kSNAHeaderSize, kSNARAMDumpSize, s.RAMDumpMissing);
  if (data.size() <= kSNA48KSize) return s;

  s.Is128K = true;
  std::size_t ignored = 0;
  const Bytes extension = takeRegion(data, kPCOffset, kBanksOffset - kPCOffset, ignored);
  s.PC = LE16(extension, 0);
  s.Port7FFD = extension[2];
  s.TRDOSPaged = extension[3];
  const std::uint8_t paged = s.Port7FFD & 7;
  std::size_t off = kBanksOffset;
  for (std::uint8_t bank = 0; bank < 8; ++bank) {
    if (bank == 5 || bank == 2 || bank == paged) continue;
    SNABank b{bank, {}, 0};
    b.Data = takeRegion(data, off, kSNABankSize, b.Missing);
    s.ExtraBanks.push_back(std::move(b));
    off += kSNABankSize;
  }
  if (off < data.size()) s.Trailing.assign(data.begin() + static_cast<std::ptrdiff_t>(off), data.end());
  return s;
}

Result<Bytes> BuildSNA(const SNASnapshot* s) {
  if (s == nullptr) return Fail("snapshot is nil");
  if (s->RAMDump.size() != kSNARAMDumpSize) {
    return Errorf("invalid RAM dump size: {} (expected {})", s->RAMDump.size(), kSNARAMDumpSize);
  }
  Bytes out;
  if (!s->Is128K) {
    out.reserve(kSNA48KSize);
    out.insert(out.end(), s->Header.begin(), s->Header.end());
    out.insert(out.end(), s->RAMDump.begin(), s->RAMDump.end());
    return out;
  }
  out.reserve(kBanksOffset + kSNABankSize * s->ExtraBanks.size() + s->Trailing.size());
  out.insert(out.end(), s->Header.begin(), s->Header.end());
  out.insert(out.end(), s->RAMDump.begin(), s->RAMDump.end());
  AppendLE16(out, s->PC);
  out.push_back(s->Port7FFD);
  out.push_back(s->TRDOSPaged);
  for (const auto& bank : s->ExtraBanks) {
    if (bank.Data.size() != kSNABankSize) {
      return Errorf("invalid bank {} data size: {} (expected {})", bank.Number, bank.Data.size(),
                    kSNABankSize);
    }
    out.insert(out.end(), bank.Data.begin(), bank.Data.end());
  }
  out.insert(out.end(), s->Trailing.begin(), s->Trailing.end());
  return out;
}

std::optional<std::uint8_t> SNADoubleStoredBank(const SNASnapshot& s) {
  const std::uint8_t paged = s.Port7FFD & 7;
  if (s.Is128K && (paged == 5 || paged == 2)) return paged;
  return std::nullopt;
}

Result<Bytes> MergeSNARAMDumpEdit(const SNASnapshot& current, ByteSpan edited) {
  if (edited.size() != current.RAMDump.size()) {
    return Errorf("RAM dump size mismatch: expected {}, got {}", current.RAMDump.size(), edited.size());
  }
  Bytes merged(edited.begin(), edited.end());
  const auto bank = SNADoubleStoredBank(current);
  if (!bank || current.RAMDump.size() != kSNARAMDumpSize) return merged;

  const std::size_t fixed = fixedDumpOffset(*bank);
  const auto& old = current.RAMDump;
  for (std::size_t i = 0; i < kSNABankSize; ++i) {
    const std::size_t a = fixed + i;
    const std::size_t c = kPagedDumpOffset + i;
    const bool changedA = edited[a] != old[a];
    const bool changedC = edited[c] != old[c];
    if (changedA && changedC && edited[a] != edited[c]) {
      return Errorf(
          "conflicting edits to RAM bank {}, which the SNA file stores twice: addresses {} and {} must "
          "hold the same value",
          *bank, 0x4000 + a, 0x4000 + c);
    }
    if (changedA && !changedC) merged[c] = edited[a];
    if (changedC && !changedA) merged[a] = edited[c];
  }
  return merged;
}

}  // namespace tolvane
