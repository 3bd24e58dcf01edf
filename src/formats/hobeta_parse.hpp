// Unpacking a Hobeta file into its header and sectors.
#pragma once

#include "core/bytes.hpp"
#include "core/error.hpp"
#include "formats/hobeta.hpp"

namespace tolvane::hobeta {

/// An unpacked Hobeta file.
struct Parsed {
  Header header;
  Bytes data;  ///< sector count × 256 bytes, padding included
};

/// The header and sectors of a Hobeta file; "not a valid Hobeta file" otherwise.
Result<Parsed> Parse(ByteSpan data);

}  // namespace tolvane::hobeta
