// Image files out to a host directory or a ZIP archive, as Hobeta files or as their bare data.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "ops/copy_plan.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// Whether a copy from this kind of source asks between Hobeta and "Binary (Raw)":
/// TR-DOS images always, DSK images when a selected file has a +3DOS header.
bool OffersExportChoice(const PanelType& srcType, const std::vector<ItemPtr>& items);

/// The host name of an exported item: NAME.$T for Hobeta, else the item's own name,
/// always a single entry of the destination directory.
std::string GetZxToFsTargetFileName(const PanelItem& item, bool hobeta);

/// Whether an item is written as Hobeta when the run asks for it: a DSK file without a
/// +3DOS header never is.
bool ItemHobetaFlag(const PanelItem& item, bool hobeta);

/// The host names the items are exported under ("" for items without ZX metadata, which
/// are not written).
std::vector<TargetCandidate> ZxToFsTargets(const std::vector<ItemPtr>& items, bool hobeta);

/// The host file's content: a Hobeta file of the item's sectors, or the raw data cut to
/// the file's own bytes when only zeros follow them.
Bytes ZxToFsContent(const ZXMetadata& zx, bool hobeta);

/// The bytes an item is exported as: ZxToFsContent of its file, or of the file a copy
/// into a TR-DOS image makes of it when `hobeta` is set.
Result<Bytes> ExportedContent(const PanelItem& item, bool hobeta);

/// The item as it is exported, for a destination that takes items (a ZIP archive):
/// its name and reader give the host file a copy to a folder writes, so both hold
/// the same bytes.
Result<ItemPtr> ExportedItem(const ItemPtr& item, bool hobeta);

/// For an item of a DSK image, whether it carries a +3DOS header; nothing for any other item.
std::optional<bool> Plus3HeaderOf(const PanelItem& item);

}  // namespace tolvane
