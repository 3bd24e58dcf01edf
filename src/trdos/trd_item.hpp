// A file of a TRD disk image as a panel item.
#pragma once

#include "trdos/trdos_item.hpp"

namespace tolvane {

/// One catalogue file of a TRD image.
class TRDItem : public TRDOSItem {
 public:
  using TRDOSItem::TRDOSItem;
};

/// An item with this index and metadata and no write-back; the metadata must have
/// a ZX part whose data is whole sectors.
Result<TRDItem> NewTRDItem(int index, ItemMetadata md);

}  // namespace tolvane
