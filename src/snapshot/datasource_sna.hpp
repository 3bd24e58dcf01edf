// Panel source listing the memory regions of an SNA snapshot.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/sna.hpp"
#include "snapshot/snapshot_source.hpp"

namespace tolvane {

/// Lists "RAM dump" and, for 128K snapshots, the extra banks in file order.
class SNADataSource : public SnapshotSource {
 public:
  SNADataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "sna"; }
  std::string GetStatusLine(int selectedCount) override;
  void invalidate() override;

 protected:
  Result<std::vector<std::shared_ptr<MemoryRegionItem>>> parseItems(ByteSpan image) override;
  /// The snapshot rebuilt with the region's new bytes; a bank stored twice in the
  /// RAM dump keeps both copies equal.
  Result<Bytes> withItemData(const MemoryRegionItem& fresh, ByteSpan data) override;

 private:
  std::optional<SNASnapshot> snapshot;
};

std::shared_ptr<SNADataSource> NewSNADataSource(std::string path, SourcePtr parent);

/// Extension registry factory for ".sna".
Result<SourcePtr> SNASourceFactory(const std::string& id, SourcePtr parent);

}  // namespace tolvane
