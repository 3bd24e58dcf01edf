// Byte counts and Spectrum characters as display text.
#include "helpers/format.hpp"

#include <fmt/format.h>

namespace tolvane {

std::string FormatSize(std::int64_t n) {
  constexpr std::int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (n >= kGiB) return fmt::format("{:.1f}Gb", static_cast<double>(n) / kGiB);
  if (n >= kMiB) return fmt::format("{:.1f}Mb", static_cast<double>(n) / kMiB);
  if (n < kKiB) return fmt::format("{}B", n);
  return fmt::format("{:.1f}Kb", static_cast<double>(n) / kKiB);
}

std::string ZXCharToString(std::uint8_t b) {
  if (b == 0x00 || b == 0x20) return " ";
  if (b == 0x01) return "§";
  if (b == 0x60) return "£";
  if (b == 0x7F) return "©";
  if (b >= 0x21 && b <= 0x7E) return std::string(1, static_cast<char>(b));
  return "?";
}

std::string ZXBytesToString(ByteSpan bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (auto b : bytes) out += ZXCharToString(b);
  return out;
}

}  // namespace tolvane
