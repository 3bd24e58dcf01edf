// SCL items.
#include "trdos/scl_item.hpp"

namespace tolvane {

Result<SCLItem> NewSCLItem(int index, ItemMetadata md) {
  if (!md.ZX) return Fail("SCLItem requires ZX metadata");
  // The data must already be padded to whole sectors, as ConvertToTRDOS pads it; a short last
  // sector is refused, not padded here.
  if (md.ZX->Data.size() % trdos::kSectorSize != 0) {
    return Errorf("SCLItem data length must be a multiple of {}", trdos::kSectorSize);
  }
  return SCLItem(index, std::move(md));
}

}  // namespace tolvane
