// Rewriting a plain ZIP archive by splicing byte ranges: the entries that stay are
// copied as they are stored (local header, data, descriptor), new entries are taken
// whole from a small archive holding only them, and a new central directory is written.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane::zipsplice {

/// Where each entry of an archive lies. Only archives that need no ZIP64 fields, whose
/// entries start at offset 0 and follow one another in central-directory order without
/// gaps or overlaps, and whose central directory follows the last entry and precedes
/// the end record, have a layout; everything else is left to libzip.
struct Layout {
  struct Entry {
    std::uint64_t start = 0;  ///< offset of the local header
    std::uint64_t end = 0;    ///< offset where the next entry (or the central directory) begins
    Bytes central;            ///< the entry's central-directory record, as stored
  };
  std::vector<Entry> entries;
  Bytes comment;  ///< the archive comment
};

/// The layout of the archive open at `fd` (of `size` bytes), or nothing when the
/// archive is not plain enough to splice.
std::optional<Layout> ReadLayout(int fd, std::uint64_t size);

/// New content for one entry of an old archive, in the entry's place: its local header
/// and central record (the old ones, with the new CRC and sizes), its stored data (`len`
/// bytes at `at` in `fd`) and the data descriptor that follows them, if any.
struct Replacement {
  std::size_t index = 0;  ///< the old entry it stands for
  Bytes local;            ///< local header with its name and extra field
  int fd = -1;
  std::uint64_t at = 0;
  std::uint64_t len = 0;
  Bytes descriptor;
  Bytes central;
};

/// The replacement of entry `index` of `old` (open at `oldFd`) by the only entry of
/// `added` (open at `addedFd`), written with the same compression method: every field
/// of the old local header and central record is kept (name, flags, method, time,
/// version made by, attributes, extra fields, comment) apart from the CRC and the sizes.
/// Nothing when the old entry's headers cannot simply take new values: an encrypted
/// entry, one with ZIP64 or other size-bearing fields, or another method.
std::optional<Replacement> ReplaceData(int oldFd, const Layout& old, std::size_t index, int addedFd,
                                       const Layout& added);

/// Writes to `out` (an empty file) the entries of `old` marked in `keep`, each entry
/// named by a replacement taking its place as it, then every entry of `added`, then the
/// central directory and the end record. Fails with "archive too large" when the result
/// would need ZIP64 fields.
Status Splice(int oldFd, const Layout& old, const std::vector<bool>& keep, int addedFd, const Layout& added,
              int out, const std::vector<Replacement>& replaced = {});

}  // namespace tolvane::zipsplice
