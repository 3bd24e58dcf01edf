// Where the machine code of an item lies in its bytes and where it loads.
#include "viewers/item_code.hpp"

#include <algorithm>

#include "formats/hobeta.hpp"
#include "formats/trdos_file.hpp"
#include "tape/tzx_item.hpp"
#include "viewers/viewer_registry.hpp"

namespace tolvane {
namespace {

// TR-DOS keeps whole sectors: a CODE file's last sector is padded past its
// Length with whatever the disk held, which is no part of the code.
std::size_t codeLength(std::uint8_t type, std::uint16_t length, std::size_t have) {
  if (type != 'C' || length == 0 || length >= have) return have;
  const std::size_t sector = trdos::kSectorSize;
  return (have + sector - 1) / sector == (length + sector - 1) / sector ? length : have;
}

}  // namespace

ListedFile ListedFileOf(const PanelItem& item, ByteSpan data) {
  ListedFile f{item.GetMetadata(), data};
  if (const auto* block = dynamic_cast<const TZXItem*>(&item)) {
    if (auto zx = block->ListedFile()) {
      f.md.ZX = std::move(zx);
      f.data = f.md.ZX->Data;
    }
  }
  return f;
}

ItemCode CodeOfItem(const ItemMetadata& md, ByteSpan data) {
  if (hobeta::IsHobeta(data)) {
    const hobeta::Header h = hobeta::ReadHeader(data);
    const std::size_t body = std::min<std::size_t>(data[14] * trdos::kSectorSize, data.size() - hobeta::kHeaderSize);
    return {hobeta::kHeaderSize, codeLength(h.Type, h.Length, body), h.Start};
  }
  ItemCode code{0, data.size(), 0};
  if (md.ZX && !IsBasicProgram(*md.ZX)) {
    code.origin = md.ZX->Start;
    code.length = codeLength(md.ZX->FileExt, md.ZX->Length, data.size());
  }
  return code;
}

}  // namespace tolvane
