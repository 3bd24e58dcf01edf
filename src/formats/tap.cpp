// TAP tape images: a plain run of length-prefixed ROM blocks.
#include "formats/tap.hpp"

#include <algorithm>

namespace tolvane {

namespace {

constexpr std::uint8_t kHeaderFlag = 0x00;
constexpr std::uint8_t kDataFlag = 0xFF;
constexpr std::size_t kHeaderBlockLength = 19;  // flag + 17 header bytes + checksum

// One block of a validated TAP: its flag and the bytes between flag and checksum. The
// last block of a tape cut short holds what is present and counts what is missing.
struct RawBlock {
  std::uint8_t flag;
  ByteSpan data;
  std::size_t missing = 0;
};

// The blocks of a TAP that ValidateTAP has accepted. A block cut short before its flag
// byte has nothing to show and is left out.
std::vector<RawBlock> splitBlocks(ByteSpan data) {
  std::vector<RawBlock> blocks;
  std::size_t off = 0;
  while (off + 2 < data.size()) {
    const std::size_t n = LE16(data, off);
    const std::size_t size = n - 2;
    const std::size_t present = std::min(size, data.size() - off - 3);
    blocks.push_back({data[off + 2], data.subspan(off + 3, present), size - present});
    off += 2 + n;
  }
  return blocks;
}

TAPEntry headerlessEntry(const RawBlock& b) {
  TAPEntry e;
  constexpr char kRawName[] = "Raw Data  ";
  std::copy_n(kRawName, 10, e.FileName.begin());
  e.FileType = kTapeHeaderless;
  e.Data = Bytes(b.data.begin(), b.data.end());
  e.Missing = b.missing;
  e.Flag = b.flag;
  return e;
}

bool IsStandardTapeType(std::uint8_t type) { return type <= kTapeBytes; }

}  // namespace

TAPEntry TapeHeaderEntry(ByteSpan header) {
  TAPEntry e;
  e.HasHeader = true;
  e.FileType = header[0];
  std::copy_n(header.begin() + 1, 10, e.FileName.begin());
  e.Length = LE16(header, 11);
  const std::uint16_t param1 = LE16(header, 13);
  const std::uint16_t param2 = LE16(header, 15);
  if (e.FileType == kTapeProgram) {
    e.AutostartLine = param1;
    e.Start = param2;
  } else {
    e.Start = param1;
    e.AutostartLine = kNoAutostart;
    if (!IsStandardTapeType(e.FileType)) e.Param2 = param2;
  }
  return e;
}

Status ValidateTAP(ByteSpan data) {
  std::size_t off = 0;
  // A block that runs past the end of the data is the last of a tape cut short.
  while (off + 2 <= data.size()) {
    const std::size_t n = LE16(data, off);
    if (n < 2) return Fail("TAP block too short (must include flag and checksum)");
    off += 2 + n;
  }
  return Ok();
}

bool TAPIsCut(ByteSpan data) {
  std::size_t off = 0;
  while (off + 2 <= data.size()) off += 2 + std::size_t{LE16(data, off)};
  return off != data.size();
}

Result<std::vector<TAPEntry>> ParseTAP(ByteSpan data) {
  if (auto ok = ValidateTAP(data); !ok) return std::unexpected(ok.error());
  const auto blocks = splitBlocks(data);
  std::vector<TAPEntry> entries;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const RawBlock& b = blocks[i];
    if (b.flag != kHeaderFlag || b.data.size() + 2 != kHeaderBlockLength) {
      entries.push_back(headerlessEntry(b));
      continue;
    }
    TAPEntry e = TapeHeaderEntry(b.data);
    if (i + 1 < blocks.size() && blocks[i + 1].flag == kDataFlag) {
      e.Data = Bytes(blocks[i + 1].data.begin(), blocks[i + 1].data.end());
      e.Missing = blocks[i + 1].missing;
      ++i;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::uint8_t TapeChecksum(std::uint8_t flag, ByteSpan data) {
  std::uint8_t sum = flag;
  for (std::uint8_t b : data) sum ^= b;
  return sum;
}

void AppendTAPBlock(Bytes& out, std::uint8_t flag, ByteSpan data, std::optional<std::uint8_t> checksum) {
  AppendLE16(out, static_cast<std::uint16_t>(data.size() + 2));
  out.push_back(flag);
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(checksum.value_or(TapeChecksum(flag, data)));
}

std::array<std::uint8_t, 17> TapeHeaderBytes(const TAPEntry& entry) {
  std::array<std::uint8_t, 17> h{};
  h[0] = entry.FileType;
  std::copy(entry.FileName.begin(), entry.FileName.end(), h.begin() + 1);
  PutLE16(&h[11], entry.Length);
  if (entry.FileType == kTapeProgram) {
    PutLE16(&h[13], entry.AutostartLine);
    PutLE16(&h[15], entry.Start);
  } else {
    PutLE16(&h[13], entry.Start);
    PutLE16(&h[15], IsStandardTapeType(entry.FileType) ? kNoAutostart : entry.Param2);
  }
  return h;
}

Result<Bytes> BuildTAP(std::span<const TAPEntry> entries) {
  std::size_t total = 0;
  for (const TAPEntry& e : entries) {
    const std::size_t dataSize = e.Data ? e.Data->size() : 0;
    if (dataSize > kMaxTapeBlockData) {
      return Errorf("TAP block too large: {} bytes of data (max {})", dataSize, kMaxTapeBlockData);
    }
    total += dataSize + 4 + (e.IsHeaderless() ? 0 : 2 + kHeaderBlockLength);
  }
  Bytes out;
  out.reserve(total);
  for (const TAPEntry& e : entries) {
    if (e.IsHeaderless()) {
      AppendTAPBlock(out, e.Flag, e.Data ? ByteSpan(*e.Data) : ByteSpan(), e.Checksum);
      continue;
    }
    const auto header = TapeHeaderBytes(e);
    AppendTAPBlock(out, kHeaderFlag, header);
    if (e.Data) AppendTAPBlock(out, kDataFlag, *e.Data, e.Checksum);
  }
  return out;
}

}  // namespace tolvane
