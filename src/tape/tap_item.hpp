// One listed file of a TAP image as a panel item.
#pragma once

#include <optional>
#include <string>

#include "formats/tap.hpp"
#include "sources/datasource.hpp"
#include "sources/image_source.hpp"

namespace tolvane {

/// A header file (with or without its data block) or a block without header. The
/// `ZXMetadata` is shared between copies of the same item.
class TAPItem : public PanelItem {
 public:
  TAPItem() = default;
  /// An item at list position `index` for a parsed tape file.
  TAPItem(const TAPEntry& entry, int index);

  std::string ID() const override;
  std::string String() const override;
  ItemMetadata GetMetadata() const override { return Metadata; }
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  Status Write(ByteSpan data) override;

  /// The 10 name bytes as display text, not trimmed.
  std::string NameString() const;
  /// "Raw Data" for a block without header, else the header type's name.
  std::string TypeString() const;
  /// The tape file this item stands for, as the TAP builder takes it.
  std::optional<TAPEntry> TapeEntry() const;

  int Index = 0;
  ItemMetadata Metadata;
  /// False for a header with no data block after it (not the same as an empty data block).
  bool HasData = false;
  /// False for a block without header. The metadata's type byte cannot tell: a header
  /// may carry type 255 too.
  bool HasHeader = false;
  /// Flag byte of a block without header.
  std::uint8_t Flag = 0xFF;
  /// Parameter 2 of a header of a type other than 0-3, as read.
  std::uint16_t Param2 = kNoAutostart;
  /// The data block's checksum as it came, when it was not the right one (a block
  /// taken from a TZX); kept by the rebuild that takes the item into a tape.
  std::optional<std::uint8_t> Checksum;
  WriteBackLink Writer;
};

/// "Program", "Num Array", "Char Array", "Bytes" or "Unknown" for a header's type byte.
std::string TapeTypeName(std::uint8_t fileType);

/// The text with spaces, tabs and line breaks removed from both ends.
std::string TrimSpace(const std::string& s);

}  // namespace tolvane
