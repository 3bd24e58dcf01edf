// Where the machine code of an item lies in its bytes and where it loads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/bytes.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// A stretch of an item's bytes to disassemble, and its load address.
struct ItemCode {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::uint16_t origin = 0;

  [[nodiscard]] ByteSpan In(ByteSpan data) const { return data.subspan(offset, length); }
};

/// What a listing (BASIC or disassembly) of an item reads: a ZX description
/// and bytes. `md` keeps alive the bytes `data` may point into.
struct ListedFile {
  ItemMetadata md;
  ByteSpan data;
};

/// The item's own metadata and bytes, except for a TZX block that belongs to
/// a tape file (its header, or the data block after the header): that lists
/// as the file, the header's description over the file's data.
ListedFile ListedFileOf(const PanelItem& item, ByteSpan data);

/// The code of an item whose bytes are `data`: a Hobeta file's body at the
/// header's start address; else the bytes at the ZX start address (0 for
/// BASIC and for items without ZX metadata). A CODE file ('C') stops at its
/// Length when the bytes beyond are only the padding of its last sector.
ItemCode CodeOfItem(const ItemMetadata& md, ByteSpan data);

}  // namespace tolvane
