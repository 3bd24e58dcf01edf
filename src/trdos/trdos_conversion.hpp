// Turning an item of any source into a TR-DOS catalogue file (for TRD and SCL imports).
#pragma once

#include "sources/datasource.hpp"

namespace tolvane {

/// The metadata of the TR-DOS file that an item becomes when copied into a TRD or
/// SCL image: a fresh ZX part (name, type letter, start, length, data padded to
/// whole sectors) beside the item's host-file part. Hobeta files, host files and
/// archive entries alike, are unpacked.
Result<ItemMetadata> ConvertToTRDOS(const PanelItem& item);

/// The TR-DOS file inside a Hobeta file met as a host file or an archive entry: the
/// header's name (8 bytes and two spaces), type letter, start and length, and its
/// sectors. Null when the name has no Hobeta extension (.$B, .$C, ...) or the content
/// is no valid Hobeta file: such a file is a plain file.
std::shared_ptr<ZXMetadata> UnpackHobeta(const FSMetadata& fs, ByteSpan content);

/// The TR-DOS file a Hobeta export of an item holds: a TRD or SCL file's own record,
/// for any other item (a +3DOS file) the file a copy into a TRD image makes of it, so
/// that a BASIC program keeps its start, length and autostart line. Fails as
/// ConvertToTRDOS does, for a file over 255 sectors among others.
Result<std::shared_ptr<const ZXMetadata>> HobetaExportRecord(const PanelItem& item);

}  // namespace tolvane
