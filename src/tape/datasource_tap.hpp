// The files of a TAP image as a panel source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sources/datasource.hpp"
#include "tape/tap_item.hpp"

namespace tolvane {

/// Lists a TAP in tape order (never sorted). Reads the whole image through the parent
/// on every operation and writes the whole rebuilt image back after each change.
class TAPDataSource : public DataSource, public StringRenamer, public Invalidatable {
 public:
  TAPDataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "tap"; }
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
  std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) override;
  Status DeleteItems(const std::vector<std::string>& ids) override;
  Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) override;
  Status WriteFile(const std::string& id, ByteSpan data) override;
  /// Gives a file the first 10 bytes of the new name, padded with spaces.
  Status RenameItem(const std::string& id, const std::string& newName) override;
  void invalidate() override { items.clear(); }

 private:
  Status ensureLoaded();
  /// Rebuilds the image from `list` and writes it through the parent.
  Status save(const std::vector<TAPItem>& list);

  std::string sourcePath;
  SourcePtr parent;
  std::vector<TAPItem> items;
  /// The items of the last listing the panel was given, for naming stale IDs.
  std::vector<TAPItem> shown;
  int sortColumn = 0;
  bool sortAsc = true;
};

std::shared_ptr<TAPDataSource> NewTAPDataSource(const std::string& path, SourcePtr parent);

/// The ".tap" factory: reads the entry through `parent`, validates it and opens it.
Result<SourcePtr> OpenTAP(const std::string& id, SourcePtr parent);

}  // namespace tolvane
