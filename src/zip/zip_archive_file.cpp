// A libzip source over two descriptors: the archive as it is, read with pread, and
// the file its new version is written into.
#include "zip/zip_archive_file.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tolvane {

namespace {

// Shared by every callback call for one archive source: the read descriptor and its size (taken
// once when opened), the read position, the write descriptor, the caller's commit flag and the
// last error reported to libzip. OpenArchiveInto allocates it, and only the ZIP_SOURCE_FREE
// command deletes it.
struct ArchiveFiles {
  int in = -1;
  std::uint64_t inSize = 0;
  std::uint64_t readAt = 0;
  int out = -1;
  bool* written = nullptr;
  zip_error_t error{};

  // Keeps the error for a later ZIP_SOURCE_ERROR query and returns -1, the failure value each
  // command handler passes back to libzip.
  zip_int64_t fail(int code, int sys = 0) {
    zip_error_set(&error, code, sys);
    return -1;
  }
};

// Reads take `in` by absolute offset with pread, so that descriptor's own position never matters.
// Writes go through `out`'s file position, which SEEK_WRITE and TELL_WRITE move and read back.
zip_int64_t archiveFilesCallback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* f = static_cast<ArchiveFiles*>(ud);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      f->readAt = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // A new archive (in = -1) reads as empty. Reading at or past the size taken when opened
      // gives end of data (0).
      if (f->in < 0 || f->readAt >= f->inSize) return 0;
      for (;;) {
        // Returns after one pread even when it is short, and libzip asks again for the rest. With
        // len 4096 and 100 bytes left, this call gives 100 and the next gives 0.
        ssize_t n = ::pread(f->in, data, len, static_cast<off_t>(f->readAt));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return f->fail(ZIP_ER_READ, errno);
        f->readAt += static_cast<std::uint64_t>(n);
        return n;
      }
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      // ZIP_SOURCE_GET_ARGS checks that libzip's buffer can hold a zip_stat_t, and sets the error
      // when it cannot.
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &f->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      // Only the size is marked valid; every other stat field stays as zip_stat_init left it.
      st->size = f->inSize;
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_SEEK: {
      // Resolves the seek origin against the current position and the input size, and rejects a
      // target outside the input.
      zip_int64_t at = zip_source_seek_compute_offset(f->readAt, f->inSize, data, len, &f->error);
      if (at < 0) return -1;
      f->readAt = static_cast<std::uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(f->readAt);
    case ZIP_SOURCE_BEGIN_WRITE:
      // The new archive starts from an empty file at offset 0, so bytes of a longer earlier
      // content cannot remain past the new end.
      if (::ftruncate(f->out, 0) != 0 || ::lseek(f->out, 0, SEEK_SET) != 0) return f->fail(ZIP_ER_WRITE, errno);
      return 0;
    case ZIP_SOURCE_WRITE: {
      const auto* p = static_cast<const std::uint8_t*>(data);
      zip_uint64_t done = 0;
      // Loops until the whole length is written, retrying on EINTR, because libzip expects the
      // full length back.
      while (done < len) {
        ssize_t n = ::write(f->out, p + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return f->fail(ZIP_ER_WRITE, errno);
        done += static_cast<zip_uint64_t>(n);
      }
      return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &f->error);
      if (args == nullptr) return -1;
      if (::lseek(f->out, static_cast<off_t>(args->offset), args->whence) < 0) return f->fail(ZIP_ER_SEEK, errno);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      off_t at = ::lseek(f->out, 0, SEEK_CUR);
      if (at < 0) return f->fail(ZIP_ER_TELL, errno);
      return at;
    }
    // This flag is the caller's only sign that zip_close produced a new archive. Without a commit
    // it stays false.
    case ZIP_SOURCE_COMMIT_WRITE:
      // Syncing and putting the file in place is the caller's part.
      *f->written = true;
      return 0;
    // Empties the output again, so a partly written archive does not remain in `out`.
    case ZIP_SOURCE_ROLLBACK_WRITE:
      (void)!::ftruncate(f->out, 0);
      return 0;
    case ZIP_SOURCE_REMOVE:
      // libzip would delete an archive left without entries; the caller writes an empty one instead.
      return f->fail(ZIP_ER_OPNOTSUPP);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&f->error, data, len);
    // Closes the read descriptor but never `out`, which the caller keeps owning.
    case ZIP_SOURCE_FREE:
      if (f->in >= 0) ::close(f->in);
      zip_error_fini(&f->error);
      delete f;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      // Declaring the source writable lets libzip use the write commands above when the archive is
      // closed.
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
      return f->fail(ZIP_ER_OPNOTSUPP);
  }
}

}  // namespace

// readFd is taken over at once: each failure below closes it, either directly or through
// zip_source_free, so the caller must not close it after this call.
Result<zip_t*> OpenArchiveInto(int readFd, int writeFd, bool* written, const std::string& shown) {
  *written = false;
  auto* f = new ArchiveFiles;
  f->in = readFd;
  f->out = writeFd;
  f->written = written;
  zip_error_init(&f->error);
  // With readFd -1 the input size stays 0, so libzip sees an empty source.
  if (readFd >= 0) {
    struct stat st {};
    if (::fstat(readFd, &st) != 0) {
      const int err = errno;
      ::close(readFd);
      zip_error_fini(&f->error);
      delete f;
      return Errorf("open zip {}: {}", shown, std::strerror(err));
    }
    f->inSize = static_cast<std::uint64_t>(st.st_size);
  }
  zip_error_t error;
  zip_error_init(&error);
  // Until this succeeds, f is freed here. Once it succeeds, the source owns f and releases it in
  // ZIP_SOURCE_FREE.
  zip_source_t* src = zip_source_function_create(archiveFilesCallback, f, &error);
  if (src == nullptr) {
    if (readFd >= 0) ::close(readFd);
    zip_error_fini(&f->error);
    delete f;
    std::string msg = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Errorf("open zip {}: {}", shown, msg);
  }
  // An existing archive is opened as it is. A new one needs ZIP_CREATE | ZIP_TRUNCATE so that
  // libzip accepts the empty input.
  zip_t* za = zip_open_from_source(src, readFd >= 0 ? 0 : ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (za == nullptr) {
    zip_source_free(src);  // closes the archive's descriptor
    std::string msg = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Errorf("open zip {}: {}", shown, msg);
  }
  zip_error_fini(&error);
  return za;
}

}  // namespace tolvane
