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


}  // namespace tolvane
