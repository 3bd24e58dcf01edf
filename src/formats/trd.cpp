// TRD images: catalogue at track 0 sectors 0-7, disk information in sector 8,
// files in whole sectors from logical track 1 on.
#include "formats/trd.hpp"

#include <algorithm>
#include <string_view>

namespace tolvane {

namespace {

constexpr std::size_t kSectorsPerTrack = 16;
constexpr std::size_t kTrackSize = kSectorsPerTrack * trdos::kSectorSize;
constexpr std::size_t kEntrySize = 16;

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
    const std::size_t sectors = entry[13];
    const std::size_t first = entry[15] * kSectorsPerTrack + entry[14];
    const std::size_t offset = first * trdos::kSectorSize;
    const std::size_t size = sectors * trdos::kSectorSize;
    if (offset + size <= image.size()) {
      f.Data.assign(image.begin() + static_cast<std::ptrdiff_t>(offset),
                    image.begin() + static_cast<std::ptrdiff_t>(offset + size));
    } else {
      f.Data.assign(size, 0);  // sectors beyond a truncated image read as zeros
    }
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

}  // namespace tolvane
