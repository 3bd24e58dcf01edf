// CP/M geometry of a DSK image: recognising the disk format, and reading
// logical sectors and allocation blocks through it.
#include <algorithm>

#include "formats/dsk.hpp"

namespace tolvane {

namespace {

// A sectors-per-track value or sector size below one falls back to 9 or 512, so the division and
// modulo in readDSKLogicalSector never see zero.
int effectiveSectorsPerTrack(const DSKParams& p) { return p.SectorsPerTrack < 1 ? 9 : p.SectorsPerTrack; }
int effectiveSectorSize(const DSKParams& p) { return p.SectorSize < 1 ? 512 : p.SectorSize; }

// Logical sectors in one allocation block.
long long sectorsPerBlock(const DSKParams& p) {
  // With 1024-byte blocks and 512-byte sectors this gives 2; a block smaller than a sector gives
  // 0, which falls back to 2.
  const long long k = p.BlockSize / effectiveSectorSize(p);
  return k <= 0 ? 2 : k;
}

// Both CPC formats hold nine sectors on a track, numbered from 0x41 (system
// format) or 0xC1 (data format); +3DOS tells them apart by these IDs alone.
std::optional<int> cpcReservedTracks(const DSKTrack& t) {
  // ByID is an ordered map, so the first key is the lowest ID and the last key the highest; the
  // number of IDs between them is not checked.
  if (t.ByID.empty()) return std::nullopt;
  const std::uint8_t low = t.ByID.begin()->first;
  const std::uint8_t high = t.ByID.rbegin()->first;
  if (low == 0x41 && high <= 0x49) return 2;
  if (low == 0xC1 && high <= 0xC9) return 0;
  return std::nullopt;
}

bool fieldIsText(ByteSpan field) {
  bool padding = false;
  // Once a space or NUL appears, every later byte must also be padding, so a name like AB CD
  // fails; bit 7 is masked off first.
  for (std::uint8_t b : field) {
    const std::uint8_t c = b & 0x7F;
    if (c == ' ' || c == 0) {
      padding = true;
    } else if (padding || c < 32 || c > 126) {
      return false;
    }
  }
  return true;
}

DSKParams detectGeometry(const DSKDisk& disk) {
  DSKParams p;
  p.Tracks = disk.NumTracks;

  const DSKTrack* first = nullptr;
  for (const auto& t : disk.Tracks) {
    // TrackNumber comes from the track's own information block, so this finds track 0 even when it
    // is not the first entry in the file.
    if (t.TrackNumber == 0 && !t.Sectors.empty()) {
      first = &t;
      break;
    }
  }
  if (first != nullptr) {
    if (auto reserved = cpcReservedTracks(*first)) {
      p.SectorsPerTrack = 9;
      p.SectorSize = 512;
      p.ReservedTracks = *reserved;
      p.BlockSize = 1024;
      p.DirBlocks = 2;
      return p;
    }
    p.SectorsPerTrack = static_cast<int>(first->Sectors.size());
    p.SectorSize = static_cast<int>(first->Sectors.front().Data.size());
    // The boot sector of a +3 disk starts with a 10-byte record of its
    // geometry; bytes 2-7 must hold values a real disk can have.
    const DSKSector* boot = &first->Sectors.front();
    for (std::uint8_t id : {0x01, 0x41, 0xC1, 0x00}) {
      if (auto it = first->ByID.find(id); it != first->ByID.end()) {
        boot = &first->Sectors[it->second];
        break;
      }
    }
    const Bytes& s = boot->Data;
    if (s.size() >= 16 && s[2] >= 40 && s[2] <= 85 && s[3] >= 8 && s[3] <= 18 && s[4] >= 1 && s[4] <= 4 &&
        s[5] <= 10 && s[6] >= 3 && s[6] <= 6 && s[7] >= 1 && s[7] <= 16) {
      p.Tracks = s[2];
      p.SectorsPerTrack = s[3];
      // Size codes become bytes as 128 << code: a sector code of 2 gives 512, and a block code of
      // 3 gives 1024.
      p.SectorSize = 128 << s[4];
      p.ReservedTracks = s[5];
      p.BlockSize = 128 << s[6];
      p.DirBlocks = s[7];
      return p;
    }
  }

  // Only the first ten track entries in file order are scanned; the index of the entry holding the
  // first directory-like sector becomes the reserved track count.
  const std::size_t scan = std::min<std::size_t>(disk.Tracks.size(), 10);
  for (std::size_t i = 0; i < scan; ++i) {
    for (const auto& sector : disk.Tracks[i].Sectors) {
      if (checkSectorLooksLikeDir(sector.Data, true)) {
        p.ReservedTracks = static_cast<int>(i);
        p.SectorsPerTrack = static_cast<int>(disk.Tracks[i].Sectors.size());
        p.SectorSize = static_cast<int>(sector.Data.size());
        p.BlockSize = 1024;
        p.DirBlocks = 2;
        return p;
      }
    }
  }
  return p;
}

}  // namespace

// Each 32-byte entry must be free (0xE5) or have user 0-15 and a text name and extension; any
// other user byte rejects at once, and with requireEntry an all-free sector is also rejected.
bool checkSectorLooksLikeDir(ByteSpan data, bool requireEntry) {
  if (data.size() < 32 || data.size() % 32 != 0) return false;
  bool allGood = true;
  bool anyReal = false;
  for (std::size_t off = 0; off < data.size(); off += 32) {
    const ByteSpan e = data.subspan(off, 32);
    if (e[0] == 0xE5) continue;
    if (e[0] > 15) return false;
    if (fieldIsText(e.subspan(1, 8)) && fieldIsText(e.subspan(9, 3))) {
      anyReal = true;
    } else {
      allGood = false;
    }
  }
  if (requireEntry && !anyReal) return false;
  return allGood;
}

DSKParams detectDSKParams(const DSKDisk& disk) {
  DSKParams p = detectGeometry(disk);
  // A first sector without data (size code 64 and above, or no room left in
  // its track) gives no usable sector size; 512 is what every format here uses.
  if (p.SectorSize < 1) p.SectorSize = 512;
  return p;
}

long long dskBlockCount(const DSKDisk& disk) {
  const DSKParams& p = disk.Params;
  if (p.BlockSize <= 0) return 0;
  // For example, 80 tracks on two sides with one reserved leaves 159 tracks, and 159 * 9 * 512 /
  // 1024 = 715 blocks after integer division, so block pointers are 16-bit.
  const long long tracks = static_cast<long long>(p.Tracks) * std::max(disk.NumSides, 1) - p.ReservedTracks;
  if (tracks <= 0) return 0;
  return tracks * effectiveSectorsPerTrack(p) * effectiveSectorSize(p) / p.BlockSize;
}

bool dskUses16BitBlocks(const DSKDisk& disk) {
  // CP/M keeps one byte per block pointer while the highest block number
  // (blocks - 1) fits in it.
  return dskBlockCount(disk) > 256;
}

Bytes readDSKLogicalSector(const DSKDisk& disk, int firstTrack, long long logicalSector,
                           std::size_t* firstMissing) {
  const int s = effectiveSectorsPerTrack(disk.Params);
  const auto z = static_cast<std::size_t>(effectiveSectorSize(disk.Params));
  std::size_t ignored = 0;
  // When a caller passes no pointer, the value goes into a local; SIZE_MAX means no byte of the
  // sector is lacking.
  std::size_t& missingAt = firstMissing != nullptr ? *firstMissing : ignored;
  missingAt = SIZE_MAX;
  if (logicalSector < 0 || firstTrack < 0) return Bytes(z, 0);
  // Logical sectors run through whole track entries in file order: with 9 sectors per track and
  // firstTrack 1, sector 20 is entry 3, with ID lowest + 2.
  const long long entry = firstTrack + logicalSector / s;
  if (entry >= static_cast<long long>(disk.Tracks.size())) return Bytes(z, 0);
  const DSKTrack& t = disk.Tracks[static_cast<std::size_t>(entry)];
  if (t.Missing) {
    // If the file lacks a track's information block, the whole sector is lacking, starting at
    // offset 0.
    missingAt = 0;
    return Bytes(z, 0);
  }
  // A track with no sectors reads as 0xE5, the free-entry byte, so a directory there appears
  // empty.
  if (t.Sectors.empty()) return Bytes(z, 0xE5);
  const auto id = static_cast<std::uint8_t>(t.ByID.begin()->first + logicalSector % s);
  const auto it = t.ByID.find(id);
  if (it == t.ByID.end()) return Bytes(z, 0xE5);
  const DSKSector& sector = t.Sectors[it->second];
  const Bytes& data = sector.Data;
  Bytes out(z, 0);
  std::copy_n(data.begin(), std::min(z, data.size()), out.begin());
  const std::size_t present = data.size() - sector.Missing;
  if (sector.Missing > 0 && present < z) missingAt = present;
  return out;
}

Bytes readDSKBlock(const DSKDisk& disk, long long block, std::size_t* firstMissing) {
  const long long k = sectorsPerBlock(disk.Params);
  Bytes out;
  out.reserve(static_cast<std::size_t>(k * effectiveSectorSize(disk.Params)));
  if (firstMissing != nullptr) *firstMissing = SIZE_MAX;
  for (long long i = 0; i < k; ++i) {
    std::size_t missingAt = SIZE_MAX;
    // Block b covers logical sectors b * k to b * k + k - 1, counted from the reserved tracks, so
    // block 0 is where the directory starts.
    const Bytes sector = readDSKLogicalSector(disk, disk.Params.ReservedTracks, block * k + i, &missingAt);
    if (firstMissing != nullptr && *firstMissing == SIZE_MAX && missingAt != SIZE_MAX) {
      *firstMissing = out.size() + missingAt;
    }
    out.insert(out.end(), sector.begin(), sector.end());
  }
  return out;
}

Bytes readDSKDirectorySectors(const DSKDisk& disk) {
  // With two directory blocks of two 512-byte sectors each, this reads 2048 bytes, room for 64
  // entries; lacking bytes are not tracked here.
  const long long count =
      static_cast<long long>(std::max(disk.Params.DirBlocks, 0)) * sectorsPerBlock(disk.Params);
  Bytes out;
  for (long long i = 0; i < count; ++i) {
    const Bytes sector = readDSKLogicalSector(disk, disk.Params.ReservedTracks, i);
    out.insert(out.end(), sector.begin(), sector.end());
  }
  return out;
}

}  // namespace tolvane
