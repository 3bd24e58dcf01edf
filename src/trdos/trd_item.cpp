// TRD items.
#include "trdos/trd_item.hpp"

namespace tolvane {

Result<TRDItem> NewTRDItem(int index, ItemMetadata md) {
  if (!md.ZX) return Fail("TRDItem requires ZX metadata");
  // The data must already be padded to whole sectors, as ConvertToTRDOS pads it; a short last
  // sector is refused, not padded here.
  if (md.ZX->Data.size() % trdos::kSectorSize != 0) {
    return Errorf("TRDItem data length must be a multiple of {}", trdos::kSectorSize);
  }
  return TRDItem(index, std::move(md));
}

}  // namespace tolvane
