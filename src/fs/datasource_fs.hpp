// The host file system as a panel source: one directory per source.
#pragma once

#include <compare>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fs/file_item.hpp"
#include "fs/host_names.hpp"
#include "helpers/safe_file.hpp"
#include "sources/datasource.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

/// Lists a host directory (one readdir pass, one stat per entry); hidden files included,
/// an unreadable directory lists as empty.
std::vector<FileItem> GetFiles(const std::string& path);

/// One listed entry as the source keeps it; the full path is derived, not stored, so
/// a 100,000-entry listing holds one string per entry.
struct FsEntry {
  std::string Name;
  std::int64_t Size = 0;
  bool IsDir = false;
  std::int64_t MTime = 0;  ///< modification time, seconds since 1970
};

/// The entries of a host directory, unsorted (what GetFiles returns, without paths);
/// empty when the directory cannot be read.
std::vector<FsEntry> ListEntries(const std::string& path);
/// The entries of a host directory, unsorted; fails when it cannot be opened (gone,
/// not a directory, no permission).
Result<std::vector<FsEntry>> ReadDirectory(const std::string& path);

/// Called with the folder's path at the start of every ReadDirectory, on the thread
/// that lists. Tests set one that blocks, to play a file system that stops answering;
/// an empty function (the default) means none.
void SetReadDirectoryHook(std::function<void(const std::string& path)> hook);

/// The absolute, lexically normal form of a path (no symbolic links resolved).
std::string AbsolutePath(const std::string& path);

/// Told the bytes written so far after each chunk of a copy; false stops the copy there.
using CopyChunkGate = std::function<bool(std::uint64_t written)>;

/// A file or folder of the host, told apart from every other one.
struct HostIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const HostIdentity&) const = default;
};

/// The files, folders and links one batch has made in host folders. A later item of the
/// batch never replaces them or merges into them: on a folder that ignores case,
/// "A.txt" and "a.txt" of one batch land on one name, and the second must not quietly
/// take the first one's place.
class BatchWrites {
 public:
  void Add(HostIdentity id) { made_.insert(id); }
  [[nodiscard]] bool Contains(HostIdentity id) const { return made_.contains(id); }

 private:
  std::set<HostIdentity> made_;
};

/// What a write into a host folder may replace at its target's name.
enum class Overwrite {
  Nothing,   ///< the name must be free when the entry takes it
  NotOurs,   ///< an entry that was there before the batch (a file replaced, a folder merged
             ///< into), never one the batch made
  Anything,  ///< whatever is there
};

/// The rules for one write into a host folder.
struct HostWrite {
  Overwrite overwrite = Overwrite::Anything;
  /// Where the entries written are recorded, and what NotOurs keeps; may be null.
  BatchWrites* batch = nullptr;
};

class FsDataSource : public DataSource, public StringRenamer {
 public:
  FsDataSource(std::string path, SourcePtr parent, std::shared_ptr<ExtensionRegistry> registry);

  PanelType GetType() const override { return "filesystem"; }
  std::string GetPath() const override { return path; }
  std::string GetVirtualDir() const override { return ""; }
  SourcePtr GetParentSource() override;
  std::vector<Column> GetColumns() const override;
  Result<std::vector<DisplayRow>> GetDisplayRows() override;
  std::string GetStatusLine(int selectedCount) override;
  std::map<int, bool> GetSortableColumns() const override { return {{0, true}, {1, true}, {2, true}}; }
  void Sort(int column, bool asc) override {
    sortColumn = column;
    sortAsc = asc;
  }
  bool CanNavigateInto(const std::string& id) override;
  Result<Navigation> NavigateInto(const std::string& id) override;
  Result<ItemPtr> GetItem(const std::string& id) override;
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) override;
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  /// ImportItem that reports each chunk written (a file, or every file of a folder)
  /// to `gate`; when it says stop, the file being written is dropped, and what a
  /// folder copy finished before stays. `how` says what may be replaced: a file whose
  /// name is taken by an entry it may not replace fails with kNameTakenMessage, with
  /// nothing written. A folder's symbolic links are copied as links (the same target
  /// text, never followed, dangling ones too); entries of a folder that cannot be
  /// made (a name taken inside, a link the folder cannot hold, a FIFO) are skipped and
  /// named in the result once the rest is copied.
  Status ImportItemInChunks(const PanelItem& item, const std::string& targetName, const CopyChunkGate& gate,
                            const HostWrite& how = {});
  /// Writes `data` as the file `name` of this folder under the rules of `how`.
  Status WriteEntry(const std::string& name, ByteSpan data, const HostWrite& how);
  /// The identity of the entry `name` of this folder now (a symbolic link followed, a
  /// dangling one itself); none when there is no such entry.
  std::optional<HostIdentity> IdentityOf(const std::string& name) const;
  /// How writes match names to entries (see HostNames); folders entered from here
  /// inherit it.
  void SetHostNames(std::shared_ptr<const HostNames> n) { names = std::move(n); }
  Status DeleteItems(const std::vector<std::string>& ids) override;
  /// From stat (following a link, as reading does), for a regular file whose times
  /// are settled.
  std::optional<FileStamp> StampOf(const std::string& id) override;
  /// The size of a regular file (a symbolic link is followed); anything else fails
  /// with "%s: not a regular file".
  Result<std::uint64_t> FileSize(const std::string& id) override;
  Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) override;
  Status WriteFile(const std::string& id, ByteSpan data) override;
  Status RenameItem(const std::string& id, const std::string& newName) override;

  const std::shared_ptr<ExtensionRegistry>& Extensions() const { return extensions; }

  /// Lets the next listing reuse another source's fresh listing of the same directory
  /// instead of reading it again (two panels opened on one directory at start).
  void ReuseListingOnce(const FsDataSource& other);
  /// A new source on the same folder, with the same parent and order, not yet listed:
  /// what another thread lists while this one stays as it is.
  std::shared_ptr<FsDataSource> Fresh() const;

 private:
  const FsEntry* find(const std::string& id) const;
  std::string fullPath(const FsEntry& e) const;
  FileItem toItem(const FsEntry& e) const;

  std::string path;
  SourcePtr parent;
  std::vector<FsEntry> items;  ///< the last listing, sorted
  /// Name -> position in `items`, rebuilt with every listing (views into `items`).
  std::unordered_map<std::string_view, std::size_t> byName;
  int dirCount = 0;  ///< counted with every listing, so the status line costs nothing
  int fileCount = 0;
  bool reuseListing = false;
  int sortColumn = 0;
  bool sortAsc = true;
  std::shared_ptr<ExtensionRegistry> extensions;
  std::shared_ptr<const HostNames> names = KernelHostNames();
};

std::shared_ptr<FsDataSource> NewFsDataSource(const std::string& path, SourcePtr parent,
                                              std::shared_ptr<ExtensionRegistry> registry);

/// Copies a host file's bytes (or any item's) to `target` through a temporary file in the
/// target's directory, so an existing file is replaced only once the copy is complete.
/// When `gate` says stop the copy fails with "stopped", the temporary file is removed
/// and the target is left as it was. With `mayReplace` set, an entry at the target's
/// name is replaced only when it agrees (see ReplaceFileAtomic).
Status CopyItemToHostFile(const PanelItem& item, const std::string& target,
                          std::optional<std::uint32_t> permissions, const CopyChunkGate& gate = {},
                          const ReplaceCheck& mayReplace = {});

/// Removes a path and everything below it without following symbolic links.
Status RemoveTree(const std::string& path);

}  // namespace tolvane
