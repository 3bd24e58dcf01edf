// Hobeta header checksum, recognition, packing and host names.
#include "formats/hobeta.hpp"

#include <algorithm>
#include <string_view>

#include "formats/trdos_file.hpp"

namespace tolvane::hobeta {

namespace {
// The Hobeta header holds the name at bytes 0-7, the type at 8, start at 9-10, length at 11-12, a
// zero at 13, the sector count at 14 and the 16-bit little-endian checksum at 15-16.
constexpr std::size_t kSectorCountOffset = 14;
constexpr std::size_t kChecksumOffset = 15;
}  // namespace

std::uint16_t HeaderChecksum(ByteSpan header) {
  std::uint32_t sum = 0;
  // The sum includes byte 14, the sector count. It is at most 15 × 255 = 3825, so it fits easily.
  // The product is then cut to 16 bits: a sum of 10 gives 10 × 257 + 105 = 2675.
  for (std::size_t i = 0; i < 15; ++i) sum += header[i];
  return static_cast<std::uint16_t>(sum * 257 + 105);
}

bool HeaderChecksumOK(ByteSpan header) {
  return header.size() >= kHeaderSize && LE16(header, kChecksumOffset) == HeaderChecksum(header);
}

Header ReadHeader(ByteSpan header) {
  Header h;
  if (header.size() < kHeaderSize) return h;
  std::copy_n(header.begin(), 8, h.Name.begin());
  h.Type = header[8];
  h.Start = LE16(header, 9);
  h.Length = LE16(header, 11);
  return h;
}

bool IsHobeta(ByteSpan data) {
  if (data.size() < kHeaderSize) return false;
  const std::size_t sectors = data[kSectorCountOffset];
  if (sectors == 0) return false;
  // The body must hold every declared sector. Bytes after them are allowed, and a sector count of
  // zero is rejected just above.
  if (data.size() < kHeaderSize + sectors * trdos::kSectorSize) return false;
  return HeaderChecksumOK(data);
}

Bytes Create(ByteSpan data, const Header& header) {
  std::size_t sectors = (data.size() + trdos::kSectorSize - 1) / trdos::kSectorSize;
  // Empty data still gets one sector, and longer data is cut to the TR-DOS maximum. For example,
  // 600 bytes with 256-byte sectors round up to 3 sectors, a 785-byte file.
  sectors = std::clamp<std::size_t>(sectors, 1, trdos::kMaxFileSectors);
  Bytes out(kHeaderSize + sectors * trdos::kSectorSize, 0);
  std::copy(header.Name.begin(), header.Name.end(), out.begin());
  out[8] = header.Type;
  PutLE16(out.data() + 9, header.Start);
  PutLE16(out.data() + 11, header.Length);
  out[13] = 0;
  out[kSectorCountOffset] = static_cast<std::uint8_t>(sectors);
  // The checksum is computed only after byte 14 is written, because that byte is part of the sum.
  PutLE16(out.data() + kChecksumOffset, HeaderChecksum(out));
  const std::size_t n = std::min(data.size(), sectors * trdos::kSectorSize);
  std::copy_n(data.begin(), n, out.begin() + kHeaderSize);
  return out;
}

std::string GenerateFileName(std::span<const std::uint8_t, 8> name, std::uint8_t type) {
  std::string base;
  for (std::uint8_t b : name) base += ZXCharToString(b);
  // Leading and trailing whitespace is trimmed. A name that is all blanks leaves an empty base and
  // gives ".$T".
  const auto first = base.find_first_not_of(" \t\n\v\f\r");
  if (first == std::string::npos) {
    base.clear();
  } else {
    base = base.substr(first, base.find_last_not_of(" \t\n\v\f\r") - first + 1);
  }
  // Only letters, digits and the listed symbols are kept as the type character. Any other byte
  // becomes '_'.
  const bool keep = (type >= 'A' && type <= 'Z') || (type >= 'a' && type <= 'z') ||
                    (type >= '0' && type <= '9') || type == '#' || type == '$' || type == '@' ||
                    type == '_' || type == '-';
  std::string out = base + ".$" + static_cast<char>(keep ? type : '_');
  // The explicit length of 10 puts the NUL character in the set. The replacement also covers
  // characters that ZXCharToString produced in the base name.
  constexpr std::string_view kUnsafe = std::string_view("/\\:*?\"<>|\0", 10);
  std::replace_if(
      out.begin(), out.end(), [&](char c) { return kUnsafe.find(c) != std::string_view::npos; }, '_');
  return out;
}

}  // namespace tolvane::hobeta
