// CP/M files on a DSK image: the directory, extents joined into files, and
// the +3DOS header that +3DOS puts in front of its files.
#include <algorithm>
#include <map>
#include <tuple>

#include "formats/dsk.hpp"

namespace tolvane {

namespace {

std::string entryText(ByteSpan field) {
  std::string s;
  for (std::uint8_t b : field) s.push_back(static_cast<char>(b & 0x7F));
  return s;
}

std::string trimPadding(const std::string& s) {
  const auto end = s.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Block numbers named by one extent: sixteen bytes, or eight little-endian
// words on disks with more than 256 blocks.
std::vector<long long> extentBlocks(const extentData& e, bool wide) {
  std::vector<long long> out;
  if (wide) {
    for (std::size_t i = 0; i < e.blocks.size(); i += 2) {
      const long long b = LE16(e.blocks, i);
      if (b != 0) out.push_back(b);
    }
  } else {
    for (std::uint8_t b : e.blocks) {
      if (b != 0 && b != 0xE5) out.push_back(b);
    }
  }
  return out;
}

// Total file data one image may describe. A sound disk holds less than the
// image's own sector data; the slack covers junk directories without letting
// cross-linked entries multiply one image into gigabytes.
std::int64_t dataBudget(const DSKDisk& disk) {
  std::int64_t stored = 0;
  for (const auto& t : disk.Tracks) {
    for (const auto& s : t.Sectors) stored += static_cast<std::int64_t>(s.Data.size());
  }
  return 16 * stored + (std::int64_t{16} << 20);
}

}  // namespace

std::vector<DSKDirEntry> parseDSKDirectory(ByteSpan dir) {
  std::vector<DSKDirEntry> out;
  for (std::size_t off = 0; off + 32 <= dir.size(); off += 32) {
    const ByteSpan e = dir.subspan(off, 32);
    // 0xE5 marks a free entry; users above 15 are labels, time stamps and
    // passwords of CP/M 3, not files.
    if (e[0] == 0xE5 || e[0] > 15) continue;
    DSKDirEntry d;
    d.UserNumber = e[0];
    d.FileName = entryText(e.subspan(1, 8));
    d.FileExt = entryText(e.subspan(9, 3));
    d.ExtentLow = e[12];
    d.S1 = e[13];
    d.S2 = e[14];
    d.RecordCount = e[15];
    std::copy_n(e.begin() + 16, 16, d.BlockList.begin());
    out.push_back(std::move(d));
  }
  return out;
}

std::optional<Plus3DOSHeader> parsePlus3DOSHeader(ByteSpan data) {
  if (data.size() < 128) return std::nullopt;
  static constexpr std::string_view kMagic = "PLUS3DOS";
  if (!std::equal(kMagic.begin(), kMagic.end(), data.begin()) || data[8] != 0x1A) return std::nullopt;
  unsigned sum = 0;
  for (std::size_t i = 0; i < 127; ++i) sum += data[i];
  if ((sum & 0xFF) != data[127]) return std::nullopt;
  return Plus3DOSHeader{data[15], LE16(data, 16), LE16(data, 18), LE16(data, 20)};
}

std::string dskPlus3TypeName(std::uint8_t fileType) {
  switch (fileType) {
    case 0:
      return "BASIC";
    case 1:
      return "Num Array";
    case 2:
      return "Chr Array";
    case 3:
      return "CODE";
    default:
      return fmt::format("Type {}", fileType);
  }
}

Result<std::vector<DSKFileEntry>> reassembleDSKFiles(const DSKDisk& disk,
                                                     const std::vector<DSKDirEntry>& entries) {
  std::vector<fileGroup> groups;
  std::map<std::tuple<std::uint8_t, std::string, std::string>, std::size_t> byKey;
  for (const auto& e : entries) {
    dskFileKey key{e.UserNumber, trimPadding(e.FileName), trimPadding(e.FileExt)};
    auto [it, added] = byKey.try_emplace({key.user, key.name, key.ext}, groups.size());
    if (added) groups.push_back(fileGroup{std::move(key), {}});
    groups[it->second].extents.push_back(
        extentData{e.S2 * 32 + e.ExtentLow, e.RecordCount, e.S1, e.BlockList});
  }

  const bool wide = dskUses16BitBlocks(disk);
  const std::int64_t blockBytes = static_cast<std::int64_t>(readDSKBlock(disk, 0).size());
  std::int64_t budget = dataBudget(disk);
  std::vector<DSKFileEntry> files;
  files.reserve(groups.size());
  for (auto& g : groups) {
    std::stable_sort(g.extents.begin(), g.extents.end(), [](const extentData& a, const extentData& b) {
      return a.extentNumber < b.extentNumber;
    });
    std::vector<long long> blocks;
    for (const auto& e : g.extents) {
      const auto b = extentBlocks(e, wide);
      blocks.insert(blocks.end(), b.begin(), b.end());
    }
    const std::int64_t gathered = static_cast<std::int64_t>(blocks.size()) * blockBytes;

    // The last extent counts the file's records; CP/M 3 keeps the bytes used
    // in the last record in S1 (0 meaning a full record).
    const extentData& last = g.extents.back();
    std::int64_t size = (static_cast<std::int64_t>(last.extentNumber) * 128 + last.recordCount) * 128;
    if (size > 0 && last.s1 >= 1 && last.s1 <= 127) size -= 128 - last.s1;
    size = std::min(size, gathered);
    if (size <= 0) size = gathered;

    budget -= size;
    if (budget < 0) {
      return Fail("directory entries describe more file data than the DSK image can hold");
    }
    DSKFileEntry f{g.key.user, g.key.name, g.key.ext, size, {}, std::nullopt, 0};
    f.Data.reserve(static_cast<std::size_t>(size));
    std::size_t present = SIZE_MAX;  // where the first byte a cut image lacks lies in the file
    for (long long b : blocks) {
      if (static_cast<std::int64_t>(f.Data.size()) >= size) break;
      std::size_t missingAt = SIZE_MAX;
      const Bytes block = readDSKBlock(disk, b, &missingAt);
      const auto take = std::min<std::int64_t>(static_cast<std::int64_t>(block.size()),
                                               size - static_cast<std::int64_t>(f.Data.size()));
      if (present == SIZE_MAX && missingAt < static_cast<std::size_t>(take)) present = f.Data.size() + missingAt;
      f.Data.insert(f.Data.end(), block.begin(), block.begin() + take);
    }
    if (present < f.Data.size()) f.Missing = f.Data.size() - present;
    if (f.Size >= 128) f.Plus3 = parsePlus3DOSHeader(f.Data);
    files.push_back(std::move(f));
  }
  return files;
}

Result<std::vector<DSKFileEntry>> extractDSKFiles(const DSKDisk& disk) {
  const Bytes dir = readDSKDirectorySectors(disk);
  return reassembleDSKFiles(disk, parseDSKDirectory(dir));
}

}  // namespace tolvane
