// Replacing a host file's content without ever leaving it half written.
#pragma once

#include <functional>
#include <string>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane {

/// Replaces the file at `path` with `data`: the path is resolved first (a symbolic
/// link keeps pointing at the updated file), the bytes go to a temporary file in the
/// same directory which is synced, given the old file's permission bits (and owner
/// where allowed) and renamed over the original. On failure the original is untouched
/// and no temporary file is left. A file that does not exist yet is created with
/// `newFileMode` (reduced by the umask).
Status WriteFileAtomic(const std::string& path, ByteSpan data, unsigned newFileMode = 0644);

/// Takes one chunk of a file's new content.
using ChunkWriter = std::function<Status(ByteSpan)>;

/// WriteFileAtomic with the content produced in chunks: `fill` hands each chunk to the
/// writer it is given. When `fill` or any step fails, the original is untouched and the
/// temporary file removed. A new file gets `newFileMode`, reduced by the umask when
/// `applyUmask` is set.
Status ReplaceFileAtomic(const std::string& path, const std::function<Status(const ChunkWriter&)>& fill,
                         unsigned newFileMode, bool applyUmask);

/// Reads a whole host file.
Result<Bytes> ReadWholeFile(const std::string& path);

/// "op path: reason" for the last errno, the way host errors read in messages.
std::string HostError(const std::string& op, const std::string& path, int err);

}  // namespace tolvane
