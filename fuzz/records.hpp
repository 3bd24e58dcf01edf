// Comparisons of parsed TR-DOS and tape records for the round-trip checks.
#pragma once

#include <span>

#include "formats/tap.hpp"
#include "formats/trdos_file.hpp"

namespace tolvane::fuzz {

// Two files match only when every listed field agrees, the whole Data buffer included, so any
// differing byte of content makes them differ.
inline bool SameFile(const trdos::File& a, const trdos::File& b) {
  return a.FileName == b.FileName && a.FileExt == b.FileExt && a.Start == b.Start && a.Length == b.Length &&
         a.AutostartLine == b.AutostartLine && a.Data == b.Data;
}

// Order counts: lists match only when they have equal length and each position holds matching
// files; two empty lists match.
inline bool SameFiles(std::span<const trdos::File> a, std::span<const trdos::File> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameFile(a[i], b[i])) return false;
  }
  return true;
}

// Flag is compared only for headerless entries, so two header entries differing only in Flag still
// match.
inline bool SameEntry(const TAPEntry& a, const TAPEntry& b) {
  if (a.FileName != b.FileName || a.FileType != b.FileType || a.HasHeader != b.HasHeader ||
      a.Start != b.Start || a.Length != b.Length || a.AutostartLine != b.AutostartLine || a.Param2 != b.Param2 ||
      a.Data != b.Data)
    return false;
  // The flag byte only means something for blocks without header.
  return !a.IsHeaderless() || a.Flag == b.Flag;
}

// Compares position by position like SameFiles, so reordered but otherwise equal tapes do not
// match.
inline bool SameEntries(std::span<const TAPEntry> a, std::span<const TAPEntry> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameEntry(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace tolvane::fuzz
