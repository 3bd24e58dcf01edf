// A file's stamp: what tells one state of a file from another without reading it.
#pragma once

#include <cstdint>

namespace tolvane {

/// The identity, size and change times of a file. Any write to the file, or a new
/// file put in its place, gives it another stamp, with one exception: file times
/// tick coarsely (a few milliseconds), so two writes within one tick and of one size
/// can leave the same stamp. A stamp is therefore only given for a file whose times
/// lie at least kSettledNs in the past (see Settled): a write after that gets a
/// newer time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  ///< content changed
  std::int64_t changedNs = 0;   ///< content or attributes changed, times set by hand included

  bool operator==(const FileStamp&) const = default;
};

/// How far in the past a file's times must lie for its stamp to be trusted.
inline constexpr std::int64_t kSettledNs = 1'000'000'000;

/// Whether a stamp taken at `nowNs` (wall clock) can be trusted to change with the
/// next write.
inline bool Settled(const FileStamp& stamp, std::int64_t nowNs) {
  return stamp.modifiedNs + kSettledNs <= nowNs && stamp.changedNs + kSettledNs <= nowNs;
}

}  // namespace tolvane
