// The blocks of a TZX image as a panel source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/datasource.hpp"
#include "tape/tzx_item.hpp"

namespace tolvane {

/// Lists a TZX block by block, with version, block count and playing time in the
/// status line. Reads the whole file through the parent on every operation and
/// writes the whole file back after each change.
class TZXDataSource : public DataSource, public Invalidatable {
 public:
  TZXDataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "tzx"; }
  std::string GetPath() const override;
  /// The file's ID in its parent, so that leaving the tape selects it again.
  std::string GetVirtualDir() const override { return sourcePath; }
  SourcePtr GetParentSource() override { return parent; }
  std::vector<Column> GetColumns() const override;
  Result<std::vector<DisplayRow>> GetDisplayRows() override;
  std::string GetStatusLine(int selectedCount) override;
  std::map<int, bool> GetSortableColumns() const override { return {}; }
  void Sort(int, bool) override {}
  bool CanNavigateInto(const std::string&) override { return false; }
  Result<Navigation> NavigateInto(const std::string&) override { return Navigation{}; }
  Result<ItemPtr> GetItem(const std::string& id) override;
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) override;
  Status DeleteItems(const std::vector<std::string>& ids) override;
  Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) override;
  Status WriteFile(const std::string& id, ByteSpan data) override;
  void invalidate() override { items.clear(); }

 private:
  Status ensureLoaded();
  Status rewriteFile(const std::vector<TZXItem>& kept);
  Status appendRawData(ByteSpan blocks);

  std::string sourcePath;
  SourcePtr parent;
  std::vector<TZXItem> items;
  /// The items of the last listing the panel was given, for naming stale IDs.
  std::vector<TZXItem> shown;
  std::string version;
};

std::shared_ptr<TZXDataSource> NewTZXDataSource(const std::string& path, SourcePtr parent);

/// The ".tzx" factory: reads the entry through `parent`, validates it and opens it.
Result<SourcePtr> OpenTZX(const std::string& id, SourcePtr parent);

}  // namespace tolvane
