// TZX tape images: walks the blocks and takes tape files out of standard, turbo and pure data blocks.
#include "formats/tzx.hpp"

#include <algorithm>

#include "formats/tzx_parsers.hpp"

namespace tolvane {

namespace {

constexpr char kSignature[] = "ZXTape!\x1A";

// Where a data block keeps its TAP-form tape data (flag, data, checksum).
struct TapeSpan {
  std::size_t start;
  std::size_t length;
};

// The tape data of a 0x10, 0x11 or 0x14 block whose ID is at `idOff`, when its length fields lie in the file.
std::optional<TapeSpan> tapeDataOf(ByteSpan file, std::uint8_t id, std::size_t idOff) {
  const std::size_t body = idOff + 1;
  if (id == 0x10) {
    if (body + 4 > file.size()) return std::nullopt;
    return TapeSpan{body + 4, LE16(file, body + 2)};
  }
  if (id == 0x11) {
    if (body + 18 > file.size()) return std::nullopt;
    return TapeSpan{body + 18, LE24(file, body + 15)};
  }
  if (id == 0x14) {
    if (body + 10 > file.size()) return std::nullopt;
    return TapeSpan{body + 10, LE24(file, body + 7)};
  }
  return std::nullopt;
}

bool inside(ByteSpan file, TapeSpan s) { return s.start <= file.size() && s.length <= file.size() - s.start; }

// The checksum byte of tape data (flag, data, checksum) when it is not the right one.
std::optional<std::uint8_t> wrongChecksum(ByteSpan t) {
  const std::uint8_t stored = t.back();
  if (stored == TapeChecksum(t[0], t.subspan(1, t.size() - 2))) return std::nullopt;
  return stored;
}

// The tape file of a data block at `idOff` that ends at `next`, the offset of the following
// block; its tape data holds at least flag and checksum, or the file is cut short inside
// it. A header that takes its data from the whole following block puts that block in
// `dataBlock`. In a file cut short, the data that is present and the count of what is
// missing.
TAPEntry tapeFileOf(ByteSpan file, std::uint8_t id, std::size_t idOff, std::size_t next, Bytes& dataBlock) {
  const TapeSpan span = *tapeDataOf(file, id, idOff);  // the block's fixed fields are in the file
  const bool cut = !inside(file, span);
  const ByteSpan t = file.subspan(span.start, cut ? file.size() - span.start : span.length);
  if (!cut && t.size() >= 19 && t[0] == 0x00) {
    TAPEntry e = TapeHeaderEntry(t.subspan(1, 17));
    if (next < file.size() && file[next] == id) {
      const auto following = tapeDataOf(file, id, next);
      if (following && following->length > 2 && following->start < file.size() && file[following->start] == 0xFF) {
        if (inside(file, *following)) {
          const ByteSpan f = file.subspan(following->start, following->length);
          const ByteSpan d = f.subspan(1, f.size() - 2);
          e.Data = Bytes(d.begin(), d.end());
          e.Checksum = wrongChecksum(f);
          const auto blockEnd = static_cast<std::ptrdiff_t>(following->start + following->length);
          dataBlock.assign(file.begin() + static_cast<std::ptrdiff_t>(next), file.begin() + blockEnd);
        } else {
          const std::size_t size = following->length - 2;
          const std::size_t present = std::min(size, file.size() - following->start - 1);
          const ByteSpan d = file.subspan(following->start + 1, present);
          e.Data = Bytes(d.begin(), d.end());
          e.Missing = size - present;
        }
      }
    }
    return e;
  }
  TAPEntry e;
  const std::string name = fmt::format("{:<10}", fmt::format("BLOCK{}", id));
  std::copy_n(name.begin(), 10, e.FileName.begin());
  e.FileType = kTapeHeaderless;
  ByteSpan d = t.size() >= 2 ? t.subspan(1, t.size() - 2) : t;
  if (cut) {
    // No checksum byte at the end: everything after the flag is data.
    d = t.empty() ? t : t.subspan(1);
    const std::size_t size = span.length > 2 ? span.length - 2 : 0;
    e.Missing = size > d.size() ? size - d.size() : 0;
  }
  e.Data = Bytes(d.begin(), d.end());
  if (!t.empty()) e.Flag = t[0];
  if (!cut && t.size() >= 2) e.Checksum = wrongChecksum(t);
  // A turbo block may carry more than a 16-bit length field can say.
  e.Length = static_cast<std::uint16_t>(std::min<std::size_t>(d.size(), 0xFFFF));
  return e;
}

// The block at `off` (just after its ID byte) of a file cut short inside it: the bytes
// that are present, and the count of those its length fields call for beyond the end.
// Nothing when the block is not cut that way: it fits, or the file ends inside the
// fields that give its length.
std::optional<TZXBlock> cutBlock(ByteSpan data, std::uint8_t id, std::size_t off, int index, std::uint8_t major) {
  const auto& parsers = tzxParsers();
  const auto it = parsers.find(id);
  auto info = it != parsers.end() ? it->second(data, off, major) : parseUnknownBlock(id, data, off, major);
  if (!info || info->Length < 0 || off > data.size()) return std::nullopt;
  const std::size_t present = data.size() - off;
  if (static_cast<std::uint64_t>(info->Length) <= present) return std::nullopt;
  TZXBlock b;
  b.Index = index;
  b.BlockID = id;
  b.BlockType = std::move(info->Name);
  b.Size = static_cast<std::int64_t>(present) + 1;
  b.Missing = static_cast<std::uint64_t>(info->Length) - present;
  b.DurationMs = info->DurationMs;
  b.Details = std::move(info->Details);
  b.BlockOffset = static_cast<std::int64_t>(off - 1);
  b.FullBlockData.assign(data.begin() + static_cast<std::ptrdiff_t>(off - 1), data.end());
  b.RawData = b.FullBlockData;
  if (id == 0x10 || id == 0x11 || id == 0x14) b.TapeFile = tapeFileOf(data, id, off - 1, data.size(), b.DataBlock);
  return b;
}

}  // namespace

Status ValidateTZX(ByteSpan data) {
  if (data.size() < kTZXHeaderSize) return Fail("file too small");
  if (!std::equal(data.begin(), data.begin() + 8, kSignature)) return Fail("invalid TZX signature");
  return Ok();
}

Result<std::pair<TZXBlock, std::size_t>> parseTZXBlock(ByteSpan data, std::uint8_t id, std::size_t off,
                                                       int index, std::uint8_t major) {
  const auto& parsers = tzxParsers();
  const auto it = parsers.find(id);
  auto info = it != parsers.end() ? it->second(data, off, major) : parseUnknownBlock(id, data, off, major);
  if (!info) return std::unexpected(info.error());
  const std::int64_t length = info->Length;
  if (length < 0 || off > data.size() || static_cast<std::uint64_t>(length) > data.size() - off) {
    return Errorf("block {:02X} size {} exceeds file length", id, length);
  }
  const std::size_t next = off + static_cast<std::size_t>(length);
  TZXBlock b;
  b.Index = index;
  b.BlockID = id;
  b.BlockType = std::move(info->Name);
  b.Size = length + 1;
  b.DurationMs = info->DurationMs;
  b.Details = std::move(info->Details);
  b.BlockOffset = static_cast<std::int64_t>(off - 1);
  b.FullBlockData.assign(data.begin() + static_cast<std::ptrdiff_t>(off - 1),
                         data.begin() + static_cast<std::ptrdiff_t>(next));
  b.RawData = b.FullBlockData;
  b.EditableFrom = std::min<std::int64_t>(1 + info->Framing, b.Size);
  // The block has passed its bounds check, so its tape data lies in the file.
  const auto span = tapeDataOf(data, id, off - 1);
  if (span && span->length >= 2) {
    b.TapeFile = tapeFileOf(data, id, off - 1, next, b.DataBlock);
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(span->start);
    b.RawData.assign(from, from + static_cast<std::ptrdiff_t>(span->length - 1));
  }
  return std::pair{std::move(b), next};
}

Result<Bytes> TZXBlockWithEdit(const TZXBlock& block, ByteSpan edited) {
  if (block.Missing > 0) return Fail("the block is cut short; it cannot be edited");
  if (edited.size() != block.RawData.size()) {
    return Errorf("data size mismatch: expected {}, got {}", block.RawData.size(), edited.size());
  }
  Bytes out = block.FullBlockData;
  if (block.TapeFile) {
    // The tape data ends the block: flag and data, then the checksum.
    const std::size_t start = out.size() - edited.size() - 1;
    const ByteSpan old(block.FullBlockData.data() + start, edited.size() + 1);
    const bool wasRight = !wrongChecksum(old);
    std::copy(edited.begin(), edited.end(), out.begin() + static_cast<std::ptrdiff_t>(start));
    if (wasRight) out.back() = TapeChecksum(edited[0], edited.subspan(1));
    return out;
  }
  const auto from = static_cast<std::size_t>(block.EditableFrom);
  if (!std::equal(edited.begin(), edited.begin() + static_cast<std::ptrdiff_t>(from), out.begin())) {
    if (from >= out.size()) return Fail("this block holds nothing that can be edited");
    return Fail("the block's ID and length fields cannot be edited");
  }
  return Bytes(edited.begin(), edited.end());
}

Result<std::vector<TZXBlock>> ParseTZX(ByteSpan data) {
  if (auto ok = ValidateTZX(data); !ok) return std::unexpected(ok.error());
  const std::uint8_t major = data[8];
  std::vector<TZXBlock> blocks;
  std::size_t off = kTZXHeaderSize;
  int index = 0;
  while (off < data.size()) {
    const std::uint8_t id = data[off];
    auto parsed = parseTZXBlock(data, id, off + 1, index, major);
    if (!parsed) {
      // A file cut short ends inside its last block: that lists with what it holds, and a
      // block cut inside the fields that give its length is left out.
      if (auto cut = cutBlock(data, id, off + 1, index, major)) {
        blocks.push_back(std::move(*cut));
        break;
      }
      if (parsed.error().message == ioErr().message) break;
      return Errorf("error reading block {:02X} at index {}: {}", id, index, parsed.error().message);
    }
    blocks.push_back(std::move(parsed->first));
    off = parsed->second;
    ++index;
  }
  return blocks;
}

Bytes TAPBlocksToTZX(ByteSpan tap, std::uint16_t pauseMs) {
  Bytes out;
  std::size_t off = 0;
  while (off + 2 <= tap.size()) {
    const std::size_t n = std::min<std::size_t>(LE16(tap, off), tap.size() - off - 2);
    out.push_back(0x10);
    AppendLE16(out, pauseMs);
    AppendLE16(out, static_cast<std::uint16_t>(n));
    out.insert(out.end(), tap.begin() + static_cast<std::ptrdiff_t>(off + 2),
               tap.begin() + static_cast<std::ptrdiff_t>(off + 2 + n));
    off += 2 + n;
  }
  return out;
}

Bytes TZXFileHeader(std::uint8_t major, std::uint8_t minor) {
  Bytes out(kSignature, kSignature + 8);
  out.push_back(major);
  out.push_back(minor);
  return out;
}

}  // namespace tolvane
