// Host file items: metadata (with Hobeta recognition), reading and safe writing.
#include "fs/file_item.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "formats/hobeta.hpp"
#include "helpers/safe_file.hpp"

namespace tolvane {

namespace {

constexpr std::size_t kHobetaHeaderSize = 17;

}  // namespace

bool isHobetaExtension(const std::string& ext) {
  return ext.size() == 3 && ext[0] == '.' && ext[1] == '$';
}

ItemMetadata FileItem::GetMetadata() const {
  ItemMetadata md;
  FSMetadata fs;
  fs.Size = Size;
  fs.IsDir = IsDir;
  fs.Ext = ExtensionOf(Name);
  fs.BaseName = Name.substr(0, Name.size() - fs.Ext.size());
  md.FS = fs;

  struct stat st {};
  if (::stat(FullPath.c_str(), &st) == 0) {
    md.Permissions = st.st_mode & 0777;
    md.ModTime = st.st_mtime;
  }

  if (!IsDir && isHobetaExtension(ToLowerASCII(fs.Ext)) && Size > 16) {
    std::uint8_t h[kHobetaHeaderSize];
    // Only a regular file is sniffed: opening a FIFO named like one must not wait.
    if (auto opened = OpenRegularFile(FullPath)) {
      const int fd = *opened;
      ssize_t n = ::read(fd, h, sizeof h);
      ::close(fd);
      ByteSpan hs(h, kHobetaHeaderSize);
      // The same test as hobeta::IsHobeta, which the copy into an image applies to the
      // whole file: at least one sector, all of them present, a good checksum.
      if (n == static_cast<ssize_t>(kHobetaHeaderSize) && h[14] != 0 &&
          Size >= 17 + 256 * static_cast<std::int64_t>(h[14]) &&
          hobeta::HeaderChecksumOK(hs)) {
        auto zx = std::make_shared<ZXMetadata>();
        for (int i = 0; i < 8; ++i) zx->FileName[i] = h[i];
        zx->FileName[8] = zx->FileName[9] = ' ';
        zx->FileExt = h[8];
        zx->Start = LE16(hs, 9);
        zx->Length = LE16(hs, 11);
        md.ZX = std::move(zx);
      }
    }
  }
  return md;
}

Result<std::unique_ptr<ByteReader>> FileItem::GetReader() const {
  if (IsDir) return Fail("invalid argument");
  return HostFileReader::Open(FullPath);
}

Status FileItem::Write(ByteSpan data) {
  if (IsDir) return Fail("invalid argument");
  return WriteFileAtomic(FullPath, data);
}

Result<std::unique_ptr<ByteReader>> HostFileReader::Open(const std::string& path) {
  auto fd = OpenRegularFile(path);
  if (!fd) return std::unexpected(fd.error());
  return std::unique_ptr<ByteReader>(new HostFileReader(*fd, path));
}

HostFileReader::~HostFileReader() { Close(); }

Result<std::size_t> HostFileReader::Read(std::span<std::uint8_t> buf) {
  if (fd_ < 0) return Fail(HostError("read", path_, EBADF));
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return Fail(HostError("read", path_, errno));
  }
}

void HostFileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace tolvane
