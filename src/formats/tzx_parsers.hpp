// TZX block parsers: the body length, playing time and description of each block kind.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane {

/// What a block parser learns from one block.
struct TZXBlockInfo {
  std::int64_t Length = 0;      ///< body length after the ID byte
  std::int64_t DurationMs = 0;  ///< estimated playing time
  std::string Details;
  std::string Name;
  /// Body bytes, from the start, that frame the contents (lengths, counts) and which
  /// an edit may not change; the whole body for blocks with lengths inside their contents.
  std::int64_t Framing = 0;
};

/// Parses the block whose body starts at `off` (the byte after the ID) in the whole file.
using tzxBlockParser = Result<TZXBlockInfo> (*)(ByteSpan file, std::size_t off, std::uint8_t major);

/// The parser of every block ID this program knows, filled once.
const std::map<std::uint8_t, tzxBlockParser>& tzxParsers();

/// Handles an ID without a parser: from version 1.00 on every block starts with a
/// 4-byte length of the rest; before that such a block cannot be skipped.
Result<TZXBlockInfo> parseUnknownBlock(std::uint8_t id, ByteSpan file, std::size_t off, std::uint8_t major);

/// The error of a block too short for its fixed fields.
Error ioErr();


}  // namespace tolvane
