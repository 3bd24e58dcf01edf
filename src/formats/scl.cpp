// SCL archive validation, parsing and building.
#include "formats/scl.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace tolvane {

namespace {

// An SCL archive has the signature at bytes 0-7, the file count at byte 8, 14-byte entries from
// byte 9, then the files' sectors, and a 4-byte byte sum at the end.
constexpr std::string_view kSignature = "SINCLAIR";
constexpr std::size_t kCountOffset = 8;
constexpr std::size_t kCatalogueOffset = 9;
constexpr std::size_t kChecksumSize = 4;

// The byte sum is kept in 32 bits and wraps modulo 2^32.
std::uint32_t ByteSum(ByteSpan b) { return std::accumulate(b.begin(), b.end(), std::uint32_t{0}); }

}  // namespace

Result<std::size_t> calculateSCLExpectedLength(ByteSpan data) {
  if (data.size() < kCatalogueOffset) return Fail("SCL data too short to read number of files");
  const std::size_t n = data[kCountOffset];
  // This is where the catalogue ends and the file data starts. For example, 2 files give 9 + 2 ×
  // 14 = 37.
  const std::size_t catalogue = kCatalogueOffset + n * trdos::kEntryHeadSize;
  if (data.size() < catalogue) return Errorf("SCL data too short for {} files", n);
  std::size_t total = catalogue + kChecksumSize;
  for (std::size_t i = 0; i < n; ++i) {
    // Byte 13 of an entry is its sector count. With counts 3 and 1, the total is 37 + 4 + 4 × 256
    // = 1065.
    total += data[kCatalogueOffset + i * trdos::kEntryHeadSize + 13] * trdos::kSectorSize;
  }
  return total;
}

Status ValidateSCL(ByteSpan data) {
  auto expected = calculateSCLExpectedLength(data);
  if (!expected) return std::unexpected(expected.error());
  // An archive longer than its catalogue calls for fails. A shorter one goes on, as an archive
  // that was cut short.
  if (data.size() > *expected) {
    return Errorf("SCL file length mismatch: expected {}, got {}", *expected, data.size());
  }
  // The length check has already proved there are at least 9 bytes, so all 8 signature bytes are
  // readable.
  if (!std::equal(kSignature.begin(), kSignature.end(), data.begin())) return Fail("Invalid SCL signature");
  // An archive cut short inside its files keeps its catalogue; its checksum went with its end.
  if (data.size() < *expected) return Ok();
  const std::size_t body = data.size() - kChecksumSize;
  // The checksum is the last 4 bytes, little-endian. It is the byte sum of everything before it,
  // catalogue included.
  const std::uint32_t stored = LE32(data, body);
  const std::uint32_t computed = ByteSum(data.first(body));
  if (stored != computed) return Errorf("SCL checksum mismatch: expected {}, got {}", stored, computed);
  return Ok();
}

Result<std::vector<trdos::File>> ParseSCL(ByteSpan data) {
  if (auto ok = ValidateSCL(data); !ok) return std::unexpected(ok.error());
  const std::size_t n = data[kCountOffset];
  std::vector<trdos::File> files;
  files.reserve(n);
  std::size_t offset = kCatalogueOffset + n * trdos::kEntryHeadSize;
  for (std::size_t i = 0; i < n; ++i) {
    const ByteSpan entry = data.subspan(kCatalogueOffset + i * trdos::kEntryHeadSize, trdos::kEntryHeadSize);
    trdos::File f = trdos::ReadEntryHead(entry);
    const std::size_t size = entry[13] * trdos::kSectorSize;
    // Validation has checked the total length: only an archive cut short ends early,
    // and what it lacks of a file reads as zeros.
    const std::size_t present = offset < data.size() ? std::min(size, data.size() - offset) : 0;
    f.Data.assign(size, 0);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(std::min(offset, data.size())), present, f.Data.begin());
    f.Missing = size - present;
    offset += size;
    // The autostart line is looked for in the zero-padded data.
    f.AutostartLine = trdos::FindAutostartLine(f.Data, f.FileExt, f.Start, f.Length);
    files.push_back(std::move(f));
  }
  return files;
}

bool SCLIsCut(ByteSpan data) {
  auto expected = calculateSCLExpectedLength(data);
  return expected && data.size() < *expected;
}

Status CheckSCLFileCount(std::size_t files) {
  // The limit is 255 because the count is stored in a single byte, at offset 8.
  if (files > static_cast<std::size_t>(kSCLMaxFiles)) return Errorf("too many files: {} (max 255)", files);
  return Ok();
}

Result<Bytes> BuildSCL(std::span<const trdos::File> files) {
  if (auto room = CheckSCLFileCount(files.size()); !room) return std::unexpected(room.error());
  const std::size_t n = files.size();
  std::size_t sectors = 0;
  for (const auto& f : files) sectors += static_cast<std::size_t>(trdos::SectorCount(f.Data.size()));

  Bytes out(kCatalogueOffset + n * trdos::kEntryHeadSize + sectors * trdos::kSectorSize + kChecksumSize, 0);
  std::copy(kSignature.begin(), kSignature.end(), out.begin());
  out[kCountOffset] = static_cast<std::uint8_t>(n);
  std::size_t offset = kCatalogueOffset + n * trdos::kEntryHeadSize;
  for (std::size_t i = 0; i < n; ++i) {
    const trdos::File& f = files[i];
    const int s = trdos::SectorCount(f.Data.size());
    trdos::PutEntryHead(out.data() + kCatalogueOffset + i * trdos::kEntryHeadSize, f, s);
    const std::size_t size = static_cast<std::size_t>(s) * trdos::kSectorSize;
    std::copy_n(f.Data.begin(), std::min(size, f.Data.size()),
                out.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += size;
  }
  // At this point, offset is out.size() minus 4, so the sum covers the signature, the catalogue
  // and every sector.
  PutLE32(out.data() + offset, ByteSum(ByteSpan(out).first(offset)));
  return out;
}

}  // namespace tolvane
