// Panel source listing the memory pages of a Z80 snapshot.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/z80.hpp"
#include "snapshot/snapshot_source.hpp"

namespace tolvane {

/// Lists a snapshot's pages with names and start addresses by machine.
class Z80DataSource : public SnapshotSource {
 public:
  Z80DataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "z80"; }
  std::string GetStatusLine(int selectedCount) override;
  void invalidate() override;

 protected:
  Result<std::vector<std::shared_ptr<MemoryRegionItem>>> parseItems(ByteSpan image) override;
  /// The file with the page's new bytes: in place where the page is stored
  /// uncompressed, compressed again otherwise.
  Result<Bytes> withItemData(const MemoryRegionItem& fresh, ByteSpan data) override;

 private:
  std::optional<Z80Snapshot> snapshot;
};

std::shared_ptr<Z80DataSource> NewZ80DataSource(std::string path, SourcePtr parent);

/// Extension registry factory for ".z80".
Result<SourcePtr> Z80SourceFactory(const std::string& id, SourcePtr parent);

}  // namespace tolvane
