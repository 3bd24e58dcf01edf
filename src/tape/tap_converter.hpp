// Turns an item of any source into a tape file ready to append to a TAP.
#pragma once

#include "sources/datasource.hpp"
#include "tape/tap_item.hpp"

namespace tolvane {

/// The largest host file a tape takes; files of other sources may fill a block's
/// data part (65533 bytes).
inline constexpr std::int64_t kMaxHostFileOnTape = 65514;

class TAPConverter {
 public:
  /// A tape file for `item`, with `Index` -1, the item's `FSMetadata` and a `ZXMetadata`
  /// of its own. Tape items (and others whose metadata already follows the tape header,
  /// such as +3DOS files) are copied unchanged; TR-DOS files take their tape type from
  /// the type letter; host files take type and start from their extension. A TZX block
  /// that holds no data is refused (`kErrBlockHoldsNoData`).
  static Result<TAPItem> Convert(const PanelItem& item);
};

}  // namespace tolvane
