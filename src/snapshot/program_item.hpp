// The BASIC program in a snapshot's memory as a read-only item.
#pragma once

#include <memory>
#include <string>

#include "formats/basic_in_memory.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// "BASIC program": the lines and variables between PROG and E_LINE, seen as
/// a tape Program named after the snapshot, with no autostart line. It reads
/// like any file and copies as a Program; it cannot be written.
class SnapshotProgramItem : public PanelItem {
 public:
  SnapshotProgramItem(const std::string& snapshotPath, BasicInMemory program);

  std::string ID() const override { return "basic_program"; }
  std::string String() const override { return "BASIC program"; }
  ItemMetadata GetMetadata() const override { return Metadata; }
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  Status Write(ByteSpan data) override;

  /// The row of a snapshot listing: name, PROG, length.
  DisplayRow Row() const;

  std::uint16_t Address;
  ItemMetadata Metadata;
};

/// The item for the memory `ram` (the 48K at 0x4000) of the snapshot at
/// `snapshotPath`, when its system variables point to a program.
std::shared_ptr<SnapshotProgramItem> FindProgramItem(const std::string& snapshotPath, ByteSpan ram);

}  // namespace tolvane
