// Replacing a host file's content without ever leaving it half written.
#pragma once

#include <cstdint>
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
/// `newFileMode` (reduced by the umask). When no temporary file can be made beside
/// the file, the error says so: "cannot save %s: the folder %s is not writable".
Status WriteFileAtomic(const std::string& path, ByteSpan data, unsigned newFileMode = 0644);

/// Takes one chunk of a file's new content.
using ChunkWriter = std::function<Status(ByteSpan)>;

/// WriteFileAtomic with the content produced in chunks: `fill` hands each chunk to the
/// writer it is given. When `fill` or any step fails, the original is untouched and the
/// temporary file removed. A new file gets `newFileMode`, reduced by the umask when
/// `applyUmask` is set.
Status ReplaceFileAtomic(const std::string& path, const std::function<Status(const ChunkWriter&)>& fill,
                         unsigned newFileMode, bool applyUmask);

/// "%s: not a regular file", the refusal of anything but a regular file.
std::string NotRegularFileError(const std::string& path);

/// Opens a host file for reading without ever waiting: O_NONBLOCK keeps the open of
/// a FIFO from blocking, and the opened descriptor must be a regular file (a FIFO,
/// socket or device, or a symbolic link to one, fails with NotRegularFileError).
/// The caller owns the returned descriptor.
Result<int> OpenRegularFile(const std::string& path);

/// Reads a whole regular host file of at most `limit` bytes; a larger one fails
/// before a byte of it is read (and a file growing while it is read stops at the limit).
Result<Bytes> ReadWholeFile(const std::string& path, std::uint64_t limit);

/// "op path: reason" for the last errno, the way host errors read in messages.
std::string HostError(const std::string& op, const std::string& path, int err);

}  // namespace tolvane
