// The blocks of a TZX image as a panel source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/image_source.hpp"
#include "tape/tzx_item.hpp"

namespace tolvane {

/// Lists a TZX block by block, with version, block count and playing time in the
/// status line. Reads the whole file through the parent on every operation and
/// writes the whole file back after each change.
class TZXDataSource : public ImageSource<TZXItem> {
 public:
  TZXDataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "tzx"; }
  std::vector<Column> GetColumns() const override;
  std::string GetStatusLine(int selectedCount) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) override;
  Status DeleteItems(const std::vector<std::string>& ids) override;

 protected:
  Result<std::vector<std::shared_ptr<TZXItem>>> parseItems(ByteSpan image) override;
  DisplayRow rowOf(const TZXItem& item) const override;
  /// The file with the block after the edit (`TZXBlockWithEdit`) over it in place.
  Result<Bytes> withItemData(const TZXItem& fresh, ByteSpan data) override;

 private:
  Status rewriteFile(const std::vector<std::shared_ptr<TZXItem>>& kept);
  Status appendRawData(ByteSpan blocks);

  std::string version;
};

std::shared_ptr<TZXDataSource> NewTZXDataSource(const std::string& path, SourcePtr parent);

/// The ".tzx" factory: reads the entry through `parent`, validates it and opens it.
Result<SourcePtr> OpenTZX(const std::string& id, SourcePtr parent);

}  // namespace tolvane
