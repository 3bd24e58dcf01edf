// What SNA and Z80 sources share: memory regions as items, the BASIC program found in
// memory, the listing and the refusal of every change but an edit in place.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "snapshot/program_item.hpp"
#include "sources/image_source.hpp"

namespace tolvane {

/// One memory region of a snapshot (the RAM dump, a bank, a page), seen as a host
/// file named after it and as a CODE block: its first 10 name bytes (space-padded)
/// for tape and TR-DOS names, its start address, length and bytes, so copies into
/// images carry the content. Written back only at the same length.
class MemoryRegionItem : public PanelItem {
 public:
  MemoryRegionItem(int index, std::string name, int start, Bytes data)
      : Index(index), Name(std::move(name)), Start(start), Data(std::move(data)) {}

  /// "%d_%s": position and name.
  std::string ID() const override;
  std::string String() const override { return Name; }
  ItemMetadata GetMetadata() const override;
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  /// Only same-length writes; they rewrite the region inside the snapshot file.
  Status Write(ByteSpan data) override;

  int Length() const { return static_cast<int>(Data.size()); }

  int Index;
  std::string Name;
  int Start;  ///< Z80 address
  Bytes Data;  ///< of a region a snapshot cut short lacks the end of, what is present
  std::optional<CutShort> Cut;
  WriteBackLink Writer;
};

/// Lists a snapshot's memory regions in file order, then "BASIC program" when the
/// system variables point to one. Regions are edited in place; nothing is imported,
/// deleted or renamed.
class SnapshotSource : public ImageSource<MemoryRegionItem> {
 public:
  /// Name, Start, Length.
  std::vector<Column> GetColumns() const override;
  Result<std::vector<DisplayRow>> GetDisplayRows() override;
  Result<ItemPtr> GetItem(const std::string& id) override;
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  Status DeleteItems(const std::vector<std::string>& ids) override;
  void invalidate() override;

 protected:
  using ImageSource::ImageSource;

  DisplayRow rowOf(const MemoryRegionItem& item) const override;
  /// Looks for the program in the 48K at 0x4000 of the snapshot just parsed.
  void findProgram(ByteSpan ram);
  /// Adds a region to `regions` as the next item: of a region that a snapshot cut short
  /// lacks `missing` bytes of, only what is present, and nothing when nothing is.
  static void addRegion(std::vector<std::shared_ptr<MemoryRegionItem>>& regions, std::string name, int start,
                        const Bytes& data, std::size_t missing);
  /// `edited` (a region's bytes as listed) as long as the whole region: a region cut
  /// short gets zeros for what it lacks.
  static Bytes wholeRegion(const MemoryRegionItem& fresh, ByteSpan edited);

  /// Listed after the memory when the system variables point to a program.
  std::shared_ptr<SnapshotProgramItem> program;
};

}  // namespace tolvane
