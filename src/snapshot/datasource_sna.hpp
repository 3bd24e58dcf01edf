// Panel source listing the memory regions of an SNA snapshot.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/sna.hpp"
#include "snapshot/program_item.hpp"
#include "snapshot/sna_item.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// Lists "RAM dump" and, for 128K snapshots, the extra banks in file order.
/// Regions are edited in place; nothing is imported, deleted or renamed.
class SNADataSource : public DataSource, public Invalidatable {
 public:
  SNADataSource(std::string path, SourcePtr parentSource)
      : sourcePath(std::move(path)), parent(std::move(parentSource)) {}

  PanelType GetType() const override { return "sna"; }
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
  void invalidate() override;

 private:
  Status ensureLoaded();
  SNAItem::WriteHandler makeWriteHandler(int index);
  /// Region `index` of a snapshot: 0 the RAM dump, 1 on the extra banks; none past the last.
  static std::optional<SNAItem> regionItem(const SNASnapshot& snap, int index, SNAItem::WriteHandler onWrite);

  std::string sourcePath;
  SourcePtr parent;
  std::vector<std::shared_ptr<SNAItem>> items;
  std::optional<SNASnapshot> snapshot;
  /// Listed after the memory when the system variables point to a program.
  std::shared_ptr<SnapshotProgramItem> program;
};

std::shared_ptr<SNADataSource> NewSNADataSource(std::string path, SourcePtr parent);

/// Extension registry factory for ".sna".
Result<SourcePtr> SNASourceFactory(const std::string& id, SourcePtr parent);

}  // namespace tolvane
