// One block of a TZX image as a panel item.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "formats/tzx.hpp"
#include "sources/datasource.hpp"
#include "sources/image_source.hpp"

namespace tolvane {

/// Refusal of a block that carries no tape data on its way into anything but a TZX.
inline constexpr const char* kErrBlockHoldsNoData = "the block holds no data";

/// A parsed block with its metadata: an `FSMetadata` always, a `ZXMetadata` for
/// blocks that carry tape data (standard, turbo and pure data blocks). A block
/// holding a tape header is named like a TAP item ("demo.Bytes"), other blocks by
/// their ID and kind ("Block 32 (Pause)").
class TZXItem : public PanelItem, public TZXBlock {
 public:
  TZXItem() = default;
  explicit TZXItem(TZXBlock block);

  /// "%d_%02X_%d_%d_%08x": position, block ID, file offset, size and a hash of the
  /// block's bytes, so that an ID names one block and never the one that took its place.
  std::string ID() const override;
  std::string String() const override;
  ItemMetadata GetMetadata() const override { return Metadata; }
  /// `RawData`: flag and data of a block that carries tape data, else the whole block.
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  /// Takes new `RawData` of the same size (see `TZXBlockWithEdit`): a data block's
  /// checksum follows the edit, and the ID and length fields never change.
  Status Write(ByteSpan data) override;

  /// The tape file a data block carries, as the TAP builder takes it.
  std::optional<TAPEntry> TapeEntry() const { return TapeFile; }
  /// False for blocks that describe, control or shape the signal (info, pauses, loops,
  /// tones, recordings): a copy into anything but a TZX leaves them out.
  bool HoldsData() const { return TapeFile.has_value(); }
  /// The block as a TZX holds it, and for a header that takes its data from the next
  /// block that block too: what a copy into a TZX appends.
  Bytes TZXBlocks() const;

  /// The tape file the block belongs to, for listings: a header's own file,
  /// or for the data block right after a header that header's file (whose
  /// data is this block's). Null for other blocks.
  std::shared_ptr<ZXMetadata> ListedFile() const;

  ItemMetadata Metadata;
  /// For the data block that follows a header: the header's description.
  std::shared_ptr<ZXMetadata> HeaderOfData;
  /// For a header whose file takes its data from the next block: that block's ID. The
  /// two blocks are one file, and a move out of the tape takes both.
  std::string DataBlockID;
  WriteBackLink Writer;
};

}  // namespace tolvane
