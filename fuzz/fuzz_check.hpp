// Shared helpers of the fuzz targets: a check that aborts (so libFuzzer keeps the
// input as a crash) and comparisons of parsed records.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "formats/tap.hpp"
#include "formats/trdos_file.hpp"

// Aborts with the failed condition when a property that must hold does not.
#define FUZZ_CHECK(cond)                                                                 \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace tolvane::fuzz {

inline bool SameFile(const trdos::File& a, const trdos::File& b) {
  return a.FileName == b.FileName && a.FileExt == b.FileExt && a.Start == b.Start && a.Length == b.Length &&
         a.AutostartLine == b.AutostartLine && a.Data == b.Data;
}

inline bool SameFiles(std::span<const trdos::File> a, std::span<const trdos::File> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameFile(a[i], b[i])) return false;
  }
  return true;
}

inline bool SameEntry(const TAPEntry& a, const TAPEntry& b) {
  if (a.FileName != b.FileName || a.FileType != b.FileType || a.Start != b.Start || a.Length != b.Length ||
      a.AutostartLine != b.AutostartLine || a.Data != b.Data)
    return false;
  // The flag byte only means something for blocks without header.
  return !a.IsHeaderless() || a.Flag == b.Flag;
}

inline bool SameEntries(std::span<const TAPEntry> a, std::span<const TAPEntry> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameEntry(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace tolvane::fuzz

namespace tolvane::fuzz {

/// Whether a host name made from container bytes stays one entry of the directory it is joined to.
inline bool IsSingleEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace tolvane::fuzz
