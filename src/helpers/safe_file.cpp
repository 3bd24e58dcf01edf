// Atomic file replacement through a synced temporary file and rename.
#include "helpers/safe_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

namespace {

constexpr std::string_view kTempPrefix = ".tolvane-";
constexpr std::size_t kBootIDDigits = 16;
constexpr std::size_t kRandomChars = 6;  // mkstemp's XXXXXX

// The first line of a small file under /proc; "" when it cannot be read.
std::string readProcLine(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buf[1024];
  ssize_t n;
  do {
    n = ::read(fd, buf, sizeof buf - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return {};
  std::string line(buf, static_cast<std::size_t>(n));
  if (auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
  return line;
}

// This boot of this machine: the first 16 hex digits of the kernel's boot id; ""
// when it cannot be read.
const std::string& bootID() {
  static const std::string id = [] {
    std::string out;
    for (char c : readProcLine("/proc/sys/kernel/random/boot_id")) {
      if (std::isxdigit(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(c));
      if (out.size() == kBootIDDigits) return out;
    }
    return std::string();
  }();
  return id;
}

// A process's start time in clock ticks after boot (field 22 of /proc/<pid>/stat);
// none when the process does not exist, 0 when it cannot be told.
std::optional<std::uint64_t> startTimeOf(const std::string& pid) {
  const std::string path = "/proc/" + pid + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ESRCH) return std::nullopt;
    return 0;
  }
  ::close(fd);
  const std::string line = readProcLine(path);
  if (line.empty()) return std::nullopt;  // gone between the open and the read
  // The command name (field 2) is in parentheses and may hold anything: count from its end.
  const auto paren = line.rfind(')');
  if (paren == std::string::npos) return 0;
  std::size_t at = paren + 1;
  for (int field = 2; field < 22; ++field) {
    at = line.find(' ', at);
    if (at == std::string::npos) return 0;
    ++at;
  }
  std::uint64_t ticks = 0;
  const auto [end, ec] = std::from_chars(line.data() + at, line.data() + line.size(), ticks);
  if (ec != std::errc() || (end != line.data() + line.size() && *end != ' ')) return 0;
  return ticks;
}

// "<boot id>-<pid>-<start time>" of the running process.
std::string ownerTag() {
  const std::string pid = std::to_string(::getpid());
  const std::string boot = bootID().empty() ? std::string(kBootIDDigits, '0') : bootID();
  return fmt::format("{}-{}-{}", boot, pid, startTimeOf("self").value_or(0));
}

bool allDigits(std::string_view s, std::size_t maxLen) {
  return !s.empty() && s.size() <= maxLen &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct TempOwner {
  std::string_view boot, pid, start;
};

// The owner a temporary file's name gives, when the name has TempFile's form.
std::optional<TempOwner> parseTempName(std::string_view name) {
  if (!name.starts_with(kTempPrefix)) return std::nullopt;
  name.remove_prefix(kTempPrefix.size());
  TempOwner o;
  std::string_view* parts[] = {&o.boot, &o.pid, &o.start};
  for (auto* part : parts) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    *part = name.substr(0, dash);
    name.remove_prefix(dash + 1);
  }
  if (o.boot.size() != kBootIDDigits ||
      !std::all_of(o.boot.begin(), o.boot.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  if (!allDigits(o.pid, 10) || !allDigits(o.start, 20)) return std::nullopt;
  if (name.size() != kRandomChars ||
      !std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  return o;
}

// Whether the owner a temporary file names is provably gone: made during this boot
// (the boot id can be read), by a process whose start time is known, and no process
// with that id and start time runs now.
bool ownerGone(const TempOwner& o) {
  if (bootID().empty() || o.boot != bootID()) return false;  // another boot or another machine
  if (o.start.find_first_not_of('0') == std::string_view::npos) return false;  // its start time was not known
  const auto now = startTimeOf(std::string(o.pid));
  if (!now) return true;  // no such process
  if (*now == 0) return false;  // cannot tell
  return std::to_string(*now) != o.start;  // the id went to a later process
}

}  // namespace

TempFile::TempFile(const std::string& dir) {
  std::string tmpl = (dir.empty() ? std::string(".") : dir) + "/" + std::string(kTempPrefix) + ownerTag() + "-XXXXXX";
  fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd_ < 0) {
    errno_ = errno;
    return;
  }
  path_ = std::move(tmpl);
  // Held while the file is open. Where the file system has no locks the name alone
  // must do, and a listing in another process leaves the file alone.
  (void)::flock(fd_, LOCK_EX | LOCK_NB);
}

TempFile::~TempFile() { Discard(); }

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), errno_(other.errno_) {
  other.path_.clear();
  other.fd_ = -1;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    errno_ = other.errno_;
    other.path_.clear();
    other.fd_ = -1;
  }
  return *this;
}

void TempFile::Discard() {
  // Removed before the lock goes with the descriptor, so no other process ever
  // sees it unlocked.
  if (!path_.empty()) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
  path_.clear();
  fd_ = -1;
}

Status TempFile::Replace(const std::string& target, const std::string& shown, const ReplaceCheck& mayReplace) {
  if (fd_ < 0) return Fail(HostError("open", shown, errno_ != 0 ? errno_ : EBADF));
  auto fail = [&](const char* op, int err) -> Status {
    Discard();
    return Fail(HostError(op, shown, err));
  };
  if (::fsync(fd_) != 0) return fail("sync", errno);
  if (const int err = publishFile(path_, target, mayReplace); err != 0) {
    if (err == EEXIST && mayReplace) {
      Discard();
      return Fail(std::string(kNameTakenMessage));
    }
    return fail("rename", err);
  }
  path_.clear();  // the file is the target now
  // The lock is given up only once the file has its final name.
  const int closed = ::close(fd_);
  const int closeErr = errno;
  fd_ = -1;
  // Make the rename itself durable.
  auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  if (closed != 0 && closeErr != EINTR) return Fail(HostError("close", shown, closeErr));
  return Ok();
}

bool IsTempFileName(std::string_view name) { return parseTempName(name).has_value(); }

bool RemoveStaleTempFile(int dirFd, const char* name) {
  const auto owner = parseTempName(name);
  if (!owner || !ownerGone(*owner)) return false;
  int fd = ::openat(dirFd, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) return false;
  // A lock held by anyone means a writer at work, whatever the name says.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  // The name must still lead to the file that was checked.
  struct stat now {};
  if (::fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    return false;
  }
  return ::unlinkat(dirFd, name, 0) == 0;
}

Status WriteFileAtomic(const std::string& path, ByteSpan data, unsigned newFileMode) {
  return ReplaceFileAtomic(
      path, [data](const ChunkWriter& write) { return write(data); }, newFileMode, true);
}

namespace {

// A file with several hard links is one file under several names: a rename would give
// only this name the new content. Once the complete new content is synced in `tmp`, it
// is copied over the file's own bytes, so every name sees it. Should that fail part way,
// the synced copy is renamed over this name, so that no content is lost.
Status writeInPlace(TempFile& tmp, const std::string& target, const std::string& shown) {
  const int src = tmp.Fd();
  struct stat st {};
  if (::fstat(src, &st) != 0) return Fail(HostError("stat", shown, errno));
  int dst = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  int err = dst < 0 ? errno : 0;
  if (dst >= 0) {
    std::uint8_t buf[65536];
    off_t at = 0;
    while (err == 0 && at < st.st_size) {
      const ssize_t n = ::pread(src, buf, sizeof buf, at);
      if (n <= 0) {
        err = n < 0 ? errno : EIO;
        break;
      }
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(dst, buf + done, static_cast<std::size_t>(n - done), at + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          err = w < 0 ? errno : EIO;
          break;
        }
        done += w;
      }
      at += n;
    }
    if (err == 0 && ::ftruncate(dst, st.st_size) != 0) err = errno;
    if (err == 0 && ::fsync(dst) != 0) err = errno;
    ::close(dst);
  }
  if (err == 0) {
    tmp.Discard();
    return Ok();
  }
  if (auto moved = tmp.Replace(target, shown); !moved) return moved;
  return Errorf("{} could not be written in place ({}); it was saved as a new file, and its other hard links "
                "keep the old content",
                shown, std::strerror(err));
}

}  // namespace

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
  TempFile tmp(dir);
  if (tmp.Fd() < 0) {
    const int err = tmp.Errno();
    if (err == EACCES || err == EPERM || err == EROFS) {
      return Errorf("cannot save {}: the folder {} is not writable", base, dir);
    }
    return Fail(HostError("open", path, err));
  }
  const int fd = tmp.Fd();

  if (auto st = fill([fd, &path](ByteSpan chunk) { return WriteAll(fd, chunk, path); }); !st) return st;
  if (::fsync(fd) != 0) return Fail(HostError("sync", path, errno));
  // The last moment a stop request can leave the file as it was.
  if (!KeepReading(0)) return Fail(std::string(kWriteStoppedMessage));
  if (exists && S_ISREG(old.st_mode) && old.st_nlink > 1) return writeInPlace(tmp, target, path);
  if (exists) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return Fail(HostError("chmod", path, errno));
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away; keeping the caller as owner is the best we can do.
    }
  } else {
    mode_t mask = 0;
    if (applyUmask) {
      mask = ::umask(0);
      ::umask(mask);
    }
    if (::fchmod(fd, newFileMode & ~mask & 07777) != 0) return Fail(HostError("chmod", path, errno));
  }
  return tmp.Replace(target, path, mayReplace);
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
