// A file of an SCL archive as a panel item.
#pragma once

#include "trdos/trdos_item.hpp"

namespace tolvane {

/// One catalogue file of an SCL archive.
class SCLItem : public TRDOSItem {
 public:
  using TRDOSItem::TRDOSItem;
};

/// An item with this index and metadata and no write-back; the metadata must have
/// a ZX part whose data is whole sectors.
Result<SCLItem> NewSCLItem(int index, ItemMetadata md);

}  // namespace tolvane
