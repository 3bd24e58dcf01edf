// Turning an item of any source into a TR-DOS catalogue file (for TRD and SCL imports).
#pragma once

#include "sources/datasource.hpp"

namespace tolvane {

/// The metadata of the TR-DOS file that an item becomes when copied into a TRD or
/// SCL image: a fresh ZX part (name, type letter, start, length, data padded to
/// whole sectors) beside the item's host-file part. Hobeta host files are unpacked.
Result<ItemMetadata> ConvertToTRDOS(const PanelItem& item);

}  // namespace tolvane
