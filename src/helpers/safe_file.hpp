// Replacing a host file's content without ever leaving it half written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <sys/stat.h>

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

/// Says whether the file found at the target's name (its lstat, or its stat when the
/// name is a symbolic link being written through) may be replaced.
using ReplaceCheck = std::function<bool(const struct stat& existing)>;

/// How a write fails when the target's name is taken by an entry it may not replace.
inline constexpr std::string_view kNameTakenMessage = "the destination already holds an entry of that name";

/// WriteFileAtomic with the content produced in chunks: `fill` hands each chunk to the
/// writer it is given. When `fill` or any step fails, the original is untouched and the
/// temporary file removed. A new file gets `newFileMode`, reduced by the umask when
/// `applyUmask` is set.
///
/// With `mayReplace` set, an entry found at the name is replaced only when it agrees,
/// both before anything is written and at the moment the finished file takes the name;
/// otherwise the write fails with kNameTakenMessage. A name that is free then is taken
/// without ever replacing what appears there meanwhile (renameat2 with RENAME_NOREPLACE,
/// else a hard link, else an exclusively created placeholder), so on a folder that
/// ignores case "a.txt" never silently replaces "A.txt".
Status ReplaceFileAtomic(const std::string& path, const std::function<Status(const ChunkWriter&)>& fill,
                         unsigned newFileMode, bool applyUmask, const ReplaceCheck& mayReplace = {});

/// A temporary file of this program in the folder of a file it is about to replace.
///
/// The name is short whatever the target's (".tolvane-", the owner, a random part:
/// about 50 bytes), so even a target with a name of the longest legal length has a
/// temporary file beside it. The name marks the file as ours and names its owner: this
/// boot of this machine, the process id and the process's start time. The owner also
/// holds an advisory lock (flock) on the file for as long as it is open. A listing
/// hides such files and removes those whose owner is gone (`RemoveStaleTempFile`).
/// The file is created empty with mode 0600 and removed when the object goes, unless
/// `Replace` put it in place.
class TempFile {
 public:
  TempFile() = default;
  /// Creates the file in `dir`; on failure `Fd()` is negative and `Errno()` says why.
  explicit TempFile(const std::string& dir);
  ~TempFile();
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fd_; }
  int Errno() const { return errno_; }
  const std::string& Path() const { return path_; }

  /// Syncs the data, renames the file over `target` (which must be in the same
  /// folder) and syncs the folder, so that when this returns Ok the new content is on
  /// disk under the target's name. With `mayReplace` set, an entry at the name is
  /// replaced only when it agrees and a free name is taken without replacing what
  /// appears there meanwhile (see ReplaceFileAtomic). Errors name `shown`; on failure
  /// the temporary file is removed and the target is as it was.
  Status Replace(const std::string& target, const std::string& shown, const ReplaceCheck& mayReplace = {});
  /// Closes and removes the file.
  void Discard();

 private:
  std::string path_;
  int fd_ = -1;
  int errno_ = 0;
};

/// Whether `name` has the form of the names TempFile gives.
bool IsTempFileName(std::string_view name);

/// Removes the file `name` of the folder open as `dirFd` when it is provably a
/// temporary file left behind by a process that is gone: it has TempFile's form,
/// names a process of this boot of this machine that no longer runs, is a regular
/// file of this user with one link, and its lock can be taken. Anything that cannot
/// be decided stays. Returns whether the file was removed.
bool RemoveStaleTempFile(int dirFd, const char* name);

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
