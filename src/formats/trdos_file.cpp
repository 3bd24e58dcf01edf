// TR-DOS catalogue entry head, autostart lookup, raw extraction and name text.
#include "formats/trdos_file.hpp"

#include <algorithm>

namespace tolvane::trdos {

namespace {
constexpr std::uint8_t kMarker0 = 0x80;
constexpr std::uint8_t kMarker1 = 0xAA;

// The marker needs four bytes in data, so that the autostart word after it can be read without
// going past the end.
bool HasMarkerAt(ByteSpan data, std::size_t at) {
  return data.size() >= at + 4 && data[at] == kMarker0 && data[at + 1] == kMarker1;
}
}  // namespace

// Counts only whole sectors and caps the count at one byte's range: 600 bytes give 2 sectors,
// 70000 bytes give 273, clamped to 255.
int SectorCount(std::size_t dataLength) {
  return static_cast<int>(std::min<std::size_t>(dataLength / kSectorSize, kMaxFileSectors));
}

void PutEntryHead(std::uint8_t* p, const File& f, int sectors) {
  std::copy_n(f.FileName.begin(), 8, p);
  p[8] = f.FileExt;
  PutLE16(p + 9, f.Start);
  PutLE16(p + 11, f.Length);
  // Bytes 14 and 15 are left to the caller.
  p[13] = static_cast<std::uint8_t>(sectors);
}

File ReadEntryHead(ByteSpan head) {
  File f;
  std::copy_n(head.begin(), 8, f.FileName.begin());
  f.FileExt = head[8];
  f.Start = LE16(head, 9);
  f.Length = LE16(head, 11);
  return f;
}

std::size_t ProgramExtent(std::uint8_t type, std::uint16_t start, std::uint16_t length) {
  // For start 300 and length 250 this gives 300.
  if (type == 'B') return std::max(start, length);
  return length;
}

std::uint16_t FindAutostartLine(ByteSpan data, std::uint8_t type, std::uint16_t start, std::uint16_t length) {
  if (type != 'B') return kNoAutostart;
  const std::size_t t = ProgramExtent(type, start, length);
  // Without the marker at the program's end the word there is not taken as a line number.
  if (!HasMarkerAt(data, t)) return kNoAutostart;
  return LE16(data, t + 2);
}

Bytes ExtractRawData(ByteSpan data, std::uint8_t type, std::uint16_t start, std::uint16_t length) {
  // No 16-bit length field describes a longer file: all of it is the file.
  if (data.size() > 0xFFFF) return Bytes(data.begin(), data.end());
  const std::size_t t = ProgramExtent(type, start, length);
  std::size_t p = t;
  // When the marker follows a 'B' program, its four bytes count as part of the file rather than
  // trailing data.
  if (type == 'B' && HasMarkerAt(data, t)) p = t + 4;
  if (p < data.size() && std::any_of(data.begin() + static_cast<std::ptrdiff_t>(p), data.end(),
                                     [](std::uint8_t b) { return b != 0; })) {
    return Bytes(data.begin(), data.end());
  }
  // For start 300 and 512 zero-padded data bytes this keeps 300; min guards an extent past the
  // data's end.
  const std::size_t n = std::min(t, data.size());
  return Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
}

std::string DisplayName(const File& f) {
  std::string name;
  for (std::uint8_t b : f.FileName) name += ZXCharToString(b);
  const auto first = name.find_first_not_of(' ');
  // A name of only spaces leaves just "." and the type letter.
  if (first == std::string::npos) {
    name.clear();
  } else {
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  }
  return name + "." + ZXCharToString(f.FileExt);
}

}  // namespace tolvane::trdos
