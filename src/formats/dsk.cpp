// DSK image structure: the disk information block, the track information
// blocks and the sector data, and the whole parse pipeline.
#include "formats/dsk.hpp"

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

constexpr std::size_t kInfoBlockSize = 256;
constexpr std::size_t kMaxSectorInfos = 29;            // (256 - 24) / 8
constexpr std::size_t kMaxExtendedTrackEntries = 204;  // 256 - 52
constexpr std::string_view kExtendedMagic = "EXTENDED CPC DSK File\r\nDisk-Info\r\n";

bool startsWith(ByteSpan data, std::string_view magic) {
  return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
}

std::string trimRight(std::string s, std::string_view chars) {
  const auto end = s.find_last_not_of(chars);
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

// 128 * 2^N, saturated: the caller bounds it by the track anyway.
std::size_t sizeFromCode(std::uint8_t n) {
  // Codes 64 and above give an empty sector and codes 40 to 63 give SIZE_MAX, so the shift only
  // runs for codes below 40; code 2 gives 128 << 2 = 512.
  if (n >= 64) return 0;
  if (n >= 40) return SIZE_MAX;
  return std::size_t{128} << n;
}

}  // namespace

// Only an eight-byte prefix is checked, which is looser than the full magic that parseDSKDisk
// compares, so a file that starts with EXTENDED but differs later passes here and is then read as
// a standard image.
Status ValidateDSK(ByteSpan data) {
  if (data.size() < kInfoBlockSize) return Fail("DSK file too short (less than 256 bytes)");
  if (!startsWith(data, "EXTENDED") && !startsWith(data, "MV - CPC")) {
    return Fail("not a DSK file (unknown header magic)");
  }
  // Byte 48 is the track count and byte 49 the side count; if either is zero there are no track
  // entries to read.
  if (data[48] == 0 || data[49] == 0) {
    return Errorf("invalid DSK geometry: tracks={}, sides={}", data[48], data[49]);
  }
  return Ok();
}

Result<DSKTrack> parseDSKTrack(ByteSpan data, std::size_t offset, std::size_t trackSize, bool extended,
                               int entry) {
  // Comparing offset with the size first keeps the subtraction from wrapping when offset lies past
  // the end.
  if (offset > data.size() || data.size() - offset < kInfoBlockSize) {
    return Errorf("track {}: unexpected end of data at offset {}", entry, offset);
  }
  if (!startsWith(data.subspan(offset), "Track-Info")) {
    return Errorf("track {}: missing Track-Info header at offset {}", entry, offset);
  }
  const ByteSpan info = data.subspan(offset, kInfoBlockSize);
  DSKTrack t;
  t.TrackNumber = info[16];
  t.SideNumber = info[17];
  t.SectorSize = info[20];
  t.GapLength = info[22];
  t.FillerByte = info[23];
  // The information list has room for 29 entries; sectors beyond cannot be
  // described, so they are not read.
  const std::size_t count = std::min<std::size_t>(info[21], kMaxSectorInfos);

  // A sector's data never reaches past its own track, whatever its size code
  // says; data the file lacks reads as zeros.
  const std::size_t trackEnd = offset + std::max(trackSize, kInfoBlockSize);
  std::size_t pos = offset + kInfoBlockSize;
  t.Sectors.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ByteSpan e = info.subspan(24 + i * 8, 8);
    DSKSector s;
    s.Info = DSKSectorInfo{e[0], e[1], e[2], e[3], e[4], e[5], LE16(e, 6)};
    // An extended image stores each sector's real length; when that length is zero, or the image
    // is standard, the size code is used instead.
    std::size_t size = extended && s.Info.ActualDataLen != 0 ? s.Info.ActualDataLen : sizeFromCode(e[3]);
    size = std::min(size, trackEnd - pos);
    s.Data.assign(size, 0);
    // have counts the bytes the file still holds; the rest of the sector stays zero and is
    // recorded in Missing.
    const std::size_t have = pos < data.size() ? std::min(size, data.size() - pos) : 0;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(std::min(pos, data.size())), have, s.Data.begin());
    s.Missing = size - have;
    pos += size;
    t.ByID[s.Info.SectorID] = i;
    t.Sectors.push_back(std::move(s));
  }
  return t;
}

Result<DSKDisk> parseDSKDisk(ByteSpan data) {
  if (data.size() < kInfoBlockSize) return Fail("DSK file too short (less than 256 bytes)");
  DSKDisk d;
  d.Type = startsWith(data, kExtendedMagic) ? DSKType::Extended : DSKType::Standard;
  d.Creator = trimRight(std::string(data.begin() + 34, data.begin() + 48), std::string_view("\0 ", 2));
  d.NumTracks = data[48];
  d.NumSides = data[49];
  const std::size_t entries = static_cast<std::size_t>(d.NumTracks) * static_cast<std::size_t>(d.NumSides);
  const bool extended = d.Type == DSKType::Extended;
  if (extended) {
    if (entries > kMaxExtendedTrackEntries) return Fail("track size table extends beyond disk info block");
    // Each table byte gives the track's size in 256-byte units, so 0x13 means 4864 bytes and zero
    // means an unformatted track.
    for (std::size_t i = 0; i < entries; ++i) d.TrackSizes.push_back(data[52 + i] * 256);
  } else {
    int size = LE16(data, 50);
    // A zero size field is read as 0x1300, which is one 256-byte information block plus nine
    // 512-byte sectors.
    if (size == 0) size = 0x1300;
    d.TrackSizes.assign(entries, size);
  }

  std::size_t offset = kInfoBlockSize;
  d.Tracks.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    const auto size = static_cast<std::size_t>(d.TrackSizes[i]);
    // An unformatted track takes no bytes in the file, so offset stays where it is.
    if (size == 0) {
      d.Tracks.emplace_back();
      continue;
    }
    // A file cut short: the tracks whose information block it lacks are unknown.
    if (offset > data.size() || data.size() - offset < kInfoBlockSize) {
      DSKTrack missing;
      missing.Missing = true;
      d.Tracks.push_back(std::move(missing));
      d.Cut = true;
      // Offset still advances by the table size, so every later track also lies past the end and
      // is marked missing too.
      offset += size;
      continue;
    }
    auto track = parseDSKTrack(data, offset, size, extended, static_cast<int>(i));
    // If a track block lacks the Track-Info tag, the whole image fails rather than that track
    // being skipped.
    if (!track) return std::unexpected(track.error());
    for (const DSKSector& s : track->Sectors) d.Cut = d.Cut || s.Missing > 0;
    d.Tracks.push_back(std::move(*track));
    offset += size;
  }
  return d;
}

Result<ParsedDSK> ParseDSK(ByteSpan data) {
  if (auto ok = ValidateDSK(data); !ok) return std::unexpected(ok.error());
  auto disk = parseDSKDisk(data);
  if (!disk) return Errorf("failed to parse DSK structure: {}", disk.error().message);
  // Params must be set before extraction, because every directory read and block read goes through
  // disk->Params.
  disk->Params = detectDSKParams(*disk);

  ParsedDSK out;
  out.Meta.Creator = disk->Creator;
  out.Meta.DiskType = disk->Type;
  out.Meta.TotalTracks = disk->NumTracks;
  out.Meta.TotalSides = disk->NumSides;
  out.Meta.Params = disk->Params;
  out.Meta.Cut = disk->Cut;
  auto files = extractDSKFiles(*disk);
  if (!files) return Errorf("failed to extract files: {}", files.error().message);
  out.Files = std::move(*files);
  out.Meta.NumFiles = static_cast<int>(out.Files.size());
  return out;
}

}  // namespace tolvane
