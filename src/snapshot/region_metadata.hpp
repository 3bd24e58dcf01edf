// Metadata of a memory region listed from a snapshot (SNA and Z80 items).
#pragma once

#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

/// A region seen as a host file named after it and as a CODE block: its
/// first 10 name bytes (space-padded) for tape and TR-DOS names, its start
/// address, length and bytes, so copies into images carry the content.
ItemMetadata SnapshotRegionMetadata(const std::string& name, int start, int length, const Bytes& data);

}  // namespace tolvane
