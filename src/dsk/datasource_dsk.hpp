// Panel source listing the files of a CPC/+3 disk image; read only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dsk/dsk_item.hpp"
#include "formats/dsk.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// Lists every file with its extension, +3DOS type, size, start and header
/// flag. Every change is refused: DSK images are never written.
class DSKDataSource : public DataSource, public Invalidatable {
 public:
  DSKDataSource(std::string path, SourcePtr parentSource)
      : sourcePath(std::move(path)), parent(std::move(parentSource)) {}

  PanelType GetType() const override { return "dsk"; }
  std::string GetPath() const override;
  std::string GetVirtualDir() const override { return sourcePath; }
  SourcePtr GetParentSource() override { return parent; }
  std::vector<Column> GetColumns() const override;
  Result<std::vector<DisplayRow>> GetDisplayRows() override;
  std::string GetStatusLine(int selectedCount) override;
  std::map<int, bool> GetSortableColumns() const override { return {}; }
  void Sort(int, bool) override {}
  bool CanNavigateInto(const std::string&) override { return false; }
  Result<Navigation> NavigateInto(const std::string& id) override;
  Result<ItemPtr> GetItem(const std::string& id) override;
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  Status DeleteItems(const std::vector<std::string>& ids) override;
  Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) override;
  Status WriteFile(const std::string& id, ByteSpan data) override;
  void invalidate() override { items.clear(); }

 private:
  Status ensureLoaded();

  std::string sourcePath;
  SourcePtr parent;
  std::vector<std::shared_ptr<DSKItem>> items;
  DSKMetadata meta;
  int sortColumn = 0;  // kept for the panel's per-kind settings; the list is never sorted
  bool sortAsc = true;
};

std::shared_ptr<DSKDataSource> NewDSKDataSource(std::string path, SourcePtr parent);

/// Extension registry factory for ".dsk".
Result<SourcePtr> DSKSourceFactory(const std::string& id, SourcePtr parent);

/// The display row of one item: Ext, Type, Size, Start and +3DOS cells.
DisplayRow dskDisplayRow(const DSKItem& item);

}  // namespace tolvane
