// Turns an item of any kind into a file for a SCL archive.
#pragma once

#include "trdos/scl_item.hpp"

namespace tolvane {

class SCLConverter {
 public:
  /// A new SCL file (index -1) made from the item: TR-DOS and tape files keep their
  /// catalogue data, host files are named and typed after their name.
  Result<SCLItem> Convert(const PanelItem& item) const;
};

}  // namespace tolvane
