// disasmPanelItem: metadata and a reader over the listing.
#include "viewers/disasm_panel_item.hpp"

namespace tolvane {

// Fills only the FS part. BaseName is name without its last Ext.size() characters.
ItemMetadata disasmPanelItem::GetMetadata() const {
  ItemMetadata md;
  FSMetadata fs;
  fs.Size = static_cast<std::int64_t>(data.size());
  fs.IsDir = false;
  fs.Ext = ExtensionOf(name);
  fs.BaseName = name.substr(0, name.size() - fs.Ext.size());
  md.FS = fs;
  return md;
}

Result<std::unique_ptr<ByteReader>> disasmPanelItem::GetReader() const {
  // Each call returns a new reader over data.
  return std::unique_ptr<ByteReader>(new MemoryReader(data));
}

// Writes always fail, whatever the span holds.
Status disasmPanelItem::Write(ByteSpan) { return Fail("disassembled item is read-only"); }

}  // namespace tolvane
