// Panel source listing the files of a CPC/+3 disk image; read only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsk/dsk_item.hpp"
#include "formats/dsk.hpp"
#include "sources/image_source.hpp"

namespace tolvane {

/// The display row of one item: Ext, Type, Size, Start and +3DOS cells.
DisplayRow dskDisplayRow(const DSKItem& item);

/// Lists every file with its extension, +3DOS type, size, start and header
/// flag. Every change is refused: DSK images are never written.
class DSKDataSource : public ImageSource<DSKItem> {
 public:
  DSKDataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "dsk"; }
  std::vector<Column> GetColumns() const override;
  std::string GetStatusLine(int selectedCount) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  Status DeleteItems(const std::vector<std::string>& ids) override;

 protected:
  Result<std::vector<std::shared_ptr<DSKItem>>> parseItems(ByteSpan image) override;
  DisplayRow rowOf(const DSKItem& item) const override { return dskDisplayRow(item); }

 private:
  DSKMetadata meta;
};

std::shared_ptr<DSKDataSource> NewDSKDataSource(std::string path, SourcePtr parent);

/// Extension registry factory for ".dsk".
Result<SourcePtr> DSKSourceFactory(const std::string& id, SourcePtr parent);

}  // namespace tolvane
