// Splicing ZIP archives: the classic (non-ZIP64) record layout, read and written by hand.
#include "zip/zip_splice.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolvane::zipsplice {

namespace {

// Record signatures of the classic layout. The ZIP64 locator is looked for only so that archives
// that use it can be refused.
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint32_t kDescriptorSig = 0x08074b50;
// Flag bits tested by ReplaceData: encrypted entries are never replaced, and the descriptor bit
// decides whether a data descriptor is written.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// Fixed lengths of the local header, central record and end record, not counting their variable
// name, extra and comment parts.
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kOffsetField = 42;  // local header offset inside a central record
// Read in a size or offset field, this value makes ReadLayout refuse the archive. It is also the
// ceiling for every value Splice writes.
constexpr std::uint64_t kMax32 = 0xFFFFFFFF;

// Reads exactly len bytes at an absolute offset. End of file before len bytes (pread returning 0)
// fails, just as an error does.
bool readAt(int fd, std::uint8_t* buf, std::size_t len, std::uint64_t at) {
  while (len > 0) {
    ssize_t n = ::pread(fd, buf, len, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf += n;
    len -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Writes at the descriptor's current position; after a short write it continues with the rest.
Status writeAll(int fd, const std::uint8_t* buf, std::size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, buf, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::strerror(errno));
    buf += n;
    len -= static_cast<std::size_t>(n);
  }
  return Ok();
}

// Copies `len` bytes from `from` at `at` to the end of `out`: in the kernel where it
// can (no data passes through this process, and a file system may share the blocks),
// with large reads and writes where it cannot.
Status copyRange(int from, std::uint64_t at, std::uint64_t len, int out) {
  // `in` is advanced by copy_file_range itself and by the fallback loop by hand, so both paths
  // share one read offset.
  auto in = static_cast<loff_t>(at);
  bool kernel = true;
  std::vector<std::uint8_t> buf;
  while (len > 0) {
    if (kernel) {
      // A null output offset makes the kernel write at `out`'s own file position, so the copy
      // appends just as writeAll does.
      ssize_t n = ::copy_file_range(from, &in, out, nullptr, len, 0);
      if (n > 0) {
        len -= static_cast<std::uint64_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // A return of 0 means the source ended before len bytes were copied, so the file is shorter
      // than its layout said.
      if (n == 0) return Fail("archive changed while it was rewritten");
      // These errors mean the kernel copy is not available for this pair of files. The rest, from
      // the current offset, goes through the buffer.
      if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
        return Fail(std::strerror(errno));
      }
      kernel = false;
    }
    // The 1 MiB buffer is allocated only once the fallback is needed.
    if (buf.empty()) buf.resize(1 << 20);
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(len, buf.size()));
    if (!readAt(from, buf.data(), chunk, static_cast<std::uint64_t>(in))) return Fail("short read of the archive");
    if (auto st = writeAll(out, buf.data(), chunk); !st) return st;
    in += static_cast<loff_t>(chunk);
    len -= chunk;
  }
  return Ok();
}

// Whether an extra field (a run of id, length, data records) holds a record with this id;
// true also when the field is malformed, so that it is never trusted.
bool hasExtra(ByteSpan extra, std::uint16_t id) {
  // Example: a 6-byte field whose first record claims 4 data bytes moves pos to 8. The loop stops
  // and 8 ≠ 6, so the field counts as malformed and the result is true.
  std::size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    if (LE16(extra, pos) == id) return true;
    pos += 4 + LE16(extra, pos + 2);
  }
  return pos != extra.size();
}

}  // namespace

std::optional<Layout> ReadLayout(int fd, std::uint64_t size) {
  if (size < kEndSize) return std::nullopt;
  // The end record: the last signature within the largest comment's reach whose
  // comment runs exactly to the end of the file.
  const std::uint64_t tailSize = std::min<std::uint64_t>(size, kEndSize + 0xFFFF);
  Bytes tail(static_cast<std::size_t>(tailSize));
  if (!readAt(fd, tail.data(), tail.size(), size - tailSize)) return std::nullopt;
  std::optional<std::size_t> endAt;
  // Scans backwards from the last offset an end record fits at, so the match found is the last one
  // whose comment length reaches the file end exactly. With a 10-byte comment, the record sits 32
  // bytes from the end, since 22 + 10 = 32.
  for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (LE32(tail, i) == kEndSig && i + kEndSize + LE16(tail, i + 20) == tail.size()) {
      endAt = i;
      break;
    }
  }
  if (!endAt) return std::nullopt;
  const std::size_t e = *endAt;
  const std::uint16_t count = LE16(tail, e + 10);
  const std::uint64_t cdSize = LE32(tail, e + 12);
  const std::uint64_t cdOffset = LE32(tail, e + 16);
  // Refuses archives that span disks (nonzero disk fields, or entry counts that differ) and the
  // 0xFFFF and 0xFFFFFFFF values that defer to ZIP64 fields.
  if (LE16(tail, e + 4) != 0 || LE16(tail, e + 6) != 0 || LE16(tail, e + 8) != count || count == 0xFFFF ||
      cdSize == kMax32 || cdOffset == kMax32) {
    return std::nullopt;
  }
  const std::uint64_t endOffset = size - tailSize + e;
  // The central directory must end exactly where the end record begins, with no bytes between
  // them.
  if (cdOffset + cdSize != endOffset) return std::nullopt;
  // A ZIP64 locator just before the end record means the classic fields may not tell the whole
  // truth, so the archive is refused.
  if (e >= 20 && LE32(tail, e - 20) == kZip64LocatorSig) return std::nullopt;

  Layout layout;
  layout.comment.assign(tail.begin() + static_cast<std::ptrdiff_t>(e + kEndSize), tail.end());
  Bytes cd(static_cast<std::size_t>(cdSize));
  if (!readAt(fd, cd.data(), cd.size(), cdOffset)) return std::nullopt;
  std::size_t pos = 0;
  for (std::uint16_t k = 0; k < count; ++k) {
    if (pos + kCentralSize > cd.size() || LE32(cd, pos) != kCentralSig) return std::nullopt;
    // Record length is the fixed part plus the name, extra and comment lengths.
    const std::size_t recordSize = kCentralSize + LE16(cd, pos + 28) + LE16(cd, pos + 30) + LE16(cd, pos + 32);
    if (pos + recordSize > cd.size()) return std::nullopt;
    const std::uint64_t compressed = LE32(cd, pos + 20);
    const std::uint64_t uncompressed = LE32(cd, pos + 24);
    // Refuses sizes that defer to ZIP64 fields and entries whose disk number is not 0.
    if (compressed == kMax32 || uncompressed == kMax32 || LE16(cd, pos + 34) != 0) return std::nullopt;
    Layout::Entry entry;
    entry.start = LE32(cd, pos + kOffsetField);
    entry.central.assign(cd.begin() + static_cast<std::ptrdiff_t>(pos),
                         cd.begin() + static_cast<std::ptrdiff_t>(pos + recordSize));
    layout.entries.push_back(std::move(entry));
    pos += recordSize;
  }
  if (pos != cd.size()) return std::nullopt;

  // Entries tile the space before the central directory, each holding at least its
  // local header, name, extra field and stored data.
  for (std::size_t k = 0; k < layout.entries.size(); ++k) {
    Layout::Entry& entry = layout.entries[k];
    // Each entry ends where the next one starts, or where the central directory starts. A data
    // descriptor or slack after an entry's data therefore belongs to that entry.
    entry.end = k + 1 < layout.entries.size() ? layout.entries[k + 1].start : cdOffset;
    // The first entry must start at offset 0. An end before the start means the central records
    // are not in file order, which is refused.
    if (entry.start != (k == 0 ? 0 : layout.entries[k - 1].end) || entry.end < entry.start) return std::nullopt;
    std::uint8_t local[kLocalSize];
    if (!readAt(fd, local, kLocalSize, entry.start)) return std::nullopt;
    const ByteSpan lh(local, kLocalSize);
    if (LE32(lh, 0) != kLocalSig) return std::nullopt;
    // The minimum room is the local header, its own name and extra lengths, and the compressed
    // size from the central record. A descriptor fits in whatever is left.
    const std::uint64_t need = kLocalSize + LE16(lh, 26) + LE16(lh, 28) + LE32(entry.central, 20);
    if (entry.end - entry.start < need) return std::nullopt;
  }
  // With no entries, the central directory must start at 0, so no stray bytes come before it.
  if (layout.entries.empty() && cdOffset != 0) return std::nullopt;
  return layout;
}

// Builds the parts that put the only entry of `added` in place of old entry `index`. These are the
// old local header with the new CRC and sizes, the new data as a range of addedFd, an optional
// descriptor, and the patched central record. Returns nullopt when the entry cannot be patched
// this way.
std::optional<Replacement> ReplaceData(int oldFd, const Layout& old, std::size_t index, int addedFd,
                                       const Layout& added) {
  if (index >= old.entries.size() || added.entries.size() != 1) return std::nullopt;
  const Layout::Entry& entry = old.entries[index];
  const Layout::Entry& fresh = added.entries.front();
  const Bytes& central = entry.central;
  const std::uint16_t flags = LE16(central, 8);
  if ((flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0) return std::nullopt;
  // The compression method must match, because the kept headers are what a reader uses to decode
  // the new data.
  if (LE16(central, 10) != LE16(fresh.central, 10)) return std::nullopt;
  const ByteSpan centralExtra(central.data() + kCentralSize + LE16(central, 28), LE16(central, 30));
  // ZIP64 extra fields hold sizes that would need updating too, so entries carrying them are
  // refused, whether in the central record or in the local header.
  if (hasExtra(centralExtra, kZip64ExtraId)) return std::nullopt;

  Replacement r;
  r.index = index;
  r.local.resize(kLocalSize);
  if (!readAt(oldFd, r.local.data(), kLocalSize, entry.start)) return std::nullopt;
  const std::size_t nameLen = LE16(r.local, 26);
  const std::size_t extraLen = LE16(r.local, 28);
  r.local.resize(kLocalSize + nameLen + extraLen);
  if (!readAt(oldFd, r.local.data() + kLocalSize, nameLen + extraLen, entry.start + kLocalSize)) return std::nullopt;
  if (hasExtra(ByteSpan(r.local).subspan(kLocalSize + nameLen), kZip64ExtraId)) return std::nullopt;

  std::uint8_t freshLocal[kLocalSize];
  if (!readAt(addedFd, freshLocal, kLocalSize, fresh.start)) return std::nullopt;
  const ByteSpan fl(freshLocal, kLocalSize);
  if (LE32(fl, 0) != kLocalSig) return std::nullopt;
  const std::uint32_t crc = LE32(fresh.central, 16);
  const std::uint32_t packed = LE32(fresh.central, 20);
  const std::uint32_t size = LE32(fresh.central, 24);
  r.fd = addedFd;
  // The new data starts after the fresh local header's own name and extra, whose lengths may
  // differ from the old ones.
  r.at = fresh.start + kLocalSize + LE16(fl, 26) + LE16(fl, 28);
  r.len = packed;

  // An entry followed by a data descriptor may leave the local fields at zero, as
  // writers that stream do; they stay so, and the descriptor carries the values.
  const bool descriptor = (flags & kFlagDescriptor) != 0;
  const bool localZero = LE32(r.local, 14) == 0 && LE32(r.local, 18) == 0 && LE32(r.local, 22) == 0;
  if (!descriptor || !localZero) {
    PutLE32(r.local.data() + 14, crc);
    PutLE32(r.local.data() + 18, packed);
    PutLE32(r.local.data() + 22, size);
  }
  // The descriptor is always 16 bytes with a signature and 32-bit sizes. Any old descriptor is not
  // copied, because Splice writes only these parts for the entry.
  if (descriptor) {
    r.descriptor.resize(16);
    PutLE32(r.descriptor.data(), kDescriptorSig);
    PutLE32(r.descriptor.data() + 4, crc);
    PutLE32(r.descriptor.data() + 8, packed);
    PutLE32(r.descriptor.data() + 12, size);
  }
  // The copy keeps every central field except CRC and sizes. Splice then sets its local header
  // offset.
  r.central = central;
  PutLE32(r.central.data() + 16, crc);
  PutLE32(r.central.data() + 20, packed);
  PutLE32(r.central.data() + 24, size);
  return r;
}

// Writes the new archive in one pass. Old entries come first in file order, dropped where keep is
// false and rebuilt where replaced. Then come all entries of `added`, then the central directory
// and the end record with the old comment. keep needs one flag per old entry.
Status Splice(int oldFd, const Layout& old, const std::vector<bool>& keep, int addedFd, const Layout& added,
              int out, const std::vector<Replacement>& replaced) {
  Bytes cd;
  std::uint64_t at = 0;
  std::size_t count = 0;
  // Records a central record with the entry's new local offset and advances the output offset by
  // the entry's length. Entries of 100 and 50 bytes get offsets 0 and 100, leaving at = 150. The
  // offset is checked first because the field holds only 32 bits.
  auto place = [&](const Bytes& central, std::uint64_t size) -> Status {
    if (at > kMax32) return Fail("archive too large");
    Bytes record = central;
    PutLE32(record.data() + kOffsetField, static_cast<std::uint32_t>(at));
    cd.insert(cd.end(), record.begin(), record.end());
    ++count;
    at += size;
    return Ok();
  };
  auto replacementOf = [&](std::size_t k) -> const Replacement* {
    for (const auto& r : replaced) {
      if (r.index == k) return &r;
    }
    return nullptr;
  };
  // Runs of kept entries are copied in one piece each; a replaced entry is written
  // from its new parts in its own place.
  for (std::size_t k = 0; k < old.entries.size();) {
    // A replacement is checked before keep, so a replaced entry is written even when its keep flag
    // is false.
    if (const Replacement* r = replacementOf(k)) {
      if (auto st = place(r->central, r->local.size() + r->len + r->descriptor.size()); !st) return st;
      if (auto st = writeAll(out, r->local.data(), r->local.size()); !st) return st;
      if (auto st = copyRange(r->fd, r->at, r->len, out); !st) return st;
      if (auto st = writeAll(out, r->descriptor.data(), r->descriptor.size()); !st) return st;
      ++k;
      continue;
    }
    if (!keep[k]) {
      ++k;
      continue;
    }
    // With keep {true, true, false, true} and nothing replaced, entries 0 and 1 go in one
    // copyRange, entry 2 is skipped and entry 3 is copied alone.
    const std::uint64_t runStart = old.entries[k].start;
    std::uint64_t runEnd = runStart;
    for (; k < old.entries.size() && keep[k] && replacementOf(k) == nullptr; ++k) {
      const Layout::Entry& entry = old.entries[k];
      if (auto st = place(entry.central, entry.end - entry.start); !st) return st;
      runEnd = entry.end;
    }
    // Lengths come from the tiled ends, so each entry's descriptor and any slack are copied with
    // it.
    if (auto st = copyRange(oldFd, runStart, runEnd - runStart, out); !st) return st;
  }
  // The layout of `added` tiles its entries without gaps, so one copy from the first start to the
  // last end covers all of them.
  if (!added.entries.empty()) {
    const std::uint64_t from = added.entries.front().start;
    for (const auto& entry : added.entries) {
      if (auto st = place(entry.central, entry.end - entry.start); !st) return st;
    }
    if (auto st = copyRange(addedFd, from, added.entries.back().end - from, out); !st) return st;
  }
  // A count of 0xFFFF would read as a ZIP64 marker. Every offset and size, the directory included,
  // must fit in 32 bits.
  if (count >= 0xFFFF || at > kMax32 || cd.size() > kMax32 || at + cd.size() > kMax32) {
    return Fail("archive too large");
  }
  // The disk fields stay 0, matching the single-disk archives ReadLayout accepts.
  Bytes end(kEndSize, 0);
  PutLE32(end.data(), kEndSig);
  PutLE16(end.data() + 8, static_cast<std::uint16_t>(count));
  PutLE16(end.data() + 10, static_cast<std::uint16_t>(count));
  PutLE32(end.data() + 12, static_cast<std::uint32_t>(cd.size()));
  PutLE32(end.data() + 16, static_cast<std::uint32_t>(at));
  PutLE16(end.data() + 20, static_cast<std::uint16_t>(old.comment.size()));
  end.insert(end.end(), old.comment.begin(), old.comment.end());
  cd.insert(cd.end(), end.begin(), end.end());
  // The directory offset `at` counts only the data bytes written by this call, so `out` must start
  // empty at offset 0 for the offsets to be right.
  return writeAll(out, cd.data(), cd.size());
}

}  // namespace tolvane::zipsplice
