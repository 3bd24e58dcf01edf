// Listing, navigation and every change of one ZIP archive level.
#include "zip/datasource_zip.hpp"

#include <dirent.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <typeinfo>
#include <unordered_set>

#include "fs/datasource_fs.hpp"
#include "fs/file_item.hpp"
#include "helpers/format.hpp"
#include "helpers/safe_file.hpp"
#include "zip/zip.hpp"

namespace tolvane {

namespace {

// A level's virtual directory is the id of the folder it lists ("docs/sub/"), or "".
std::string joinEntryPath(const std::string& dir, const std::string& name) {
  // With an empty directory the name stands alone; "docs/sub/" plus "a.txt" gives
  // "docs/sub/a.txt", and "docs" plus "a.txt" gives "docs/a.txt".
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Walks a host directory tree in lexical order. Symbolic links are never followed (a
// link may lead out of the tree or loop): an archive holds no links here, so each one
// is left out with a line in `skipped`, dangling ones too. Devices, pipes and sockets
// are skipped, since reading them could block or never end.
Status walkHostTree(const std::string& hostPath, const std::string& entryPath, std::vector<ZipEntry>& out,
                    std::vector<std::string>& skipped) {
  // The folder's own entry is pushed before any of its children, with only its rwx bits and its
  // modification time, so each folder precedes everything below it in `out`.
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) return Fail(HostError("stat", hostPath, errno));
  ZipEntry dir;
  dir.EntryPath = entryPath;
  dir.IsDir = true;
  dir.Mode = st.st_mode & 0777;
  dir.MTime = st.st_mtime;
  out.push_back(std::move(dir));

  // All names are read and the handle is closed before any recursion, so a deep tree never holds
  // more than one directory open at a time.
  DIR* d = ::opendir(hostPath.c_str());
  if (d == nullptr) return Fail(HostError("open", hostPath, errno));
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, so errno is cleared first and read
  // afterwards to tell the two apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  int readErr = errno;
  ::closedir(d);
  if (readErr != 0) return Fail(HostError("readdir", hostPath, readErr));
  // Sorting makes the entry order independent of the order readdir happens to return.
  std::sort(names.begin(), names.end());

  for (const auto& n : names) {
    std::string path = hostPath + "/" + n;
    std::string entry = entryPath + "/" + n;
    struct stat est {};
    // lstat rather than stat is used so that a link is seen as a link here and not as whatever it
    // points to.
    if (::lstat(path.c_str(), &est) != 0) return Fail(HostError("lstat", path, errno));
    if (S_ISLNK(est.st_mode)) {
      skipped.push_back(fmt::format("{}: a symbolic link; an archive cannot hold links", entry));
      continue;
    }
    if (S_ISDIR(est.st_mode)) {
      if (auto s = walkHostTree(path, entry, out, skipped); !s) return s;
      continue;
    }
    // Devices, pipes and sockets are dropped without adding a line to `skipped`.
    if (!S_ISREG(est.st_mode)) continue;
    ZipEntry file;
    file.EntryPath = entry;
    file.Mode = est.st_mode & 0777;
    file.MTime = est.st_mtime;
    // Only the path is captured: the host file is opened when the reader is requested, not during
    // the walk.
    file.Open = [path]() { return HostFileReader::Open(path); };
    out.push_back(std::move(file));
  }
  return Ok();
}

// Lower-cased keys are built once, an index permutation is sorted, and then the items are moved
// into that order. std::sort gives ties no fixed order.
void sortItems(std::vector<ZIPItem>& items, int column, bool asc) {
  std::vector<std::string> keys(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys[i] = ToLowerASCII(items[i].Name);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ZIPItem& x = items[a];
    const ZIPItem& y = items[b];
    // This check comes before the direction is applied, so folders stay ahead of files in both
    // ascending and descending order.
    if (x.IsDir != y.IsDir) return x.IsDir;
    int c;
    if (column == 1) {
      c = x.Size < y.Size ? -1 : (x.Size > y.Size ? 1 : 0);
    } else if (column == 3) {
      c = x.MTime < y.MTime ? -1 : (x.MTime > y.MTime ? 1 : 0);
    } else {
      c = keys[a].compare(keys[b]);
    }
    return asc ? c < 0 : c > 0;
  });
  std::vector<ZIPItem> sorted;
  sorted.reserve(items.size());
  for (auto i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace

ZIPDataSource::ZIPDataSource(std::string archive, std::string dir, SourcePtr par,
                             std::shared_ptr<ExtensionRegistry> registry)
    : archivePath(std::move(archive)),
      virtualDir(std::move(dir)),
      parent(std::move(par)),
      extensions(std::move(registry)) {}

std::shared_ptr<ZIPDataSource> NewZIPDataSource(const std::string& archivePath, const std::string& dir,
                                                SourcePtr parent,
                                                std::shared_ptr<ExtensionRegistry> registry) {
  return std::make_shared<ZIPDataSource>(archivePath, dir, std::move(parent), std::move(registry));
}

// The archive ID has to be a host path, so only a filesystem parent is accepted; the new root
// level shares that parent's extension registry.
Result<SourcePtr> OpenZIPArchive(const std::string& id, SourcePtr parent) {
  auto fs = std::dynamic_pointer_cast<FsDataSource>(parent);
  if (!fs) return Errorf("cannot open a ZIP archive inside another container: {}", id);
  return SourcePtr(NewZIPDataSource(id, "", parent, fs->Extensions()));
}

std::vector<Column> ZIPDataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow},
          {"Length", 10, colors::Yellow},
          {"Method", 10, colors::Yellow},
          {"Modified", 1, colors::Yellow, kModifiedColumnMinWidth}};
}

// Only the wanted order is recorded here. The next ensureLoaded sees a different loadedColumn or
// loadedAsc and reads and sorts again.
void ZIPDataSource::Sort(int column, bool asc) {
  std::lock_guard lock(mu);
  sortColumn = column;
  sortAsc = asc;
}

// Dropping `items` makes the next ensureLoaded read the archive even when its stamp has not
// changed.
void ZIPDataSource::invalidate() {
  std::lock_guard lock(mu);
  items.reset();
}

Result<ZIPDataSource::ItemList> ZIPDataSource::ensureLoaded() {
  // The host folder holding the archive vouches for it; taken before the read, so a
  // write during the read leaves a newer stamp behind.
  SourcePtr host = parent;
  while (host && host->GetType() == "zip") host = host->GetParentSource();
  // Without a stamp (no host source, or none known), the cached list is never reused and each call
  // reads the archive.
  const std::optional<FileStamp> stamp = host ? host->StampOf(archivePath) : std::nullopt;
  int column;
  bool asc;
  {
    std::lock_guard lock(mu);
    column = sortColumn;
    asc = sortAsc;
    if (stamp && items && loadedStamp == stamp && loadedColumn == column && loadedAsc == asc) return items;
  }
  // The archive is read and sorted outside the lock. Two threads can therefore both read, and the
  // last one to store wins; callers keep the list they were returned either way.
  auto loaded = ReadZIP(archivePath, virtualDir);
  if (!loaded) return std::unexpected(loaded.error());
  sortItems(*loaded, column, asc);
  auto list = std::make_shared<const std::vector<ZIPItem>>(std::move(*loaded));
  std::lock_guard lock(mu);
  items = list;
  loadedStamp = stamp;
  loadedColumn = column;
  loadedAsc = asc;
  return list;
}

// A failed load and a missing ID both come back as nullopt.
std::optional<ZIPItem> ZIPDataSource::findLoaded(const std::string& id) {
  auto loaded = ensureLoaded();
  if (!loaded) return std::nullopt;
  for (const auto& it : **loaded) {
    if (it.ID() == id) return it;
  }
  return std::nullopt;
}

// The baseline is `shown`, the listing last given to the panel. Before any listing, an empty list
// stands in for it.
Status ZIPDataSource::checkListed(const ItemList& loaded, const std::vector<std::string>& ids) const {
  ItemList before;
  {
    std::lock_guard lock(mu);
    before = shown;
  }
  return CheckAllListed(before ? *before : std::vector<ZIPItem>{}, *loaded, ids);
}

// For virtualDir "docs/sub/", path becomes "docs/sub", upper becomes "docs/", and that level has
// to list a folder whose FullPath is "docs/sub"; otherwise the error names "sub". The root level
// always passes.
Status ZIPDataSource::checkLevel() const {
  if (virtualDir.empty()) return Ok();
  // The level's own folder, listed one level up.
  const std::string path = virtualDir.substr(0, virtualDir.size() - (IsFolderID(virtualDir) ? 1 : 0));
  const auto slash = path.rfind('/');
  const std::string upper = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  auto above = ReadZIP(archivePath, upper);
  if (!above) return std::unexpected(above.error());
  for (const auto& it : *above) {
    if (it.IsDir && it.FullPath == path) return Ok();
  }
  return ChangedOnDisk(path.substr(slash == std::string::npos ? 0 : slash + 1));
}

Status ZIPDataSource::WriteBack(const ListedItem& listed, ByteSpan data) {
  const auto fresh = findLoaded(listed.ID);
  // CheckStillListed is handed null when the entry is gone, so `fresh` is dereferenced below only
  // after that check has passed.
  if (auto same = CheckStillListed(listed, fresh ? &*fresh : nullptr); !same) return same;
  MemoryReader r(Bytes(data.begin(), data.end()));
  auto st = ReplaceFileInZIP(archivePath, fresh->FullPath, r);
  if (!st) return Errorf("failed to save to ZIP: {}", st.error().message);
  invalidate();
  return Ok();
}

ItemPtr ZIPDataSource::handOut(ZIPItem item) {
  // The copy keeps this source alive for its write-back; the listing never does.
  if (auto self = weak_from_this().lock(); self && !item.IsDir) {
    // The aliasing constructor shares ownership of the whole source while pointing at its
    // ItemWriteBack base. Folders get no writer, and neither does anything when the source is not
    // owned by a shared_ptr.
    item.Writer = WriteBackLink(std::shared_ptr<ItemWriteBack>(self, static_cast<ItemWriteBack*>(this)));
  }
  return std::make_shared<ZIPItem>(std::move(item));
}

bool ZIPDataSource::isContainer(const ZIPItem& it) const {
  return !it.IsDir && it.HasSafeName() && extensions && extensions->IsContainerName(it.Name);
}

Result<std::vector<DisplayRow>> ZIPDataSource::GetDisplayRows() {
  auto loaded = ensureLoaded();
  if (!loaded) return std::unexpected(loaded.error());
  std::vector<DisplayRow> rows;
  rows.reserve((*loaded)->size());
  for (const auto& it : **loaded) {
    DisplayRow r;
    r.ID = it.ID();
    r.Name = it.Name;
    r.IsDir = it.IsDir;
    std::string size = it.IsDir               ? "<DIR>"
                       : it.Size < 1000000000 ? fmt::format("{}", it.Size)
                                              : FormatSize(it.Size);
    r.Cells.push_back(CellValue{std::move(size), Align::Right, Color{}});
    r.Cells.push_back(CellValue{it.Method, Align::Right, Color{}});
    r.Cells.push_back(CellValue{it.MTime >= 0 ? FormatModified(it.MTime) : "", Align::Left, Color{}});
    if (!it.IsDir) r.Size = it.Size;
    if (!it.HasSafeName()) {
      r.CustomColor = colors::Red;  // a name that would point outside any directory it is copied to
    } else if (isContainer(it)) {
      r.CustomColor = colors::LightGreen;
    }
    rows.push_back(std::move(r));
  }
  std::lock_guard lock(mu);
  // This listing becomes the baseline that checkListed and GetItem compare later changes against.
  shown = *loaded;
  return rows;
}

// Counts come only from the cached list and trigger no read, so they are zero when nothing has
// been loaded since the last invalidate.
std::string ZIPDataSource::GetStatusLine(int selectedCount) {
  int dirs = 0, files = 0;
  {
    std::lock_guard lock(mu);
    if (items) {
      for (const auto& it : *items) (it.IsDir ? dirs : files)++;
    }
  }
  std::string s = fmt::format("Dirs: {} | Files: {}", dirs, files);
  if (selectedCount > 0) s += fmt::format(" | Selected: {}", selectedCount);
  return s;
}

bool ZIPDataSource::CanNavigateInto(const std::string& id) {
  auto it = findLoaded(id);
  if (!it) return false;
  return it->IsDir || isContainer(*it);
}

Result<Navigation> ZIPDataSource::NavigateInto(const std::string& id) {
  auto loaded = ensureLoaded();
  if (!loaded) return std::unexpected(loaded.error());
  for (const auto& it : **loaded) {
    if (it.ID() != id) continue;
    // A folder opens a new level whose virtual directory is the folder's ID and whose parent is
    // this source. This needs the source to be owned by a shared_ptr.
    if (it.IsDir) return Navigation{NewZIPDataSource(archivePath, it.ID(), shared_from_this(), extensions), ""};
    // For a file, no source is returned, only its lower-cased extension, so that the caller can
    // pick a container factory.
    return Navigation{nullptr, ToLowerASCII(it.GetMetadata().FS->Ext)};
  }
  return Fail("item not found");
}

Result<ItemPtr> ZIPDataSource::GetItem(const std::string& id) {
  auto it = findLoaded(id);
  if (!it) {
    // An entry the panel was shown went away: named as listed, never by its ID.
    std::lock_guard lock(mu);
    if (shown) {
      for (const auto& listed : *shown) {
        // An entry that was shown but is now gone is reported under its listed name.
        if (listed.ID() == id) return ChangedOnDisk(listed.String());
      }
    }
    return Errorf("item not found: {}", id);
  }
  return handOut(std::move(*it));
}

Result<std::vector<ItemPtr>> ZIPDataSource::GetItems(const std::vector<std::string>& ids) {
  std::vector<ItemPtr> out;
  auto loaded = ensureLoaded();
  if (!loaded) return std::unexpected(loaded.error());
  // A single changed ID fails the whole request, so no items are returned in that case.
  if (auto same = checkListed(*loaded, ids); !same) return std::unexpected(same.error());
  std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  // Items are returned in listing order, not in the order of `ids`, and a repeated ID yields a
  // single item.
  for (const auto& it : **loaded) {
    if (wanted.contains(it.ID())) out.push_back(handOut(it));
  }
  return out;
}

// New entries are appended to `entries`, which is shared across a batch; they are not written
// here.
Status ZIPDataSource::folderEntries(const PanelItem& item, const std::string& targetName,
                                   std::vector<ZipEntry>& entries, std::vector<std::string>& refused,
                                   std::vector<std::string>& skipped) const {
  if (const auto* zi = dynamic_cast<const ZIPItem*>(&item)) {
    if (!zi->HasSafeName()) return Errorf("refused entry with unsafe name: {}", zi->FullPath);
    auto got = EntriesFromZIPDirectory(*zi, joinEntryPath(virtualDir, targetName), refused);
    if (!got) return std::unexpected(got.error());
    entries.insert(entries.end(), std::make_move_iterator(got->begin()), std::make_move_iterator(got->end()));
    return Ok();
  }
  if (const auto* fi = dynamic_cast<const FileItem*>(&item)) {
    return walkHostTree(fi->FullPath, joinEntryPath(virtualDir, targetName), entries, skipped);
  }
  return Fail("only host and archive folders can be copied here");
}

std::vector<Status> ZIPDataSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  std::vector<ZipEntry> entries;
  std::vector<std::vector<std::string>> refused;
  std::vector<std::vector<std::string>> skipped;
  // The level is checked once for the whole batch, and a failure is returned by every request.
  const Status level = checkLevel();
  auto statuses = RunImportBatch(
      batch, gate,
      [&](const ImportRequest& r) -> Status {
        // The slots are added before the level check, so `refused` and `skipped` grow once per
        // callback even when the request fails.
        refused.emplace_back();
        skipped.emplace_back();
        if (!level) return level;
        ItemMetadata md = r.Item->GetMetadata();
        if (md.FS && md.FS->IsDir) {
          return folderEntries(*r.Item, r.TargetName, entries, refused.back(), skipped.back());
        }
        ZipEntry e;
        e.EntryPath = joinEntryPath(virtualDir, r.TargetName);
        const PanelItem* item = r.Item;
        // Only a raw pointer is kept, so the item must outlive the commit below, which is when the
        // reader is finally opened.
        e.Open = [item] { return item->GetReader(); };
        if (md.Permissions) e.Mode = *md.Permissions & 0777;
        if (md.ModTime) e.MTime = static_cast<std::time_t>(*md.ModTime);
        entries.push_back(std::move(e));
        return Ok();
      },
      [&]() -> Status {
        // All the gathered entries are written in one AddFilesToZIP call, which means one rewrite
        // of the archive per batch.
        if (auto s = AddFilesToZIP(archivePath, std::move(entries)); !s) return s;
        invalidate();
        return Ok();
      });
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    // The entries were already written. A request that otherwise succeeded is still reported as
    // failed when names were refused or links were skipped, and refused names take precedence.
    if (statuses[i] && !refused[i].empty()) {
      statuses[i] = Errorf("refused entries with unsafe names: {}", fmt::join(refused[i], ", "));
    } else if (statuses[i] && !skipped[i].empty()) {
      statuses[i] = Errorf("{} entries skipped:\n{}", skipped[i].size(), fmt::join(skipped[i], "\n"));
    }
  }
  return statuses;
}

Status ZIPDataSource::ImportItem(const PanelItem& item, const std::string& targetName) {
  if (auto level = checkLevel(); !level) return level;
  ItemMetadata md = item.GetMetadata();
  if (md.FS && md.FS->IsDir) {
    std::vector<ZipEntry> entries;
    std::vector<std::string> refused;
    std::vector<std::string> skipped;
    if (auto s = folderEntries(item, targetName, entries, refused, skipped); !s) return s;
    if (auto s = AddFilesToZIP(archivePath, std::move(entries)); !s) return s;
    invalidate();
    // These are reported only after the write and the invalidate, so the archive already holds the
    // rest of the folder.
    if (!refused.empty()) return Errorf("refused entries with unsafe names: {}", fmt::join(refused, ", "));
    if (!skipped.empty()) return Errorf("{} entries skipped:\n{}", skipped.size(), fmt::join(skipped, "\n"));
    return Ok();
  }

  std::string name = joinEntryPath(virtualDir, targetName);
  auto reader = item.GetReader();
  if (!reader) return std::unexpected(reader.error());
  std::optional<std::uint32_t> mode;
  if (md.Permissions) mode = *md.Permissions & 0777;
  std::optional<std::time_t> mtime;
  if (md.ModTime) mtime = static_cast<std::time_t>(*md.ModTime);
  auto st = AddFileToZIP(archivePath, name, **reader, mode, mtime);
  (*reader)->Close();
  if (!st) return st;
  invalidate();
  return Ok();
}

Status ZIPDataSource::DeleteItems(const std::vector<std::string>& ids) {
  auto loaded = ensureLoaded();
  if (!loaded) return Errorf("error loading ZIP: {}", loaded.error().message);
  if (auto same = checkListed(*loaded, ids); !same) return same;
  std::unordered_set<std::string> wanted(ids.begin(), ids.end());
  std::vector<std::string> paths;
  std::unordered_set<std::string> seen;
  for (const auto& it : **loaded) {
    // `seen` removes duplicate IDs. Folder IDs keep their trailing "/" so that the delete also
    // takes every entry below the folder.
    if (wanted.contains(it.ID()) && seen.insert(it.ID()).second) paths.push_back(it.ID());
  }
  if (auto s = DeleteItemsFromZIP(archivePath, paths); !s) return s;
  invalidate();
  return Ok();
}

// FileSize, ReadFile and WriteFile address entries by name and do not make the listing check that
// WriteBack makes.
Result<std::uint64_t> ZIPDataSource::FileSize(const std::string& id) { return ZIPEntrySize(archivePath, id); }

Result<Bytes> ZIPDataSource::ReadFile(const std::string& id, std::uint64_t limit) {
  return ReadFileFromZIP(archivePath, id, limit);
}

Status ZIPDataSource::WriteFile(const std::string& id, ByteSpan data) {
  MemoryReader r(Bytes(data.begin(), data.end()));
  if (auto s = ReplaceFileInZIP(archivePath, id, r); !s) return s;
  invalidate();
  return Ok();
}

Status ZIPDataSource::RenameItem(const std::string& id, const std::string& newName) {
  // An entry with an unsafe name is listed whole at the root; renaming it gives it a new whole name.
  std::string newPath = newName;
  // For "docs/a.txt" and "b.txt" the new path is "docs/b.txt"; for "docs/sub/" and "new", path
  // "docs/sub" becomes "docs/new"; a root entry simply takes the new name.
  const std::string path = IsFolderID(id) ? id.substr(0, id.size() - 1) : id;
  auto slash = path.rfind('/');
  if (IsSafeEntryName(path) && slash != std::string::npos) newPath = path.substr(0, slash) + "/" + newName;
  // An unchanged name returns before anything is read or checked.
  if (newPath == path) return Ok();
  auto loaded = ensureLoaded();
  if (!loaded) return std::unexpected(loaded.error());
  if (auto same = checkListed(*loaded, {id}); !same) return same;
  if (auto s = RenameItemInZIP(archivePath, id, newPath); !s) return s;
  invalidate();
  return Ok();
}

}  // namespace tolvane
