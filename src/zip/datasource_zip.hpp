// One directory level of a ZIP archive as a panel source.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sources/image_source.hpp"
#include "sources/extension_registry.hpp"
#include "zip/zip.hpp"
#include "zip/zip_item.hpp"

namespace tolvane {

/// Lists one level of an archive on the host file system. The archive's directory is
/// read again for every listing and lookup, unless the host folder's stamp of the
/// archive (see FileStamp) is the one it had at the last read, so the panel always
/// shows what is on disk.
/// Every change aimed at listed entries (an edit written back, delete, rename, a copy
/// out, an import into a listed folder) first checks that they are still there as
/// listed, and otherwise writes nothing.
class ZIPDataSource : public DataSource, public StringRenamer, public Invalidatable, public ItemWriteBack {
 public:
  ZIPDataSource(std::string archivePath, std::string virtualDir, SourcePtr parent,
                std::shared_ptr<ExtensionRegistry> registry);

  PanelType GetType() const override { return "zip"; }
  std::string GetPath() const override { return archivePath; }
  std::string GetVirtualDir() const override { return virtualDir; }
  SourcePtr GetParentSource() override { return parent; }
  std::vector<Column> GetColumns() const override;
  Result<std::vector<DisplayRow>> GetDisplayRows() override;
  std::string GetStatusLine(int selectedCount) override;
  std::map<int, bool> GetSortableColumns() const override { return {{0, true}, {1, true}, {3, true}}; }
  void Sort(int column, bool asc) override;
  bool CanNavigateInto(const std::string& id) override;
  Result<Navigation> NavigateInto(const std::string& id) override;
  Result<ItemPtr> GetItem(const std::string& id) override;
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) override;
  Status DeleteItems(const std::vector<std::string>& ids) override;
  /// An entry's uncompressed size as the archive's central directory gives it.
  Result<std::uint64_t> FileSize(const std::string& id) override;
  Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) override;
  Status WriteFile(const std::string& id, ByteSpan data) override;
  Status RenameItem(const std::string& id, const std::string& newName) override;
  void invalidate() override;
  /// Replaces the listed entry's content, once the archive still holds it as listed.
  Status WriteBack(const ListedItem& listed, ByteSpan data) override;

 private:
  /// The entries that copy a host or archive folder here under targetName. Names of an
  /// archive folder that are unsafe go to `refused`; the symbolic links of a host folder,
  /// which an archive does not hold, go to `skipped` as lines.
  Status folderEntries(const PanelItem& item, const std::string& targetName, std::vector<ZipEntry>& entries,
                       std::vector<std::string>& refused, std::vector<std::string>& skipped) const;
  using ItemList = std::shared_ptr<const std::vector<ZIPItem>>;

  /// Reads this level again, sorts it in the current order and keeps it in `items`;
  /// the caller may keep using the returned list without holding the lock.
  Result<ItemList> ensureLoaded();
  std::optional<ZIPItem> findLoaded(const std::string& id);
  /// The item linked to this source's write-back.
  ItemPtr handOut(ZIPItem item);
  /// Ok when every ID names an entry of `loaded` as the panel listed it.
  Status checkListed(const ItemList& loaded, const std::vector<std::string>& ids) const;
  /// Ok when the folder this level lists is still in the archive.
  Status checkLevel() const;
  bool isContainer(const ZIPItem& it) const;

  std::string archivePath;
  std::string virtualDir;
  SourcePtr parent;
  std::shared_ptr<ExtensionRegistry> extensions;

  // A background import empties `items` while the UI thread lists; everything below
  // is touched only under `mu`.
  mutable std::mutex mu;
  ItemList items;  ///< null or the last listing; never changed in place
  /// The archive's stamp when `items` was read (none when unknown), and the order it
  /// was sorted in; both must hold for `items` to be used again without a read.
  std::optional<FileStamp> loadedStamp;
  int loadedColumn = -1;
  bool loadedAsc = true;
  ItemList shown;  ///< the last listing the panel was given
  int sortColumn = 0;
  bool sortAsc = true;
};

std::shared_ptr<ZIPDataSource> NewZIPDataSource(const std::string& archivePath, const std::string& dir,
                                                SourcePtr parent,
                                                std::shared_ptr<ExtensionRegistry> registry);

/// The ".zip" factory: opens the archive at a host path listed by a filesystem source.
/// An archive inside another container is refused: its ID is no host path.
Result<SourcePtr> OpenZIPArchive(const std::string& id, SourcePtr parent);

}  // namespace tolvane
