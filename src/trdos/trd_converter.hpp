// Turns an item of any kind into a file for a TRD image.
#pragma once

#include "trdos/trd_item.hpp"

namespace tolvane {

class TRDConverter {
 public:
  /// A new TRD file (index -1) made from the item: TR-DOS and tape files keep their
  /// catalogue data, host files are named and typed after their name.
  Result<TRDItem> Convert(const PanelItem& item) const;
};

}  // namespace tolvane
