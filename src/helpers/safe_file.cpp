// Atomic file replacement through a synced temporary file and rename.
#include "helpers/safe_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/read_watch.hpp"

namespace tolvane {

std::string HostError(const std::string& op, const std::string& path, int err) {
  return fmt::format("{} {}: {}", op, path, std::strerror(err));
}

namespace {

// Bytes written between two looks at the thread's read watch.
constexpr std::size_t kWriteChunk = 1 << 20;

Status WriteAll(int fd, ByteSpan data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, std::min(data.size() - done, kWriteChunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(HostError("write", path, errno));
    }
    done += static_cast<std::size_t>(n);
    if (!KeepReading(static_cast<std::size_t>(n))) return Fail(std::string(kWriteStoppedMessage));
  }
  return Ok();
}

// Gives the finished file `tmp` the free name `target` without replacing anything that
// appears there meanwhile. renameat2 does it in one step where the file system has it; a
// hard link does it elsewhere; where neither exists (FAT drives without renameat2, some
// FUSE file systems) an exclusively created placeholder holds the name until the rename
// replaces it. 0, or the errno; EEXIST when the name is taken.
int takeFreeName(const std::string& tmp, const std::string& target) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
  if (::link(tmp.c_str(), target.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return 0;
  }
  err = errno;
  if (err != EPERM && err != ENOSYS && err != ENOTSUP && err != EMLINK) return err;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(target.c_str());
    return err;
  }
  return 0;
}

// Renames the finished file `tmp` to `target`: over anything there when no check is
// given, else over an entry only when the check agrees, and onto a free name only while
// it stays free. 0, or the errno; EEXIST when the name is taken.
int publishFile(const std::string& tmp, const std::string& target, const ReplaceCheck& mayReplace) {
  if (!mayReplace) return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
  // A name freed or taken between the look and the rename is looked at again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat here {};
    if (::lstat(target.c_str(), &here) == 0) {
      if (!mayReplace(here)) return EEXIST;
      return ::rename(tmp.c_str(), target.c_str()) == 0 ? 0 : errno;
    }
    if (errno != ENOENT) return errno;
    const int err = takeFreeName(tmp, target);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

}  // namespace

Status WriteFileAtomic(const std::string& path, ByteSpan data, unsigned newFileMode) {
  return ReplaceFileAtomic(
      path, [data](const ChunkWriter& write) { return write(data); }, newFileMode, true);
}

Status ReplaceFileAtomic(const std::string& path, const std::function<Status(const ChunkWriter&)>& fill,
                         unsigned newFileMode, bool applyUmask, const ReplaceCheck& mayReplace) {
  std::string target = path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;

  struct stat old {};
  bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return Fail(HostError("open", path, EISDIR));
  if (mayReplace) {
    struct stat here {};
    if (::lstat(target.c_str(), &here) == 0 && !mayReplace(here)) return Fail(std::string(kNameTakenMessage));
  }

  auto slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string tmpl = dir + "/." + base + ".tolvane-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
      return Errorf("cannot save {}: the folder {} is not writable", base, dir);
    }
    return Fail(HostError("open", path, errno));
  }

  auto fail = [&](std::string msg) -> Status {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return Fail(std::move(msg));
  };
  if (auto st = fill([fd, &path](ByteSpan chunk) { return WriteAll(fd, chunk, path); }); !st) {
    return fail(st.error().message);
  }
  if (::fsync(fd) != 0) return fail(HostError("sync", path, errno));
  // The last moment a stop request can leave the file as it was.
  if (!KeepReading(0)) return fail(std::string(kWriteStoppedMessage));
  if (exists) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(HostError("chmod", path, errno));
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away; keeping the caller as owner is the best we can do.
    }
  } else {
    mode_t mask = 0;
    if (applyUmask) {
      mask = ::umask(0);
      ::umask(mask);
    }
    if (::fchmod(fd, newFileMode & ~mask & 07777) != 0) return fail(HostError("chmod", path, errno));
  }
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    return Fail(HostError("close", path, err));
  }
  if (const int err = publishFile(tmpl, target, mayReplace); err != 0) {
    ::unlink(tmpl.c_str());
    if (err == EEXIST && mayReplace) return Fail(std::string(kNameTakenMessage));
    return Fail(HostError("rename", path, err));
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Ok();
}

std::string NotRegularFileError(const std::string& path) { return fmt::format("{}: not a regular file", path); }

Result<int> OpenRegularFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(HostError("open", path, errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return Fail(HostError("stat", path, err));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(HostError("read", path, EISDIR));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(NotRegularFileError(path));
  }
  // Reads of a regular file never wait on the writer; plain blocking mode again.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

Result<Bytes> ReadWholeFile(const std::string& path, std::uint64_t limit) {
  auto opened = OpenRegularFile(path);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return Errorf("{}: larger than {} bytes", path, limit);
  }
  Bytes out;
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Fail(HostError("read", path, err));
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return Errorf("{}: larger than {} bytes", path, limit);
    }
    out.insert(out.end(), buf, buf + n);
    if (!KeepReading(static_cast<std::size_t>(n))) {
      ::close(fd);
      return Fail(std::string(kReadStoppedMessage));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace tolvane
