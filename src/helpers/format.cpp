// Byte counts and Spectrum characters as display text.
#include "helpers/format.hpp"

#include <fmt/format.h>
#include <locale.h>
#include <time.h>

#include <ctime>

namespace tolvane {

std::string FormatSize(std::int64_t n) {
  constexpr std::int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (n >= kGiB) return fmt::format("{:.1f}Gb", static_cast<double>(n) / kGiB);
  if (n >= kMiB) return fmt::format("{:.1f}Mb", static_cast<double>(n) / kMiB);
  if (n < kKiB) return fmt::format("{}B", n);
  return fmt::format("{:.1f}Kb", static_cast<double>(n) / kKiB);
}

std::string FormatModified(std::int64_t seconds) {
  // The user's time locale, read once, without changing the program's global locale.
  static const locale_t loc = [] {
    locale_t l = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    return l != nullptr ? l : ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr || loc == nullptr) return "";
  char buf[64];
  const std::size_t n = ::strftime_l(buf, sizeof buf, "%x %H:%M", &tm, loc);
  return std::string(buf, n);
}


}  // namespace tolvane
