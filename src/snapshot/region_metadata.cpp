// Metadata of a memory region listed from a snapshot (SNA and Z80 items).
#include "snapshot/region_metadata.hpp"

#include <algorithm>

namespace tolvane {

ItemMetadata SnapshotRegionMetadata(const std::string& name, int start, int length, const Bytes& data) {
  ItemMetadata md;
  md.FS = FSMetadata{length, false, name, ""};
  auto zx = std::make_shared<ZXMetadata>();
  zx->FileName.fill(' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), zx->FileName.size()), zx->FileName.begin());
  zx->FileType = 3;
  zx->Start = static_cast<std::uint16_t>(std::clamp(start, 0, 0xFFFF));
  zx->Length = static_cast<std::uint16_t>(std::clamp(length, 0, 0xFFFF));
  zx->AutostartLine = 0x8000;
  zx->Data = data;
  md.ZX = std::move(zx);
  return md;
}

}  // namespace tolvane
