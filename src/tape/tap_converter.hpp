// Turns an item of any source into a tape file ready to append to a TAP.
#pragma once

#include "sources/datasource.hpp"
#include "tape/tap_item.hpp"

namespace tolvane {

/// The largest host file that becomes a tape file: a data block must also hold
/// a flag and a checksum, and a few bytes are kept for the loader's own use.
inline constexpr std::int64_t kMaxHostFileOnTape = 65514;

class TAPConverter {
 public:
  /// A tape file for `item`, with `Index` -1, the item's `FSMetadata` and a `ZXMetadata`
  /// of its own. Tape items (and others whose metadata already follows the tape header,
  /// such as +3DOS files) are copied unchanged; TR-DOS files take their tape type from
  /// the type letter; host files take type and start from their extension.
  static Result<TAPItem> Convert(const PanelItem& item);
};

}  // namespace tolvane
