// Turns an item of any source into TZX blocks ready to append.
#include "tape/tzx_converter.hpp"

#include "formats/tzx.hpp"
#include "tape/tap_converter.hpp"
#include "tape/tzx_item.hpp"

namespace tolvane {

Result<Bytes> TZXConverter::Convert(const PanelItem& item) {
  const ItemMetadata md = item.GetMetadata();
  if (md.FS && md.FS->IsDir) return Fail(kErrDirectoryNotAllowed);
  // A TZX block is returned as its own bytes, with the data block that follows a header. Its
  // timings are kept and it never goes through a TAP.
  if (const auto* block = dynamic_cast<const TZXItem*>(&item)) return block->TZXBlocks();
  auto converted = TAPConverter::Convert(item);
  if (!converted) return std::unexpected(converted.error());
  const auto entry = converted->TapeEntry();
  if (!entry) return Fail(kErrUnsupportedItem);
  // The single tape file is built as a one-entry TAP. Any failure to build it is reported as too
  // large.
  auto tap = BuildTAP(std::span<const TAPEntry>(&*entry, 1));
  if (!tap) return Fail(kErrTooLarge);
  // The TAP blocks are then rewritten as TZX blocks, each followed by the import pause.
  return TAPBlocksToTZX(*tap, kTZXImportPauseMs);
}

}  // namespace tolvane
