// Z80 snapshots: version detection, hardware names, page tables, the ED ED
// run-length scheme both ways, and writing a page back.
#include "formats/z80.hpp"

#include <algorithm>
#include <array>

namespace tolvane {

namespace {

constexpr std::size_t kMainHeaderSize = 30;

constexpr std::uint16_t kUncompressedBlock = 0xFFFF;
constexpr std::uint8_t kV1EndMarker[] = {0x00, 0xED, 0xED, 0x00};

// Appends ED ED run-length data to `out` until `limit` bytes exist or the
// input ends. With `v1Marker` the sequence 00 ED ED 00 ends the data.
// Returns the number of input bytes read, the end marker not included.
std::size_t decompressInto(ByteSpan in, Bytes& out, std::size_t limit, bool v1Marker) {
  std::size_t i = 0;
  while (i < in.size() && out.size() < limit) {
    const std::size_t left = in.size() - i;
    if (left >= 4) {
      if (v1Marker && in[i] == 0x00 && in[i + 1] == 0xED && in[i + 2] == 0xED && in[i + 3] == 0x00) break;
      if (in[i] == 0xED && in[i + 1] == 0xED) {
        const std::size_t n = std::min<std::size_t>(in[i + 2], limit - out.size());
        out.insert(out.end(), n, in[i + 3]);
        i += 4;
        continue;
      }
    }
    out.push_back(in[i]);
    ++i;
  }
  return i;
}

// A version 1 file: its RAM, recompressed when the file keeps it compressed,
// with the page at `index` replaced. Bytes after the memory stay.
Result<Bytes> replaceV1Page(ByteSpan file, std::size_t index, ByteSpan page) {
  if (index >= 3 || page.size() != kZ80PageSize) {
    return Errorf("Z80 v1 page {} cannot take {} bytes", index, page.size());
  }
  const bool compressed = (file[12] == 255 ? 1 : file[12]) & 0x20;
  const ByteSpan memory = file.subspan(kMainHeaderSize);
  Bytes ram;
  std::size_t used = kZ80V1RAMSize;
  if (compressed) {
    ram.reserve(kZ80V1RAMSize);
    used = decompressInto(memory, ram, kZ80V1RAMSize, true);
    if (memory.size() - used >= 4 && std::equal(std::begin(kV1EndMarker), std::end(kV1EndMarker),
                                                memory.begin() + static_cast<std::ptrdiff_t>(used))) {
      used += 4;
    }
  } else if (memory.size() >= kZ80V1RAMSize) {
    ram.assign(memory.begin(), memory.begin() + kZ80V1RAMSize);
  }
  if (ram.size() != kZ80V1RAMSize) return Fail("Z80 v1 memory is incomplete");
  std::copy(page.begin(), page.end(), ram.begin() + static_cast<std::ptrdiff_t>(index * kZ80PageSize));

  Bytes out(file.begin(), file.begin() + kMainHeaderSize);
  if (compressed) {
    const Bytes packed = compressZ80(ram);
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), std::begin(kV1EndMarker), std::end(kV1EndMarker));
  } else {
    out.insert(out.end(), ram.begin(), ram.end());
  }
  out.insert(out.end(), memory.begin() + static_cast<std::ptrdiff_t>(used), memory.end());
  return out;
}

}  // namespace

Bytes compressZ80(ByteSpan data) {
  Bytes out;
  out.reserve(data.size());
  std::size_t i = 0;
  while (i < data.size()) {
    const std::uint8_t b = data[i];
    std::size_t run = 1;
    while (run < 255 && i + run < data.size() && data[i + run] == b) ++run;
    if (run >= 5 || (b == 0xED && run >= 2)) {
      out.insert(out.end(), {0xED, 0xED, static_cast<std::uint8_t>(run), b});
      i += run;
      continue;
    }
    out.push_back(b);
    ++i;
    // ED then ED would start a run: what follows a lone ED goes out as it is.
    if (b == 0xED && i < data.size()) out.push_back(data[i++]);
  }
  return out;
}

Result<Bytes> ReplaceZ80Page(ByteSpan file, std::size_t index, ByteSpan page) {
  if (auto ok = ValidateZ80(file); !ok) return std::unexpected(ok.error());
  if (LE16(file, 6) != 0) return replaceV1Page(file, index, page);
  const bool version3 = LE16(file, 30) != 23;
  std::size_t off = 32 + LE16(file, 30);
  for (std::size_t block = 0; file.size() - off >= 3; ++block) {
    const std::uint16_t length = LE16(file, off);
    const std::size_t stored = length == kUncompressedBlock ? kZ80PageSize : length;
    if (file.size() - off - 3 < stored) break;
    if (block != index) {
      off += 3 + stored;
      continue;
    }
    Bytes out(file.begin(), file.end());
    if (length == kUncompressedBlock) {
      if (page.size() != kZ80PageSize) return Errorf("Z80 page needs {} bytes, got {}", kZ80PageSize, page.size());
      std::copy(page.begin(), page.end(), out.begin() + static_cast<std::ptrdiff_t>(off + 3));
      return out;
    }
    Bytes packed = compressZ80(page);
    std::uint16_t newLength = static_cast<std::uint16_t>(packed.size());
    if (packed.size() >= kZ80PageSize && version3 && page.size() == kZ80PageSize) {
      packed.assign(page.begin(), page.end());
      newLength = kUncompressedBlock;
    } else if (packed.size() >= kUncompressedBlock) {
      return Fail("Z80 page does not fit its block");
    }
    PutLE16(&out[off], newLength);
    const auto at = out.begin() + static_cast<std::ptrdiff_t>(off + 3);
    out.erase(at, at + static_cast<std::ptrdiff_t>(stored));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(off + 3), packed.begin(), packed.end());
    return out;
  }
  return Errorf("Z80 block {} not found", index);
}

Bytes decompressZ80V1(ByteSpan data) {
  Bytes out;
  out.reserve(kZ80V1RAMSize);
  decompressInto(data, out, kZ80V1RAMSize, true);
  return out;
}

Bytes decompressZ80Block(ByteSpan data) {
  Bytes out;
  out.reserve(kZ80PageSize);
  decompressInto(data, out, kZ80PageSize, false);
  return out;
}

std::string z80ExtendedHardwareModeName(std::uint8_t mode) {
  switch (mode) {
    case 7:
    case 8:
      return "+3";
    case 9:
      return "Pentagon (128K)";
    case 10:
      return "Scorpion (256K)";
    case 11:
      return "Didaktik-Kompakt";
    case 12:
      return "+2";
    case 13:
      return "+2A";
    case 14:
      return "TC2048";
    case 15:
      return "TC2068";
    case 128:
      return "TS2068";
    default:
      return fmt::format("Unknown ({})", mode);
  }
}

std::string z80HardwareModeName(int version, std::uint8_t mode, bool modified) {
  static constexpr std::array<const char*, 5> kV2 = {"48K", "48K + If.1", "SamRam", "128K", "128K + If.1"};
  static constexpr std::array<const char*, 7> kV3 = {"48K",  "48K + If.1",  "SamRam",       "48K + M.G.T.",
                                                     "128K", "128K + If.1", "128K + M.G.T."};
  std::string name;
  if (version == 2 && mode < kV2.size()) {
    name = kV2[mode];
  } else if (version == 3 && mode < kV3.size()) {
    name = kV3[mode];
  } else {
    name = z80ExtendedHardwareModeName(mode);
  }
  if (modified) {
    if (name == "48K" || name == "48K + If.1" || name == "48K + M.G.T.") return "16K";
    if (name == "128K" || name == "128K + If.1" || name == "128K + M.G.T.") return "+2";
    if (name == "+3") return "+2A";
  }
  return name;
}

bool isZ80Mode128K(std::uint8_t mode, int version) {
  switch (mode) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
      return true;
    default:
      break;
  }
  if (version == 2) return mode == 3 || mode == 4;
  if (version == 3) return mode == 4 || mode == 5 || mode == 6;
  return false;
}

std::optional<Bytes> Z80MemoryView(const Z80Snapshot& s) {
  // Pages of the 48K machine: 8 at 0x4000, 4 at 0x8000, 5 at 0xC000; on a
  // 128K machine page n holds bank n - 3.
  const std::array<std::uint8_t, 3> pages =
      s.Is128K ? std::array<std::uint8_t, 3>{8, 5, static_cast<std::uint8_t>(3 + (s.Port7FFD & 7))}
               : std::array<std::uint8_t, 3>{8, 4, 5};
  Bytes ram;
  ram.reserve(3 * kZ80PageSize);
  for (std::uint8_t page : pages) {
    const auto it = std::find_if(s.Blocks.begin(), s.Blocks.end(),
                                 [page](const Z80Block& b) { return b.PageNumber == page; });
    if (it == s.Blocks.end() || it->Data.size() != kZ80PageSize) return std::nullopt;
    ram.insert(ram.end(), it->Data.begin(), it->Data.end());
  }
  return ram;
}

std::pair<std::string, int> z80PageInfo(std::uint8_t page, bool is128K) {
  switch (page) {
    case 0:
      return {is128K ? "ROM (BASIC)" : "ROM 48K", 0};
    case 1:
      return {"ROM Plus D", 0};
    case 11:
      return {"ROM Multiface", 0};
    default:
      break;
  }
  if (is128K) {
    if (page == 2) return {"ROM (Reset)", 0};
    // Pages 3-10 hold RAM banks 0-7. Bank 5 is seen at 0x4000, bank 2 at
    // 0x8000, and every other bank only when paged in at 0xC000.
    if (page >= 3 && page <= 10) {
      const int bank = page - 3;
      const int start = bank == 5 ? 16384 : bank == 2 ? 32768 : 49152;
      return {fmt::format("RAM bank {}", bank), start};
    }
  } else {
    // A 48K machine's three pages are named after the 128K bank that sits at
    // the same address: bank 5 at 0x4000, bank 2 at 0x8000, bank 0 at 0xC000.
    if (page == 4) return {"RAM bank 2", 32768};
    if (page == 5) return {"RAM bank 0", 49152};
    if (page == 8) return {"RAM bank 5", 16384};
  }
  return {fmt::format("Page {}", page), 0};
}

Status ValidateZ80(ByteSpan data) {
  if (data.size() < kMainHeaderSize) return Fail("Z80 file too short: less than 30 bytes");
  if (LE16(data, 6) != 0) return Ok();
  if (data.size() < 32) return Fail("Z80 v2/v3 file too short: missing additional header length");
  const std::size_t extra = LE16(data, 30);
  if (extra != 23 && extra != 54 && extra != 55) {
    return Errorf("Z80 invalid additional header length: {} (expected 23, 54, or 55)", extra);
  }
  if (data.size() < 32 + extra) {
    return Errorf("Z80 file truncated: need at least {} bytes for header, got {}", 32 + extra, data.size());
  }
  const std::uint8_t mode = data[34];
  if (mode > 15 && mode != 128) return Errorf("Z80 invalid hardware mode: {}", mode);
  return Ok();
}

Result<Z80Snapshot> ParseZ80(ByteSpan data) {
  if (auto ok = ValidateZ80(data); !ok) return std::unexpected(ok.error());
  std::uint8_t flags = data[12];
  if (flags == 255) flags = 1;
  Z80Snapshot s;
  s.BorderColor = (flags >> 1) & 7;
  s.IntMode = data[29] & 3;
  s.IFF1 = data[27] != 0;
  if (LE16(data, 6) != 0) return parseZ80Version1(data, std::move(s), flags);
  return parseZ80Version2or3(data, std::move(s));
}

Result<Z80Snapshot> parseZ80Version1(ByteSpan data, Z80Snapshot s, std::uint8_t flags) {
  s.Version = 1;
  s.HardwareMode = 0;
  s.HardwareName = "48K";
  s.Port7FFD = 0;
  s.Is128K = false;
  const ByteSpan memory = data.subspan(kMainHeaderSize);
  Bytes ram;
  if (flags & 0x20) {
    ram.reserve(kZ80V1RAMSize);
    const std::size_t used = decompressInto(memory, ram, kZ80V1RAMSize, true);
    // Short memory that ends at an end marker is damaged; short memory that ends with
    // the file is a file cut short.
    if (ram.size() < kZ80V1RAMSize && used < memory.size()) {
      return Errorf("Z80 v1 decompressed data too short: {} bytes (expected {})", ram.size(), kZ80V1RAMSize);
    }
  } else {
    ram.assign(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(std::min(memory.size(), kZ80V1RAMSize)));
  }
  const std::size_t present = ram.size();
  s.Cut = present < kZ80V1RAMSize;
  ram.resize(kZ80V1RAMSize, 0);
  // A version 1 file has no block list to write a page back into, so all
  // three pages count as compressed.
  static constexpr std::array<std::uint8_t, 3> kPages = {8, 4, 5};
  for (std::size_t i = 0; i < kPages.size(); ++i) {
    auto [name, start] = z80PageInfo(kPages[i], false);
    const auto from = ram.begin() + static_cast<std::ptrdiff_t>(i * kZ80PageSize);
    const std::size_t held = std::min(kZ80PageSize, present > i * kZ80PageSize ? present - i * kZ80PageSize : 0);
    s.Blocks.push_back(Z80Block{kPages[i], std::move(name), start, Bytes(from, from + kZ80PageSize), true, 0, 0,
                                kZ80PageSize - held});
  }
  return s;
}

Result<Z80Snapshot> parseZ80Version2or3(ByteSpan data, Z80Snapshot s) {
  const std::size_t extra = LE16(data, 30);
  s.Version = extra == 23 ? 2 : 3;
  s.HardwareMode = data[34];
  s.HardwareName = z80HardwareModeName(s.Version, s.HardwareMode, (data[37] & 0x80) != 0);
  s.Is128K = isZ80Mode128K(s.HardwareMode, s.Version);
  s.Port7FFD = data[35];

  // A block cut short by the end of the file is the last: it lists with what is
  // present of its page, and the pages before it stay readable.
  std::size_t off = 32 + extra;
  while (off < data.size()) {
    if (data.size() - off < 3) {
      s.Cut = true;
      break;
    }
    const std::uint16_t length = LE16(data, off);
    const std::uint8_t page = data[off + 2];
    off += 3;
    const bool compressed = length != 0xFFFF;
    const std::size_t stored = compressed ? length : kZ80PageSize;
    const bool cut = data.size() - off < stored;
    const ByteSpan raw = data.subspan(off, cut ? data.size() - off : stored);
    auto [name, start] = z80PageInfo(page, s.Is128K);
    Bytes memory = compressed ? decompressZ80Block(raw) : Bytes(raw.begin(), raw.end());
    std::size_t missing = 0;
    if (cut) {
      s.Cut = true;
      missing = kZ80PageSize - memory.size();
      memory.resize(kZ80PageSize, 0);
    }
    s.Blocks.push_back(Z80Block{page, std::move(name), start, std::move(memory), compressed, static_cast<int>(off),
                                static_cast<int>(raw.size()), missing});
    if (cut) break;
    off += stored;
  }
  return s;
}

}  // namespace tolvane
