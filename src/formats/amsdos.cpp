// The 128-byte AMSDOS header that CPC files on disk start with.
#include "formats/amsdos.hpp"

#include <fmt/format.h>

namespace tolvane {

std::optional<AmsdosHeader> ParseAmsdosHeader(ByteSpan data) {
  if (data.size() < kAmsdosHeaderSize) return std::nullopt;
  unsigned sum = 0;
  // Adds bytes 0 to 66 inclusive; the total is at most 67 * 255 = 17085, so it always fits the
  // 16-bit stored sum.
  for (std::size_t i = 0; i <= 66; ++i) sum += data[i];
  if (sum == 0 || (sum & 0xFFFF) != LE16(data, 67)) return std::nullopt;
  AmsdosHeader h;
  h.FileType = data[18];
  h.LoadAddress = LE16(data, 21);
  h.EntryAddress = LE16(data, 26);
  h.Length = LE16(data, 64) | static_cast<std::uint32_t>(data[66]) << 16;
  return h;
}

std::string AmsdosTypeName(std::uint8_t fileType) {
  // Bits 1-3 choose the name, so the protection bit does not matter: 0x02 and 0x03 both give 1,
  // CPC binary; the default case prints the whole byte.
  switch ((fileType >> 1) & 7) {
    case 0:
      return "CPC BASIC";
    case 1:
      return "CPC binary";
    case 2:
      return "CPC screen";
    case 3:
      return "CPC ASCII";
    default:
      return fmt::format("CPC type {}", fileType);
  }
}

}  // namespace tolvane
