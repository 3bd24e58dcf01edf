// TRD images: catalogue at track 0 sectors 0-7, disk information in sector 8,
// files in whole sectors from logical track 1 on.
#include "formats/trd.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tolvane {

namespace {

constexpr std::size_t kSectorsPerTrack = 16;
constexpr std::size_t kTrackSize = kSectorsPerTrack * trdos::kSectorSize;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kDiskInfoSector = 8;  // the last sector of the catalogue

// Absolute offsets of the disk-information sector's fields.
constexpr std::size_t kFirstFreeSector = 0x8E1;
constexpr std::size_t kFirstFreeTrack = 0x8E2;
constexpr std::size_t kDiskTypeOffset = 0x8E3;
constexpr std::size_t kFileCount = 0x8E4;
constexpr std::size_t kFreeSectors = 0x8E5;
constexpr std::size_t kPassword = 0x8EA;
constexpr std::size_t kPasswordSize = 9;
constexpr std::size_t kDeletedCount = 0x8F4;
constexpr std::size_t kTitle = 0x8F5;
constexpr std::size_t kTitleSize = 8;

constexpr std::uint8_t kTRDOSID = 0x10;
constexpr std::uint8_t kEndMarker = 0x00;
constexpr std::uint8_t kDeletedMarker = 0x01;

// Title and text field are space padded; zero bytes pad them on some disks.
std::string TrimmedField(ByteSpan image, std::size_t at, std::size_t size) {
  std::string s(image.begin() + static_cast<std::ptrdiff_t>(at),
                image.begin() + static_cast<std::ptrdiff_t>(at + size));
  constexpr std::string_view kBlank = std::string_view(" \t\n\v\f\r\0", 7);
  const auto first = s.find_first_not_of(kBlank);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

void PutPaddedField(std::uint8_t* p, const std::string& text, std::size_t size) {
  std::fill_n(p, size, ' ');
  std::copy_n(text.begin(), std::min(text.size(), size), p);
}

// Where a catalogue entry's file lies, in sectors counted from track 0, sector 0.
struct Extent {
  std::size_t first = 0;
  std::size_t count = 0;
  [[nodiscard]] std::size_t end() const { return first + count; }
};

Extent ExtentOf(ByteSpan entry) {
  return {static_cast<std::size_t>(entry[15]) * kSectorsPerTrack + entry[14], entry[13]};
}

void PutPosition(std::uint8_t* entry, std::size_t sector) {
  entry[14] = static_cast<std::uint8_t>(sector % kSectorsPerTrack);
  entry[15] = static_cast<std::uint8_t>(sector / kSectorsPerTrack);
}

// Entries before the end marker, as ParseTRD lists them.
std::size_t EntryCount(ByteSpan image) {
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(kTRDMaxFiles) && image[n * kEntrySize] != kEndMarker) ++n;
  return n;
}

std::size_t FirstFreePosition(ByteSpan image) {
  return static_cast<std::size_t>(image[kFirstFreeTrack]) * kSectorsPerTrack + image[kFirstFreeSector];
}

void PutFirstFree(Bytes& image, std::size_t sector) {
  image[kFirstFreeSector] = static_cast<std::uint8_t>(sector % kSectorsPerTrack);
  image[kFirstFreeTrack] = static_cast<std::uint8_t>(sector / kSectorsPerTrack);
  const std::size_t total = static_cast<std::size_t>(TRDLogicalTracks(image[kDiskTypeOffset])) * kSectorsPerTrack;
  PutLE16(image.data() + kFreeSectors, static_cast<std::uint16_t>(total > sector ? total - sector : 0));
}

std::size_t TotalSectors(ByteSpan image) {
  return static_cast<std::size_t>(TRDLogicalTracks(image[kDiskTypeOffset])) * kSectorsPerTrack;
}

// The bytes of `count` sectors from `first`; sectors past the end of a truncated image read as zeros.
Bytes ReadSectors(ByteSpan image, Extent e) {
  Bytes out(e.count * trdos::kSectorSize, 0);
  const std::size_t from = e.first * trdos::kSectorSize;
  if (from < image.size()) {
    const std::size_t n = std::min(out.size(), image.size() - from);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), n, out.begin());
  }
  return out;
}

// Writes whole sectors from `first`, growing a truncated image as far as they reach.
void WriteSectors(Bytes& image, std::size_t first, ByteSpan data) {
  const std::size_t from = first * trdos::kSectorSize;
  if (image.size() < from + data.size()) image.resize(from + data.size(), 0);
  std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(from));
}

Status CheckIndex(ByteSpan image, std::size_t index) {
  if (index >= EntryCount(image)) return Fail("item index out of bounds");
  return Ok();
}

}  // namespace

int TRDLogicalTracks(TRDDiskType type) {
  switch (type) {
    case kTRD40x2:
    case kTRD80x1:
      return 80;
    case kTRD40x1:
      return 40;
    default:
      return 160;
  }
}

Status ValidateTRD(ByteSpan image) {
  if (image.size() < kTRDMinSize) return Fail("TRD file too short");
  if (image[kTRDIDOffset] != kTRDOSID) {
    return Errorf("invalid TR-DOS ID: 0x{:02X} at offset {} (expected 0x10)", image[kTRDIDOffset],
                  kTRDIDOffset);
  }
  return Ok();
}

Result<TRDImage> ParseTRD(ByteSpan image) {
  if (auto ok = ValidateTRD(image); !ok) return std::unexpected(ok.error());
  TRDImage out;
  TRDMetadata& m = out.Meta;
  m.Title = TrimmedField(image, kTitle, kTitleSize);
  m.DiskType = image[kDiskTypeOffset];
  m.NumFiles = std::min<int>(image[kFileCount], kTRDMaxFiles);
  m.FreeSectors = LE16(image, kFreeSectors);
  m.NumDeleted = image[kDeletedCount];
  m.Password = TrimmedField(image, kPassword, kPasswordSize);

  for (int i = 0; i < kTRDMaxFiles; ++i) {
    const ByteSpan entry = image.subspan(i * kEntrySize, kEntrySize);
    if (entry[0] == kEndMarker) break;
    trdos::File f = trdos::ReadEntryHead(entry);
    // A file reaching past the end of a cut image keeps the bytes that are there;
    // the rest read as zeros and are counted as missing.
    f.Data = ReadSectors(image, ExtentOf(entry));
    const std::size_t offset = ExtentOf(entry).first * trdos::kSectorSize;
    const std::size_t present = offset < image.size() ? std::min(f.Data.size(), image.size() - offset) : 0;
    f.Missing = f.Data.size() - present;
    f.AutostartLine = trdos::FindAutostartLine(f.Data, f.FileExt, f.Start, f.Length);
    out.Files.push_back(std::move(f));
  }
  return out;
}

Result<Bytes> BuildTRD(std::span<const trdos::File> files, const TRDMetadata& meta) {
  if (files.size() > static_cast<std::size_t>(kTRDMaxFiles)) {
    return Errorf("too many files: {} (max {})", files.size(), kTRDMaxFiles);
  }
  const std::size_t tracks = static_cast<std::size_t>(TRDLogicalTracks(meta.DiskType));
  const std::size_t totalSectors = tracks * kSectorsPerTrack;
  Bytes image(tracks * kTrackSize, 0);

  std::size_t pos = kSectorsPerTrack;  // logical track 1, sector 0
  int deleted = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const trdos::File& f = files[i];
    const int s = trdos::SectorCount(f.Data.size());
    if (f.FileName[0] == kDeletedMarker) ++deleted;
    const std::size_t end = pos + static_cast<std::size_t>(s);
    if (end > totalSectors) {
      return Errorf("disk is full: cannot fit file '{}' ({} sectors needed)", trdos::DisplayName(f), s);
    }
    std::uint8_t* entry = image.data() + i * kEntrySize;
    trdos::PutEntryHead(entry, f, s);
    entry[14] = static_cast<std::uint8_t>(pos % kSectorsPerTrack);
    entry[15] = static_cast<std::uint8_t>(pos / kSectorsPerTrack);
    const std::size_t n = std::min(f.Data.size(), static_cast<std::size_t>(s) * trdos::kSectorSize);
    std::copy_n(f.Data.begin(), n, image.begin() + static_cast<std::ptrdiff_t>(pos * trdos::kSectorSize));
    pos = end;
  }
  // With fewer than 128 files the zero-filled slot after the last one ends the catalogue.

  image[kFirstFreeSector] = static_cast<std::uint8_t>(pos % kSectorsPerTrack);
  image[kFirstFreeTrack] = static_cast<std::uint8_t>(pos / kSectorsPerTrack);
  image[kDiskTypeOffset] = meta.DiskType;
  image[kFileCount] = static_cast<std::uint8_t>(files.size());
  PutLE16(image.data() + kFreeSectors, static_cast<std::uint16_t>(totalSectors - pos));
  image[kTRDIDOffset] = kTRDOSID;
  PutPaddedField(image.data() + kPassword, meta.Password, kPasswordSize);
  image[kDeletedCount] = static_cast<std::uint8_t>(deleted);
  PutPaddedField(image.data() + kTitle, meta.Title, kTitleSize);
  return image;
}

Status TRDRenameFile(Bytes& image, std::size_t index, std::span<const std::uint8_t, 8> name, std::uint8_t ext) {
  if (auto ok = CheckIndex(image, index); !ok) return ok;
  std::uint8_t* entry = image.data() + index * kEntrySize;
  // A first name byte 0x01 marks a deleted file, which the information sector counts.
  const bool wasDeleted = entry[0] == kDeletedMarker;
  const bool isDeleted = name[0] == kDeletedMarker;
  if (wasDeleted != isDeleted) image[kDeletedCount] = static_cast<std::uint8_t>(image[kDeletedCount] + (isDeleted ? 1 : -1));
  std::copy(name.begin(), name.end(), entry);
  entry[8] = ext;
  return Ok();
}

Status TRDWriteFileData(Bytes& image, std::size_t index, ByteSpan data) {
  if (auto ok = CheckIndex(image, index); !ok) return ok;
  const Extent e = ExtentOf(ByteSpan(image).subspan(index * kEntrySize, kEntrySize));
  if (data.size() != e.count * trdos::kSectorSize) {
    return Errorf("data size mismatch: expected {}, got {}", e.count * trdos::kSectorSize, data.size());
  }
  // A damaged catalogue can say a file lies over the catalogue itself (sectors 0-8);
  // writing it there would destroy the disk.
  if (e.count != 0 && e.first <= kDiskInfoSector) {
    return Fail("the file's sectors overlap the disk catalogue; nothing was written");
  }
  WriteSectors(image, e.first, data);
  return Ok();
}

namespace {

// TR-DOS takes the first free position; a stale one must not lead over a catalogued file.
std::size_t NextFilePosition(ByteSpan image, std::size_t entries) {
  std::size_t pos = std::max(FirstFreePosition(image), kSectorsPerTrack);
  for (std::size_t i = 0; i < entries; ++i) pos = std::max(pos, ExtentOf(image.subspan(i * kEntrySize)).end());
  return pos;
}

}  // namespace

TRDRoom TRDFreeRoom(ByteSpan image) {
  const std::size_t n = EntryCount(image);
  const std::size_t pos = NextFilePosition(image, n);
  const std::size_t total = TotalSectors(image);
  return {static_cast<std::size_t>(kTRDMaxFiles) - n, total > pos ? total - pos : 0};
}

Status TRDAddFile(Bytes& image, const trdos::File& file) {
  const std::size_t n = EntryCount(image);
  if (n >= static_cast<std::size_t>(kTRDMaxFiles)) {
    return Errorf("too many files: {} (max {})", n + 1, kTRDMaxFiles);
  }
  const std::size_t pos = NextFilePosition(image, n);
  const int s = trdos::SectorCount(file.Data.size());
  if (pos + static_cast<std::size_t>(s) > TotalSectors(image)) {
    return Errorf("disk is full: cannot fit file '{}' ({} sectors needed)", trdos::DisplayName(file), s);
  }
  std::uint8_t* entry = image.data() + n * kEntrySize;
  trdos::PutEntryHead(entry, file, s);
  PutPosition(entry, pos);
  // Whatever follows the end marker must not be read as an entry now.
  if (n + 1 < static_cast<std::size_t>(kTRDMaxFiles)) image[(n + 1) * kEntrySize] = kEndMarker;
  WriteSectors(image, pos, ByteSpan(file.Data).first(static_cast<std::size_t>(s) * trdos::kSectorSize));
  PutFirstFree(image, pos + static_cast<std::size_t>(s));
  image[kFileCount] = static_cast<std::uint8_t>(n + 1);
  if (file.FileName[0] == kDeletedMarker) ++image[kDeletedCount];
  return Ok();
}

Status TRDRemoveFiles(Bytes& image, std::span<const std::size_t> indices) {
  const std::size_t n = EntryCount(image);
  std::vector<bool> doomed(n, false);
  for (std::size_t i : indices) {
    if (i < n) doomed[i] = true;
  }
  const auto firstDoomed = std::find(doomed.begin(), doomed.end(), true);
  if (firstDoomed == doomed.end()) return Ok();
  const std::size_t first = static_cast<std::size_t>(firstDoomed - doomed.begin());

  const ByteSpan old(image);
  const std::size_t oldFree = FirstFreePosition(old);
  std::vector<Extent> extents(n);
  for (std::size_t i = 0; i < n; ++i) extents[i] = ExtentOf(old.subspan(i * kEntrySize));
  // The files from the first dropped one on are laid out anew from the lowest sector
  // any of them holds. When a file before it lies higher (the catalogue is not in disk
  // order), every file is laid out anew.
  auto lowestFrom = [&](std::size_t from) {
    std::size_t low = SIZE_MAX;
    for (std::size_t i = from; i < n; ++i) {
      if (extents[i].count != 0) low = std::min(low, extents[i].first);
    }
    return low == SIZE_MAX ? std::max(extents[from].first, kSectorsPerTrack) : low;
  };
  // Nothing is ever laid out on the system track: a catalogue that places a file there
  // (damaged or hand-made) must not let the move overwrite the disk-information sector.
  std::size_t from = first;
  std::size_t start = std::max(lowestFrom(first), kSectorsPerTrack);
  for (std::size_t i = 0; i < first; ++i) {
    if (extents[i].count != 0 && extents[i].end() > start) from = 0;
  }
  if (from == 0) start = std::max(lowestFrom(0), kSectorsPerTrack);

  Bytes out = image;
  std::size_t pos = start;
  std::size_t slot = from;
  std::uint8_t deleted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (doomed[i]) continue;
    if (old[i * kEntrySize] == kDeletedMarker) ++deleted;
    if (i < from) continue;
    std::uint8_t* entry = out.data() + slot * kEntrySize;
    std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(i * kEntrySize), kEntrySize, entry);
    PutPosition(entry, pos);
    if (pos != extents[i].first) WriteSectors(out, pos, ReadSectors(old, extents[i]));
    pos += extents[i].count;
    ++slot;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(slot * kEntrySize),
            out.begin() + static_cast<std::ptrdiff_t>(n * kEntrySize), std::uint8_t{0});

  // Sectors the moved and dropped files leave behind read as free space again; of the
  // sectors past the old first free position only the files' own ones are touched.
  auto vacated = [&](std::size_t sector) {
    if (sector < oldFree) return true;
    for (std::size_t i = from; i < n; ++i) {
      if (sector >= extents[i].first && sector < extents[i].end()) return true;
    }
    return false;
  };
  const std::size_t sectors = out.size() / trdos::kSectorSize;
  for (std::size_t sector = pos; sector < sectors; ++sector) {
    if (!vacated(sector)) continue;
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(sector * trdos::kSectorSize), trdos::kSectorSize,
                std::uint8_t{0});
  }
  PutFirstFree(out, pos);
  out[kFileCount] = static_cast<std::uint8_t>(slot);
  out[kDeletedCount] = deleted;
  image = std::move(out);
  return Ok();
}

}  // namespace tolvane
