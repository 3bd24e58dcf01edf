// Items of other sources, as tape imports receive them.
#pragma once

#include <algorithm>
#include <string>

#include "fixtures/mem_source.hpp"
#include "formats/tap.hpp"

namespace tolvane::testitems {

/// A host file as the filesystem source describes it.
inline fixtures::MemItem hostFile(const std::string& base, const std::string& ext, Bytes data,
                                  bool dir = false) {
  ItemMetadata md;
  md.FS = FSMetadata{static_cast<std::int64_t>(data.size()), dir, base, ext};
  return fixtures::MemItem(base + ext, std::move(data), md);
}

/// A TR-DOS catalogue file: 8-byte name and two zero bytes, a type letter, the data as
/// held on disk (sector padding included).
inline fixtures::MemItem trdosFile(const std::string& name, char letter, std::uint16_t start,
                                   std::uint16_t length, Bytes data) {
  auto zx = std::make_shared<ZXMetadata>();
  zx->FileName.fill(0);
  std::fill_n(zx->FileName.begin(), 8, ' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 8), zx->FileName.begin());
  zx->FileExt = static_cast<std::uint8_t>(letter);
  zx->Start = start;
  zx->Length = length;
  zx->AutostartLine = kNoAutostart;
  zx->Data = std::move(data);
  ItemMetadata md;
  md.ZX = zx;
  return fixtures::MemItem(name, {}, md);
}

/// Bytes padded with zeros to whole 256-byte sectors.
inline Bytes sectorPadded(Bytes data) {
  data.resize((data.size() + 255) / 256 * 256, 0);
  return data;
}

}  // namespace tolvane::testitems
