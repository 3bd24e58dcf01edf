// libzip behind the archive operations. Every change goes through one rewrite frame:
// the new archive is written into a temporary file of ours beside the old one (libzip
// copying untouched entries in compressed form), synced and renamed over the archive.
#include "zip/zip.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "helpers/safe_file.hpp"
#include "zip/zip_archive_file.hpp"
#include "zip/zip_splice.hpp"

namespace tolvane {

namespace {

struct ZipDiscard {
  void operator()(zip_t* z) const {
    if (z != nullptr) zip_discard(z);
  }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;
using SharedZip = std::shared_ptr<zip_t>;

constexpr std::uint32_t kDosDirectory = 0x10;

std::string zipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

std::string archiveError(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

// The archive's real path: the new archive is renamed over it, which at a symbolic
// link would replace the link by a regular file.
std::string resolvedPath(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) != nullptr) return buf;
  return p;
}

// Opening by name lets libzip take the size and the data from two different files when
// a rewrite renames a new archive into place in between; reading through one descriptor
// always sees one whole archive, the old or the new.
Result<ZipPtr> openForReading(const std::string& path) {
  auto opened = OpenRegularFile(path);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  int err = 0;
  zip_t* z = zip_fdopen(fd, 0, &err);
  if (z == nullptr) {
    ::close(fd);  // zip_fdopen takes the descriptor over only when it succeeds
    return Errorf("open zip {}: {}", path, zipErrorText(err));
  }
  return ZipPtr(z);
}

std::string entryName(zip_t* za, zip_uint64_t i) {
  const char* n = zip_get_name(za, i, 0);
  return n == nullptr ? std::string() : std::string(n);
}

bool isUnixLike(zip_uint8_t opsys) { return opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X; }

bool isDirectoryEntry(zip_t* za, zip_uint64_t i, const std::string& name) {
  if (!name.empty() && name.back() == '/') return true;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
  if (isUnixLike(opsys) && S_ISDIR(attr >> 16)) return true;
  return (attr & kDosDirectory) != 0;
}

bool isLinkEntry(zip_t* za, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
  return isUnixLike(opsys) && S_ISLNK(attr >> 16);
}

// The names (without a trailing "/") of the archive's symbolic-link entries.
std::unordered_set<std::string> linkEntries(zip_t* za) {
  std::unordered_set<std::string> links;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t k = 0; k < n; ++k) {
    auto i = static_cast<zip_uint64_t>(k);
    if (!isLinkEntry(za, i)) continue;
    std::string name = entryName(za, i);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    links.insert(std::move(name));
  }
  return links;
}

// Whether a folder on the way to `name` is a symbolic-link entry. Links are copied out
// as small files holding their target, so such an entry has no place to go; it is
// refused like an unsafe name.
bool runsThroughLink(const std::string& name, const std::unordered_set<std::string>& links) {
  if (links.empty()) return false;
  for (std::size_t pos = name.find('/'); pos != std::string::npos && pos + 1 < name.size();
       pos = name.find('/', pos + 1)) {
    if (links.contains(name.substr(0, pos))) return true;
  }
  return false;
}

// Only rwx for user, group and other: set-id and sticky bits from an archive are never honoured.
std::optional<std::uint32_t> entryMode(zip_t* za, zip_uint64_t i) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return std::nullopt;
  if (!isUnixLike(opsys) || (attr >> 16) == 0) return std::nullopt;
  return (attr >> 16) & 0777;
}

std::optional<zip_uint64_t> findEntry(zip_t* za, const std::string& name) {
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* e = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    if (e != nullptr && name == e) return static_cast<zip_uint64_t>(i);
  }
  return std::nullopt;
}

std::string stripTrailingSlash(std::string s) {
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The id of an entry listed whole for its unsafe name: every trailing "/" dropped
// (all but a first character), so that it never reads as a folder id.
std::string unsafeEntryID(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// Joins two entry paths without doubled or trailing slashes.
std::string joinEntry(const std::string& a, const std::string& b) {
  std::string x = a;
  while (!x.empty() && x.back() == '/') x.pop_back();
  std::size_t from = 0;
  while (from < b.size() && b[from] == '/') ++from;
  std::string y = stripTrailingSlash(b.substr(from));
  if (x.empty()) return y;
  if (y.empty()) return x;
  return x + "/" + y;
}

// Reads one entry through libzip; owns the entry and keeps its archive alive.
class ZipEntryReader : public ByteReader {
 public:
  ZipEntryReader(SharedZip za, zip_file_t* f, std::string name)
      : za_(std::move(za)), f_(f), name_(std::move(name)) {}
  ~ZipEntryReader() override { Close(); }

  Result<std::size_t> Read(std::span<std::uint8_t> buf) override {
    if (f_ == nullptr) return Errorf("read {} in zip: file already closed", name_);
    zip_int64_t n = zip_fread(f_, buf.data(), buf.size());
    if (n < 0) return Errorf("read {} in zip: {}", name_, zip_file_strerror(f_));
    return static_cast<std::size_t>(n);
  }

  void Close() override {
    if (f_ != nullptr) zip_fclose(f_);
    f_ = nullptr;
    za_.reset();
  }

 private:
  SharedZip za_;
  zip_file_t* f_;
  std::string name_;
};

Result<std::unique_ptr<ByteReader>> openEntry(const SharedZip& za, zip_uint64_t i, const std::string& name) {
  zip_file_t* f = zip_fopen_index(za.get(), i, 0);
  if (f == nullptr) return Errorf("open {} in zip: {}", name, archiveError(za.get()));
  return std::unique_ptr<ByteReader>(new ZipEntryReader(za, f, name));
}

// Hands a reader that the caller owns to libzip without giving up ownership.
class BorrowedReader : public ByteReader {
 public:
  explicit BorrowedReader(ByteReader& r) : r_(r) {}
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override { return r_.Read(buf); }

 private:
  ByteReader& r_;
};

// The caller's stream can be read only once; should libzip ever start over, fail
// rather than store the rest of the stream as the whole entry.
std::function<Result<std::unique_ptr<ByteReader>>()> readOnce(ByteReader& reader) {
  return [&reader, opened = false]() mutable -> Result<std::unique_ptr<ByteReader>> {
    if (opened) return Fail("stream cannot be read twice");
    opened = true;
    return std::unique_ptr<ByteReader>(new BorrowedReader(reader));
  };
}

// The first failure of any entry stream during one rewrite; libzip only keeps a code.
using FirstError = std::shared_ptr<std::string>;

// A libzip source that opens its stream only when libzip starts reading it, so a
// directory of many files never holds more than one open at a time.
struct StreamSource {
  std::function<Result<std::unique_ptr<ByteReader>>()> open;
  std::unique_ptr<ByteReader> reader;
  std::time_t mtime = 0;
  std::string name;
  FirstError firstError;
  zip_error_t error{};

  zip_int64_t fail(int code, const std::string& msg) {
    if (firstError && firstError->empty()) *firstError = fmt::format("{}: {}", name, msg);
    zip_error_set(&error, code, 0);
    return -1;
  }
};

zip_int64_t streamSourceCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<StreamSource*>(ud);
  try {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: {
        auto r = s->open();
        if (!r) return s->fail(ZIP_ER_OPEN, r.error().message);
        s->reader = std::move(*r);
        return 0;
      }
      case ZIP_SOURCE_READ: {
        if (!s->reader) return s->fail(ZIP_ER_READ, "stream not open");
        auto n = s->reader->Read(std::span<std::uint8_t>(static_cast<std::uint8_t*>(data), len));
        if (!n) return s->fail(ZIP_ER_READ, n.error().message);
        return static_cast<zip_int64_t>(*n);
      }
      case ZIP_SOURCE_CLOSE:
        if (s->reader) s->reader->Close();
        s->reader.reset();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->mtime = s->mtime;
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
      case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (const std::exception& e) {  // never let an exception cross libzip's C frames
    return s->fail(ZIP_ER_INTERNAL, e.what());
  }
}

Status addFile(zip_t* za, const std::string& name, std::function<Result<std::unique_ptr<ByteReader>>()> open,
               std::uint32_t mode, std::time_t mtime, const FirstError& firstError,
               zip_int32_t method = ZIP_CM_DEFLATE) {
  auto* s = new StreamSource;
  s->open = std::move(open);
  s->mtime = mtime;
  s->name = name;
  s->firstError = firstError;
  zip_error_init(&s->error);
  zip_source_t* src = zip_source_function(za, streamSourceCallback, s);
  if (src == nullptr) {
    zip_error_fini(&s->error);
    delete s;
    return Errorf("add {} to zip: {}", name, archiveError(za));
  }
  zip_int64_t idx = zip_file_add(za, name.c_str(), src, 0);
  if (idx < 0) {
    zip_source_free(src);
    return Errorf("add {} to zip: {}", name, archiveError(za));
  }
  auto i = static_cast<zip_uint64_t>(idx);
  if (zip_set_file_compression(za, i, method, 0) != 0 || zip_file_set_mtime(za, i, mtime, 0) != 0 ||
      zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFREG | (mode & 0777)) << 16) != 0) {
    return Errorf("add {} to zip: {}", name, archiveError(za));
  }
  return Ok();
}

Status addDirectory(zip_t* za, const std::string& name, std::uint32_t mode, std::time_t mtime) {
  zip_int64_t idx = zip_dir_add(za, name.c_str(), 0);
  if (idx < 0) return Errorf("add {} to zip: {}", name, archiveError(za));
  auto i = static_cast<zip_uint64_t>(idx);
  if (zip_file_set_mtime(za, i, mtime, 0) != 0 ||
      zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX,
                                       ((S_IFDIR | (mode & 0777)) << 16) | kDosDirectory) != 0) {
    return Errorf("add {} to zip: {}", name, archiveError(za));
  }
  return Ok();
}

std::size_t liveEntries(zip_t* za) {
  std::size_t live = 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  zip_stat_t st;
  for (zip_int64_t i = 0; i < n; ++i) {
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) == 0) ++live;
  }
  return live;
}

std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Gives the replacement the old file's owner and permission bits and puts it in
// place: synced, renamed over the archive, the folder synced.
Status replaceWith(TempFile& out, const std::string& real, const std::string& archivePath,
                   const struct stat& before) {
  if (::fchmod(out.Fd(), before.st_mode & 07777) != 0) return Fail(HostError("chmod", archivePath, errno));
  if (::fchown(out.Fd(), before.st_uid, before.st_gid) != 0) {
    // Only root may give a file away; the caller stays the owner.
  }
  return out.Replace(real, archivePath);
}

// The common frame of every change. `edit` marks changes on the archive opened
// from the file as it is now; zip_close then writes the new archive into a temporary
// file beside it, which replaces the archive, or is removed and leaves the archive
// as it was.
Status rewriteArchive(const std::string& archivePath,
                      const std::function<Status(zip_t*, const FirstError&)>& edit) {
  const std::string real = resolvedPath(archivePath);
  int inFd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (inFd < 0) return Fail(HostError("open", archivePath, errno));
  struct stat before {};
  if (::fstat(inFd, &before) != 0) {
    const int err = errno;
    ::close(inFd);
    return Fail(HostError("stat", archivePath, err));
  }
  TempFile out(dirOf(real));
  if (out.Fd() < 0) {
    ::close(inFd);
    return Fail(HostError("open", archivePath, out.Errno()));
  }
  bool written = false;
  auto opened = OpenArchiveInto(inFd, out.Fd(), &written, archivePath);
  if (!opened) return std::unexpected(opened.error());
  ZipPtr za(*opened);
  auto firstError = std::make_shared<std::string>();
  if (auto st = edit(za.get(), firstError); !st) return st;

  // An archive left without entries stays a valid, empty ZIP file.
  if (liveEntries(za.get()) == 0) {
    za.reset();
    static constexpr std::uint8_t kEmptyArchive[22] = {0x50, 0x4B, 0x05, 0x06};
    return WriteFileAtomic(real, ByteSpan(kEmptyArchive, sizeof kEmptyArchive));
  }

  if (zip_close(za.get()) != 0) {
    std::string msg = firstError->empty() ? archiveError(za.get()) : *firstError;
    return Errorf("write zip {}: {}", archivePath, msg);  // the handle is discarded by its owner
  }
  (void)za.release();
  if (!written) return Ok();  // nothing changed: libzip wrote nothing
  return replaceWith(out, real, archivePath, before);
}

Status makeDirs(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(HostError("mkdir", dir, ENOTDIR));
  }
  std::string parent = dirOf(dir);
  if (parent != dir && parent != ".") {
    if (auto s = makeDirs(parent, 0755); !s) return s;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return Fail(HostError("mkdir", dir, errno));
  return Ok();
}

mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Writes one entry into a temporary file beside `target`, syncs it and renames it into
// place, so an existing file (or a symbolic link) at the target is replaced, never
// written through, and the new file is on disk when this returns.
Status extractEntry(zip_t* za, zip_uint64_t i, const std::string& name, const std::string& target,
                    std::uint32_t mode) {
  TempFile tmp(dirOf(target));
  if (tmp.Fd() < 0) return Fail(HostError("open", target, tmp.Errno()));
  const int fd = tmp.Fd();
  auto fail = [](std::string msg) -> Status { return Fail(std::move(msg)); };
  zip_file_t* f = zip_fopen_index(za, i, 0);
  if (f == nullptr) return fail(fmt::format("open {} in zip: {}", name, archiveError(za)));
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    zip_int64_t n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) {
      std::string msg = fmt::format("read {} in zip: {}", name, zip_file_strerror(f));
      zip_fclose(f);
      return fail(msg);
    }
    if (n == 0) break;
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(n)) {
      ssize_t w = ::write(fd, buf.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        zip_fclose(f);
        return fail(HostError("write", target, err));
      }
      done += static_cast<std::size_t>(w);
    }
  }
  zip_fclose(f);
  if (::fchmod(fd, mode & 0777 & ~currentUmask()) != 0) return fail(HostError("chmod", target, errno));
  return tmp.Replace(target, target);
}

Status checkNewEntryName(const std::string& name) {
  if (!IsSafeEntryName(name)) return Errorf("unsafe entry name: {}", name);
  return Ok();
}

// Whether `name` is `path`, `path/`, or lies below `path/` for one of the paths.
bool underAny(const std::string& name, const std::unordered_set<std::string>& paths) {
  if (paths.contains(name) || paths.contains(stripTrailingSlash(name))) return true;
  for (std::size_t pos = name.find('/'); pos != std::string::npos; pos = name.find('/', pos + 1)) {
    if (paths.contains(name.substr(0, pos))) return true;
  }
  return false;
}

// Whether entry `i`, named `name`, belongs to the listed item `id`: a folder's id ends
// in "/" and takes every entry below it and the folder's own entry; a file's id is its
// entry's name (an unsafe name is listed without its trailing slashes).
bool entryOfItem(zip_t* za, zip_uint64_t i, const std::string& name, const std::string& id) {
  if (IsFolderID(id)) {
    return name.starts_with(id) || (name == stripTrailingSlash(id) && isDirectoryEntry(za, i, name));
  }
  if (name == id) return true;
  return !IsSafeEntryName(name) && unsafeEntryID(name) == id;
}

// Whether entry `i`, named `name`, belongs to any of the folders `dirs` (paths without
// their trailing "/") as entryOfItem decides it for each: the entry's parent paths are
// looked up, so the cost does not grow with the number of folders.
bool entryOfAnyFolder(zip_t* za, zip_uint64_t i, const std::string& name,
                      const std::unordered_set<std::string>& dirs) {
  for (std::size_t pos = name.find('/'); pos != std::string::npos; pos = name.find('/', pos + 1)) {
    if (dirs.contains(name.substr(0, pos))) return true;
  }
  return dirs.contains(name) && isDirectoryEntry(za, i, name);
}

// Chooses the entries a change drops: called with each entry of the old archive.
using DropFn = std::function<bool(zip_t* za, zip_uint64_t index, const std::string& name)>;
// Adds a change's new entries to an archive of their own.
using AddFn = std::function<Status(zip_t* za, const FirstError& firstError)>;

// The new entries of a change, written by `add` into a small archive of their own beside
// the archive: its layout (empty when it is not plain), open for reading when it holds
// any entry.
struct AddedArchive {
  TempFile file;
  zipsplice::Layout layout;
  ZipPtr zip;  ///< null when no entry was added
  explicit AddedArchive(const std::string& real) : file(dirOf(real)) {}
};

Result<std::unique_ptr<AddedArchive>> writeAdded(const std::string& real, const std::string& archivePath,
                                                 const AddFn& add) {
  auto added = std::make_unique<AddedArchive>(real);
  if (added->file.Fd() < 0) return Fail(HostError("open", archivePath, added->file.Errno()));
  auto firstError = std::make_shared<std::string>();
  bool written = false;
  auto opened = OpenArchiveInto(-1, added->file.Fd(), &written, archivePath);
  if (!opened) return std::unexpected(opened.error());
  ZipPtr za(*opened);
  if (auto st = add(za.get(), firstError); !st) return std::unexpected(st.error());
  if (zip_get_num_entries(za.get(), 0) == 0) return added;
  if (zip_close(za.get()) != 0) {
    return Errorf("write zip {}: {}", archivePath, firstError->empty() ? archiveError(za.get()) : *firstError);
  }
  (void)za.release();
  struct stat ast {};
  if (::fstat(added->file.Fd(), &ast) != 0) return Fail(HostError("stat", archivePath, errno));
  if (auto l = zipsplice::ReadLayout(added->file.Fd(), static_cast<std::uint64_t>(ast.st_size))) {
    added->layout = std::move(*l);
  }
  auto reopened = openForReading(added->file.Path());
  if (!reopened) return std::unexpected(reopened.error());
  added->zip = std::move(*reopened);
  return added;
}

// Applies a change to a plain archive without passing the entries it keeps through
// libzip: `add` writes the new entries into a small archive beside the old one, and
// the new archive is spliced together from byte ranges of the two (zip_splice.hpp),
// written to a temporary file and renamed over the archive. Untouched entries keep
// every stored byte, and the copy runs at the speed of the file system. Returns false,
// having changed and read nothing, when the archive is not plain enough; the caller
// then takes libzip's path. An archive that would outgrow the classic format is
// rewritten by libzip, with the new entries taken from the small archive.
Result<bool> spliceArchive(const std::string& archivePath, const DropFn& drop, const AddFn& add) {
  const std::string real = resolvedPath(archivePath);
  int oldFd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (oldFd < 0) return Fail(HostError("open", archivePath, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeOld{oldFd};
  struct stat before {};
  if (::fstat(oldFd, &before) != 0) return Fail(HostError("stat", archivePath, errno));
  if (!S_ISREG(before.st_mode)) return false;
  auto layout = zipsplice::ReadLayout(oldFd, static_cast<std::uint64_t>(before.st_size));
  if (!layout) return false;

  // Names as libzip reads them (the same decoding the listing uses) decide what goes.
  int dupFd = ::dup(oldFd);
  if (dupFd < 0) return Fail(HostError("open", archivePath, errno));
  int err = 0;
  ZipPtr old(zip_fdopen(dupFd, 0, &err));
  if (!old) {
    ::close(dupFd);
    return false;
  }
  if (zip_get_num_entries(old.get(), 0) != static_cast<zip_int64_t>(layout->entries.size())) return false;
  std::vector<bool> keep(layout->entries.size());
  for (std::size_t k = 0; k < keep.size(); ++k) {
    keep[k] = !drop(old.get(), k, entryName(old.get(), k));
  }

  auto made = writeAdded(real, archivePath, add);
  if (!made) return std::unexpected(made.error());
  AddedArchive& added = **made;
  const zipsplice::Layout& addedLayout = added.layout;
  ZipPtr& addedZip = added.zip;

  const bool addedPlain = !addedZip || !addedLayout.entries.empty();
  if (addedPlain) {
    TempFile out(dirOf(real));
    if (out.Fd() < 0) return Fail(HostError("open", archivePath, out.Errno()));
    auto st = zipsplice::Splice(oldFd, *layout, keep, added.file.Fd(), addedLayout, out.Fd());
    if (st) {
      if (auto r = replaceWith(out, real, archivePath, before); !r) return std::unexpected(r.error());
      return true;
    }
    if (st.error().message != "archive too large") return Errorf("write zip {}: {}", archivePath, st.error().message);
  }

  // Too large for the classic format: libzip writes the archive, with ZIP64 fields,
  // copying the new entries' compressed data from the small archive.
  auto st = rewriteArchive(archivePath, [&](zip_t* za, const FirstError&) -> Status {
    for (std::size_t k = 0; k < keep.size(); ++k) {
      if (!keep[k] && zip_delete(za, k) != 0) return Errorf("delete in zip: {}", archiveError(za));
    }
    if (!addedZip) return Ok();
    zip_t* from = addedZip.get();
    zip_int64_t n = zip_get_num_entries(from, 0);
    for (zip_int64_t k = 0; k < n; ++k) {
      auto i = static_cast<zip_uint64_t>(k);
      const std::string name = entryName(from, i);
      zip_stat_t sst;
      zip_uint8_t opsys = 0;
      zip_uint32_t attr = 0;
      if (zip_stat_index(from, i, 0, &sst) != 0 || zip_file_get_external_attributes(from, i, 0, &opsys, &attr) != 0) {
        return Errorf("add {} to zip: {}", name, archiveError(from));
      }
      zip_int64_t idx;
      if (!name.empty() && name.back() == '/') {
        idx = zip_dir_add(za, name.c_str(), 0);
      } else {
        zip_source_t* src = zip_source_zip(za, from, i, ZIP_FL_COMPRESSED, 0, -1);
        idx = src == nullptr ? -1 : zip_file_add(za, name.c_str(), src, 0);
        if (idx < 0 && src != nullptr) zip_source_free(src);
      }
      if (idx < 0) return Errorf("add {} to zip: {}", name, archiveError(za));
      auto j = static_cast<zip_uint64_t>(idx);
      if (zip_file_set_mtime(za, j, sst.mtime, 0) != 0 || zip_file_set_external_attributes(za, j, 0, opsys, attr) != 0) {
        return Errorf("add {} to zip: {}", name, archiveError(za));
      }
    }
    return Ok();
  });
  if (!st) return std::unexpected(st.error());
  return true;
}

}  // namespace

bool IsFolderID(const std::string& id) { return id.size() > 1 && id.back() == '/'; }

std::string compressionMethodName(int method) {
  switch (method) {
    case ZIP_CM_STORE:
      return "Store";
    case ZIP_CM_DEFLATE:
      return "Deflate";
    default:
      return "Other";
  }
}

bool IsSafeEntryName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  std::string n = stripTrailingSlash(name);
  if (n.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = n.find('/', start);
    std::string_view part(n.data() + start, (end == std::string::npos ? n.size() : end) - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

Result<std::vector<ZIPItem>> ReadZIP(const std::string& archivePath, const std::string& dir) {
  auto za = openForReading(archivePath);
  if (!za) return std::unexpected(za.error());
  std::string d = dir;
  while (!d.empty() && d.front() == '/') d.erase(d.begin());
  while (!d.empty() && d.back() == '/') d.pop_back();
  const std::string prefix = d + "/";

  std::vector<ZIPItem> dirs, files;
  std::unordered_set<std::string> seenDirs;
  zip_int64_t n = zip_get_num_entries(za->get(), 0);
  for (zip_int64_t k = 0; k < n; ++k) {
    auto i = static_cast<zip_uint64_t>(k);
    zip_stat_t st;
    if (zip_stat_index(za->get(), i, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) continue;
    const std::string name = st.name;
    auto fileItem = [&](std::string itemName, std::string fullPath, bool unsafe) {
      ZIPItem it;
      it.UnsafeName = unsafe;
      it.Name = std::move(itemName);
      it.FullPath = std::move(fullPath);
      it.Size = static_cast<std::int64_t>(st.size);
      it.CompressedSize = static_cast<std::int64_t>(st.comp_size);
      if ((st.valid & ZIP_STAT_CRC) != 0) it.CRC = st.crc;
      it.Method = compressionMethodName(st.comp_method);
      if ((st.valid & ZIP_STAT_MTIME) != 0) it.MTime = static_cast<std::int64_t>(st.mtime);
      it.ArchivePath = archivePath;
      files.push_back(std::move(it));
    };
    if (!IsSafeEntryName(name)) {
      // Shown whole at the root, as a file, so it can be seen and deleted but never
      // becomes a path component of anything copied out.
      std::string whole = unsafeEntryID(name);
      if (d.empty() && !whole.empty()) fileItem(whole, whole, true);
      continue;
    }
    std::string rest = stripTrailingSlash(name);
    if (!d.empty()) {
      if (!rest.starts_with(prefix)) continue;
      rest.erase(0, prefix.size());
    }
    if (rest.empty()) continue;
    auto slash = rest.find('/');
    if (slash != std::string::npos || isDirectoryEntry(za->get(), i, name)) {
      std::string first = rest.substr(0, slash);
      if (!seenDirs.insert(first).second) continue;
      ZIPItem it;
      it.Name = first;
      it.FullPath = d.empty() ? first : d + "/" + first;
      it.IsDir = true;
      // A folder's own entry carries its time; a folder known only from its files has none.
      if (slash == std::string::npos && (st.valid & ZIP_STAT_MTIME) != 0) it.MTime = static_cast<std::int64_t>(st.mtime);
      it.ArchivePath = archivePath;
      dirs.push_back(std::move(it));
    } else {
      fileItem(rest, d.empty() ? rest : d + "/" + rest, false);
    }
  }

  auto byName = [](std::vector<ZIPItem>& v) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) keys.emplace_back(ToLowerASCII(v[i].Name), i);
    std::sort(keys.begin(), keys.end());
    std::vector<ZIPItem> out;
    out.reserve(v.size());
    for (auto& k : keys) out.push_back(std::move(v[k.second]));
    v = std::move(out);
  };
  byName(dirs);
  byName(files);
  dirs.insert(dirs.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  return dirs;
}

Result<std::unique_ptr<ByteReader>> OpenZIPEntryReader(const std::string& archivePath,
                                                       const std::string& name) {
  auto za = openForReading(archivePath);
  if (!za) return std::unexpected(za.error());
  SharedZip shared(za->release(), ZipDiscard{});
  auto idx = findEntry(shared.get(), name);
  if (!idx) return Fail("entry not found in zip: " + name);
  return openEntry(shared, *idx, name);
}

Result<std::uint64_t> ZIPEntrySize(const std::string& archivePath, const std::string& name) {
  auto za = openForReading(archivePath);
  if (!za) return std::unexpected(za.error());
  auto idx = findEntry(za->get(), name);
  if (!idx) return Fail("entry not found in zip: " + name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za->get(), *idx, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    return Errorf("stat {} in zip: {}", name, archiveError(za->get()));
  }
  return static_cast<std::uint64_t>(st.size);
}

Result<Bytes> ReadFileFromZIP(const std::string& archivePath, const std::string& name, std::uint64_t limit) {
  auto size = ZIPEntrySize(archivePath, name);
  if (!size) return std::unexpected(size.error());
  if (*size > limit) return Errorf("{}: larger than {} bytes", name, limit);
  auto r = OpenZIPEntryReader(archivePath, name);
  if (!r) return std::unexpected(r.error());
  // The directory may understate what the entry inflates to: the read stops at the limit.
  auto data = (*r)->ReadAll(static_cast<std::size_t>(limit));
  (*r)->Close();
  return data;
}

Status AddFileToZIP(const std::string& archivePath, const std::string& name, ByteReader& reader,
                    std::optional<std::uint32_t> mode, std::optional<std::time_t> mtime) {
  std::string n = name.starts_with("/") ? name.substr(1) : name;
  if (auto s = checkNewEntryName(n); !s) return s;
  if (n.back() == '/') return Errorf("unsafe entry name: {}", name);
  auto open = readOnce(reader);
  const std::time_t when = mtime.value_or(std::time(nullptr));
  auto add = [&](zip_t* za, const FirstError& firstError) {
    return addFile(za, n, open, mode.value_or(0644), when, firstError);
  };
  auto spliced = spliceArchive(
      archivePath, [&](zip_t*, zip_uint64_t, const std::string& old) { return old == n; }, add);
  if (!spliced) return std::unexpected(spliced.error());
  if (*spliced) return Ok();
  return rewriteArchive(archivePath, [&](zip_t* za, const FirstError& firstError) -> Status {
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      auto idx = static_cast<zip_uint64_t>(i);
      if (entryName(za, idx) == n && zip_delete(za, idx) != 0) {
        return Errorf("delete {} in zip: {}", n, archiveError(za));
      }
    }
    return add(za, firstError);
  });
}

Status ReplaceFileInZIP(const std::string& archivePath, const std::string& name, ByteReader& reader) {
  std::string n = name.starts_with("/") ? name.substr(1) : name;
  if (auto s = checkNewEntryName(n); !s) return s;
  if (n.back() == '/') return Errorf("unsafe entry name: {}", name);
  const std::string real = resolvedPath(archivePath);
  auto opened = OpenRegularFile(real);
  if (!opened) return std::unexpected(opened.error());
  const int oldFd = *opened;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeOld{oldFd};
  struct stat before {};
  if (::fstat(oldFd, &before) != 0) return Fail(HostError("stat", archivePath, errno));

  // The entry as it is now: what the new data keeps of it.
  zip_stat_t was;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  std::optional<zip_uint64_t> index;
  std::size_t count = 0;
  {
    int dupFd = ::dup(oldFd);
    if (dupFd < 0) return Fail(HostError("open", archivePath, errno));
    int err = 0;
    ZipPtr old(zip_fdopen(dupFd, 0, &err));
    if (!old) {
      ::close(dupFd);
      return Errorf("open zip {}: {}", archivePath, zipErrorText(err));
    }
    index = findEntry(old.get(), n);
    if (index && (zip_stat_index(old.get(), *index, 0, &was) != 0 ||
                  zip_file_get_external_attributes(old.get(), *index, 0, &opsys, &attr) != 0)) {
      return Errorf("stat {} in zip: {}", n, archiveError(old.get()));
    }
    count = static_cast<std::size_t>(zip_get_num_entries(old.get(), 0));
  }
  if (!index) return AddFileToZIP(archivePath, n, reader);

  // The new data, packed the way the entry is, in an archive of its own.
  const auto method = static_cast<zip_int32_t>(was.comp_method);
  const zip_int32_t packing = zip_compression_method_supported(method, 1) != 0 ? method : ZIP_CM_DEFLATE;
  auto open = readOnce(reader);
  // It carries the entry's time and attributes too: libzip takes them from there when
  // it copies the packed data into an archive it rewrites.
  auto made = writeAdded(real, archivePath, [&](zip_t* za, const FirstError& firstError) -> Status {
    if (auto st = addFile(za, n, open, 0644, was.mtime, firstError, packing); !st) return st;
    if (zip_file_set_external_attributes(za, 0, 0, opsys, attr) != 0) {
      return Errorf("add {} to zip: {}", n, archiveError(za));
    }
    return Ok();
  });
  if (!made) return std::unexpected(made.error());
  AddedArchive& added = **made;

  // A plain archive gets the new data spliced into the entry's own place, under its
  // own headers.
  auto layout = zipsplice::ReadLayout(oldFd, static_cast<std::uint64_t>(before.st_size));
  if (layout && layout->entries.size() == count) {
    if (auto r = zipsplice::ReplaceData(oldFd, *layout, *index, added.file.Fd(), added.layout)) {
      TempFile out(dirOf(real));
      if (out.Fd() < 0) return Fail(HostError("open", archivePath, out.Errno()));
      const std::vector<bool> keep(layout->entries.size(), true);
      auto st = zipsplice::Splice(oldFd, *layout, keep, -1, zipsplice::Layout{}, out.Fd(), {*r});
      if (st) return replaceWith(out, real, archivePath, before);
      if (st.error().message != "archive too large") return Errorf("write zip {}: {}", archivePath, st.error().message);
    }
  }

  // Anything else: libzip rewrites the archive with the entry's data replaced in its
  // place, copied as packed from the small archive, and its time and attributes kept.
  if (!added.zip) return Errorf("write zip {}: no data", archivePath);
  return rewriteArchive(archivePath, [&](zip_t* za, const FirstError&) -> Status {
    auto i = findEntry(za, n);
    if (!i) return Fail("entry not found in zip: " + n);
    zip_source_t* src = zip_source_zip(za, added.zip.get(), 0, ZIP_FL_COMPRESSED, 0, -1);
    if (src == nullptr || zip_file_replace(za, *i, src, 0) != 0) {
      if (src != nullptr) zip_source_free(src);
      return Errorf("replace {} in zip: {}", n, archiveError(za));
    }
    if (zip_file_set_mtime(za, *i, was.mtime, 0) != 0 || zip_file_set_external_attributes(za, *i, 0, opsys, attr) != 0) {
      return Errorf("replace {} in zip: {}", n, archiveError(za));
    }
    return Ok();
  });
}

Status AddFilesToZIP(const std::string& archivePath, std::vector<ZipEntry> entries) {
  std::unordered_set<std::string> newFiles, newDirs;
  for (auto& e : entries) {
    if (e.EntryPath.starts_with("/")) e.EntryPath.erase(0, 1);
    if (auto s = checkNewEntryName(e.EntryPath); !s) return s;
    if (e.IsDir) {
      if (e.EntryPath.back() != '/') e.EntryPath += '/';
      newDirs.insert(stripTrailingSlash(e.EntryPath));
    } else {
      if (e.EntryPath.back() == '/') return Errorf("unsafe entry name: {}", e.EntryPath);
      newFiles.insert(e.EntryPath);
    }
  }
  auto drop = [&](zip_t* za, zip_uint64_t idx, const std::string& old) {
    return newFiles.contains(old) || entryOfAnyFolder(za, idx, old, newDirs);
  };
  auto add = [&](zip_t* za, const FirstError& firstError) -> Status {
    const std::time_t now = std::time(nullptr);
    for (const auto& e : entries) {
      if (!e.IsDir) continue;
      if (auto s = addDirectory(za, e.EntryPath, e.Mode.value_or(0755), e.MTime.value_or(now)); !s) return s;
    }
    for (const auto& e : entries) {
      if (e.IsDir) continue;
      if (!e.Open) return Errorf("add {} to zip: no data", e.EntryPath);
      if (auto s = addFile(za, e.EntryPath, e.Open, e.Mode.value_or(0644), e.MTime.value_or(now), firstError);
          !s) {
        return s;
      }
    }
    return Ok();
  };
  auto spliced = spliceArchive(archivePath, drop, add);
  if (!spliced) return std::unexpected(spliced.error());
  if (*spliced) return Ok();
  return rewriteArchive(archivePath, [&](zip_t* za, const FirstError& firstError) -> Status {
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      auto idx = static_cast<zip_uint64_t>(i);
      std::string old = entryName(za, idx);
      if (drop(za, idx, old) && zip_delete(za, idx) != 0) return Errorf("delete {} in zip: {}", old, archiveError(za));
    }
    return add(za, firstError);
  });
}

Status RenameItemInZIP(const std::string& archivePath, const std::string& id, const std::string& newPath) {
  const bool folder = IsFolderID(id);
  const std::string oldPath = stripTrailingSlash(id);
  if (newPath == oldPath) return Ok();
  if (auto s = checkNewEntryName(newPath); !s) return s;
  if (folder && newPath.starts_with(id)) return Errorf("cannot move a directory into itself: {}", newPath);
  return rewriteArchive(archivePath, [&](zip_t* za, const FirstError&) -> Status {
    struct Rename {
      zip_uint64_t index;
      std::string to;
    };
    std::vector<Rename> renames;
    std::unordered_set<std::string> staying;
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      auto idx = static_cast<zip_uint64_t>(i);
      std::string name = entryName(za, idx);
      if (!entryOfItem(za, idx, name, id)) {
        staying.insert(name);
      } else if (folder && name.starts_with(id)) {
        renames.push_back({idx, newPath + name.substr(oldPath.size())});
      } else {
        renames.push_back({idx, name.back() == '/' && name.size() > 1 ? newPath + "/" : newPath});
      }
    }
    if (renames.empty()) return Fail("entry not found in zip: " + oldPath);
    // Like a host rename, never merge into or shadow what already has the new name.
    std::unordered_set<std::string> newName{newPath};
    for (const auto& name : staying) {
      if (underAny(name, newName)) return Errorf("entry already exists in zip: {}", newPath);
    }
    std::unordered_set<std::string> targets;
    for (const auto& r : renames) {
      if (staying.contains(r.to) || !targets.insert(r.to).second) {
        return Errorf("entry already exists in zip: {}", r.to);
      }
    }
    // Two passes through names no entry can hold, so that a rename never meets a
    // name that is itself about to be renamed away.
    for (std::size_t k = 0; k < renames.size(); ++k) {
      std::string tmp = fmt::format("\x01tolvane-rename-{}{}", k, renames[k].to.back() == '/' ? "/" : "");
      if (zip_file_rename(za, renames[k].index, tmp.c_str(), 0) != 0) {
        return Errorf("rename {} in zip: {}", oldPath, archiveError(za));
      }
    }
    for (const auto& r : renames) {
      if (zip_file_rename(za, r.index, r.to.c_str(), 0) != 0) {
        return Errorf("rename {} to {} in zip: {}", oldPath, r.to, archiveError(za));
      }
    }
    return Ok();
  });
}

Status DeleteItemsFromZIP(const std::string& archivePath, const std::vector<std::string>& ids) {
  if (ids.empty()) return Ok();
  auto drop = [&](zip_t* za, zip_uint64_t idx, const std::string& name) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return entryOfItem(za, idx, name, id); });
  };
  auto spliced = spliceArchive(archivePath, drop, [](zip_t*, const FirstError&) { return Ok(); });
  if (!spliced) return std::unexpected(spliced.error());
  if (*spliced) return Ok();
  return rewriteArchive(archivePath, [&](zip_t* za, const FirstError&) -> Status {
    zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      auto idx = static_cast<zip_uint64_t>(i);
      std::string name = entryName(za, idx);
      if (drop(za, idx, name) && zip_delete(za, idx) != 0) return Errorf("delete {} in zip: {}", name, archiveError(za));
    }
    return Ok();
  });
}

Status ExtractZIPDirectory(const ZIPItem& item, const std::string& hostDir, const std::string& targetName) {
  if (!item.HasSafeName() || !IsSafeEntryName(targetName) || targetName.find('/') != std::string::npos) {
    return Errorf("refused entry with unsafe name: {}", item.FullPath);
  }
  auto za = openForReading(item.ArchivePath);
  if (!za) return std::unexpected(za.error());
  const std::string target = hostDir + "/" + targetName;
  const std::string prefix = item.FullPath + "/";
  if (auto s = makeDirs(target, 0755); !s) return s;
  const auto links = linkEntries(za->get());
  std::vector<std::string> refused;
  std::vector<std::string> failed;
  zip_int64_t count = zip_get_num_entries(za->get(), 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    auto i = static_cast<zip_uint64_t>(k);
    std::string name = entryName(za->get(), i);
    if (name == item.FullPath || name == prefix || !name.starts_with(prefix)) continue;
    if (!IsSafeEntryName(name) || runsThroughLink(name, links)) {
      refused.push_back(name);
      continue;
    }
    // One entry that cannot be written (a file where a folder should be, a full
    // disk) is reported with the others; the rest is still copied.
    std::string dst = target + "/" + stripTrailingSlash(name.substr(prefix.size()));
    Status st = isDirectoryEntry(za->get(), i, name) ? makeDirs(dst, 0755) : makeDirs(dirOf(dst), 0755);
    if (st && !isDirectoryEntry(za->get(), i, name)) {
      // A link entry's file holds only the link's target: it keeps no link permission bits.
      const std::uint32_t mode = isLinkEntry(za->get(), i) ? 0644 : entryMode(za->get(), i).value_or(0644);
      st = extractEntry(za->get(), i, name, dst, mode);
    }
    if (!st) failed.push_back(st.error().message);
  }
  std::vector<std::string> problems;
  if (!refused.empty()) problems.push_back(fmt::format("refused entries with unsafe names: {}", fmt::join(refused, ", ")));
  problems.insert(problems.end(), failed.begin(), failed.end());
  if (!problems.empty()) return Errorf("{}", fmt::join(problems, "\n"));
  return Ok();
}

Result<std::vector<ZipEntry>> EntriesFromZIPDirectory(const ZIPItem& item, const std::string& destPath,
                                                      std::vector<std::string>& refused) {
  auto opened = openForReading(item.ArchivePath);
  if (!opened) return std::unexpected(opened.error());
  SharedZip za(opened->release(), ZipDiscard{});
  const std::string prefix = item.FullPath + "/";
  const auto links = linkEntries(za.get());
  // The directory itself comes first, also when the archive only implies it, so that
  // it replaces a directory of the same name at the destination as a whole.
  std::vector<ZipEntry> out(1);
  out[0].EntryPath = destPath;
  out[0].IsDir = true;
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    auto i = static_cast<zip_uint64_t>(k);
    zip_stat_t st;
    if (zip_stat_index(za.get(), i, 0, &st) != 0) continue;
    std::string name = st.name;
    ZipEntry e;
    if (name == item.FullPath || name == prefix) {
      out[0].Mode = entryMode(za.get(), i);
      if ((st.valid & ZIP_STAT_MTIME) != 0) out[0].MTime = st.mtime;
      continue;
    }
    if (name.starts_with(prefix)) {
      if (!IsSafeEntryName(name) || runsThroughLink(name, links)) {
        refused.push_back(name);
        continue;
      }
      e.EntryPath = joinEntry(destPath, name.substr(prefix.size()));
      e.IsDir = isDirectoryEntry(za.get(), i, name);
    } else {
      continue;
    }
    e.Mode = entryMode(za.get(), i);
    if ((st.valid & ZIP_STAT_MTIME) != 0) e.MTime = st.mtime;
    if (!e.IsDir) e.Open = [za, i, name]() { return openEntry(za, i, name); };
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace tolvane
