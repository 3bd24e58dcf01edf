// Panel source listing the memory pages of a Z80 snapshot.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/z80.hpp"
#include "snapshot/program_item.hpp"
#include "snapshot/z80_item.hpp"
#include "sources/datasource.hpp"
#include "sources/listed_check.hpp"

namespace tolvane {

/// Lists a snapshot's pages with names and start addresses by machine.
/// Uncompressed pages are edited in place; nothing is imported or deleted.
class Z80DataSource : public DataSource, public Invalidatable {
 public:
  Z80DataSource(std::string path, SourcePtr parentSource)
      : sourcePath(std::move(path)), parent(std::move(parentSource)) {}

  PanelType GetType() const override { return "z80"; }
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

  /// Puts `data` into the page of block `index` (compressing it again where the file
  /// keeps it compressed) and writes the file back through the parent, once the
  /// snapshot as it is now on disk still holds the listed page there.
  Status writePage(int index, const ListedItem& listed, ByteSpan data);

 private:
  Status ensureLoaded();

  std::string sourcePath;
  SourcePtr parent;
  std::vector<std::shared_ptr<Z80Item>> items;
  std::optional<Z80Snapshot> snapshot;
  /// Listed after the memory when the system variables point to a program.
  std::shared_ptr<SnapshotProgramItem> program;
};

std::shared_ptr<Z80DataSource> NewZ80DataSource(std::string path, SourcePtr parent);

/// Extension registry factory for ".z80".
Result<SourcePtr> Z80SourceFactory(const std::string& id, SourcePtr parent);

}  // namespace tolvane
