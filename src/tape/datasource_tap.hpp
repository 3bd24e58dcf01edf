// The files of a TAP image as a panel source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/image_source.hpp"
#include "tape/tap_item.hpp"

namespace tolvane {

/// Lists a TAP in tape order (never sorted). Reads the whole image through the parent
/// on every operation and writes the whole rebuilt image back after each change.
class TAPDataSource : public ImageSource<TAPItem>, public StringRenamer {
 public:
  TAPDataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "tap"; }
  std::vector<Column> GetColumns() const override;
  std::string GetStatusLine(int selectedCount) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) override;
  Status DeleteItems(const std::vector<std::string>& ids) override;
  /// Gives a file the first 10 bytes of the new name, padded with spaces.
  Status RenameItem(const std::string& id, const std::string& newName) override;

 protected:
  Result<std::vector<std::shared_ptr<TAPItem>>> parseItems(ByteSpan image) override;
  DisplayRow rowOf(const TAPItem& item) const override;
  /// The tape rebuilt with the file's data block replaced.
  Result<Bytes> withItemData(const TAPItem& fresh, ByteSpan data) override;

 private:
  /// Rebuilds the image from `list` and writes it through the parent.
  Status save(const std::vector<std::shared_ptr<TAPItem>>& list, const char* verb = "failed to save");
};

std::shared_ptr<TAPDataSource> NewTAPDataSource(const std::string& path, SourcePtr parent);

/// The ".tap" factory: reads the entry through `parent`, validates it and opens it.
Result<SourcePtr> OpenTAP(const std::string& id, SourcePtr parent);

}  // namespace tolvane
