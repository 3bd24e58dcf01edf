// Host directory listing, sorting, navigation and file operations.
#include "fs/datasource_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "core/read_watch.hpp"
#include "helpers/format.hpp"
#include "helpers/safe_file.hpp"
#include "zip/zip.hpp"

namespace tolvane {

namespace stdfs = std::filesystem;

std::string AbsolutePath(const std::string& p) {
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(p, ec);
  if (ec) abs = stdfs::path("/") / p;  // no current directory: anchor at the root
  std::string s = abs.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

static std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::vector<FsEntry> ListEntries(const std::string& path) {
  auto entries = ReadDirectory(path);
  return entries ? std::move(*entries) : std::vector<FsEntry>{};
}

namespace {

// The hook is read on every listing thread and set by tests: a shared copy under a lock.
std::mutex g_readDirectoryHookMu;
std::shared_ptr<const std::function<void(const std::string&)>> g_readDirectoryHook;
std::atomic<bool> g_hasReadDirectoryHook{false};

void callReadDirectoryHook(const std::string& path) {
  if (!g_hasReadDirectoryHook.load(std::memory_order_acquire)) return;
  std::shared_ptr<const std::function<void(const std::string&)>> hook;
  {
    std::lock_guard lock(g_readDirectoryHookMu);
    hook = g_readDirectoryHook;
  }
  if (hook && *hook) (*hook)(path);
}

}  // namespace

void SetReadDirectoryHook(std::function<void(const std::string& path)> hook) {
  std::lock_guard lock(g_readDirectoryHookMu);
  const bool set = static_cast<bool>(hook);
  g_readDirectoryHook =
      set ? std::make_shared<const std::function<void(const std::string&)>>(std::move(hook)) : nullptr;
  g_hasReadDirectoryHook.store(set, std::memory_order_release);
}

Result<std::vector<FsEntry>> ReadDirectory(const std::string& path) {
  callReadDirectoryHook(path);
  std::vector<FsEntry> out;
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return Fail(HostError("open", path, errno));
  int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct stat st {};
    if (::fstatat(dfd, n, &st, 0) != 0 && ::fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.push_back(FsEntry{n, static_cast<std::int64_t>(st.st_size), S_ISDIR(st.st_mode),
                          static_cast<std::int64_t>(st.st_mtime)});
  }
  ::closedir(d);
  return out;
}

std::vector<FileItem> GetFiles(const std::string& path) {
  std::vector<FileItem> out;
  for (auto& e : ListEntries(path)) {
    std::string full = joinPath(path, e.Name);
    out.emplace_back(std::move(e.Name), e.Size, e.IsDir, std::move(full));
  }
  return out;
}

FsDataSource::FsDataSource(std::string p, SourcePtr par, std::shared_ptr<ExtensionRegistry> registry)
    : path(AbsolutePath(p)), parent(std::move(par)), extensions(std::move(registry)) {}

std::shared_ptr<FsDataSource> NewFsDataSource(const std::string& path, SourcePtr parent,
                                              std::shared_ptr<ExtensionRegistry> registry) {
  return std::make_shared<FsDataSource>(path, std::move(parent), std::move(registry));
}

SourcePtr FsDataSource::GetParentSource() {
  if (parent) return parent;
  std::string up = stdfs::path(path).parent_path().string();
  if (up.empty() || up == path) return nullptr;
  return NewFsDataSource(up, nullptr, extensions);
}

std::vector<Column> FsDataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow},
          {"Length", 10, colors::Yellow},
          {"Modified", 1, colors::Yellow, kModifiedColumnMinWidth}};
}

void FsDataSource::ReuseListingOnce(const FsDataSource& other) {
  if (other.path != path) return;
  byName.clear();
  items = other.items;
  reuseListing = true;
}

std::shared_ptr<FsDataSource> FsDataSource::Fresh() const {
  auto copy = NewFsDataSource(path, parent, extensions);
  copy->Sort(sortColumn, sortAsc);
  return copy;
}

std::string FsDataSource::fullPath(const FsEntry& e) const { return joinPath(path, e.Name); }

FileItem FsDataSource::toItem(const FsEntry& e) const { return FileItem(e.Name, e.Size, e.IsDir, fullPath(e)); }

Result<std::vector<DisplayRow>> FsDataSource::GetDisplayRows() {
  if (!reuseListing) {
    auto read = ReadDirectory(path);
    byName.clear();
    if (!read) {
      items.clear();
      dirCount = fileCount = 0;
      return std::unexpected(read.error());
    }
    items = std::move(*read);
  }
  reuseListing = false;

  // Sort through an index with pre-lowered names so comparisons do not allocate.
  std::vector<std::string> keys(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys[i] = ToLowerASCII(items[i].Name);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const int col = sortColumn;
  const bool asc = sortAsc;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const FsEntry& x = items[a];
    const FsEntry& y = items[b];
    if (x.IsDir != y.IsDir) return x.IsDir;
    int c;
    if (col == 1) {
      c = x.Size < y.Size ? -1 : (x.Size > y.Size ? 1 : 0);
    } else if (col == 2) {
      c = x.MTime < y.MTime ? -1 : (x.MTime > y.MTime ? 1 : 0);
    } else {
      c = keys[a].compare(keys[b]);
    }
    return asc ? c < 0 : c > 0;
  });
  std::vector<FsEntry> sorted;
  sorted.reserve(items.size());
  for (auto i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
  byName.clear();
  byName.reserve(items.size());
  dirCount = fileCount = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    byName.emplace(items[i].Name, i);
    (items[i].IsDir ? dirCount : fileCount)++;
  }

  std::vector<DisplayRow> rows;
  rows.reserve(items.size());
  for (const auto& it : items) {
    DisplayRow r;
    r.ID = fullPath(it);
    r.Name = it.Name;
    r.IsDir = it.IsDir;
    std::string size = it.IsDir ? "<DIR>"
                       : it.Size < 1000000000 ? fmt::format("{}", it.Size)
                                              : FormatSize(it.Size);
    r.Cells.push_back(CellValue{std::move(size), Align::Right, Color{}});
    r.Cells.push_back(CellValue{FormatModified(it.MTime), Align::Left, Color{}});
    if (!it.IsDir) r.Size = it.Size;
    if (!it.IsDir && extensions && extensions->IsContainerName(it.Name)) r.CustomColor = colors::LightGreen;
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string FsDataSource::GetStatusLine(int selectedCount) {
  std::string s = fmt::format("Dirs: {} | Files: {}", dirCount, fileCount);
  if (selectedCount > 0) s += fmt::format(" | Selected: {}", selectedCount);
  return s;
}

const FsEntry* FsDataSource::find(const std::string& id) const {
  // IDs are this directory joined with a name; compare the name part only.
  std::string prefix = joinPath(path, "");
  if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) return nullptr;
  std::string_view name(id.data() + prefix.size(), id.size() - prefix.size());
  const auto at = byName.find(name);
  return at == byName.end() ? nullptr : &items[at->second];
}

bool FsDataSource::CanNavigateInto(const std::string& id) {
  const FsEntry* it = find(id);
  if (it == nullptr) return false;
  return it->IsDir || (extensions && extensions->IsContainerName(it->Name));
}

Result<Navigation> FsDataSource::NavigateInto(const std::string& id) {
  const FsEntry* it = find(id);
  if (it == nullptr) return Fail("item not found");
  if (it->IsDir) return Navigation{NewFsDataSource(fullPath(*it), shared_from_this(), extensions), ""};
  return Navigation{nullptr, ToLowerASCII(ExtensionOf(it->Name))};
}

Result<ItemPtr> FsDataSource::GetItem(const std::string& id) {
  const FsEntry* it = find(id);
  if (it == nullptr) return Errorf("item not found: {}", id);
  return std::make_shared<FileItem>(toItem(*it));
}

Result<std::vector<ItemPtr>> FsDataSource::GetItems(const std::vector<std::string>& ids) {
  std::vector<ItemPtr> out;
  for (const auto& id : ids) {
    if (const FsEntry* it = find(id)) out.push_back(std::make_shared<FileItem>(toItem(*it)));
  }
  return out;
}

namespace {

Status makeDirs(const std::string& dir, mode_t mode) {
  std::error_code ec;
  stdfs::path p(dir);
  if (stdfs::is_directory(p, ec)) return Ok();
  if (p.has_parent_path() && p.parent_path() != p) {
    if (auto st = makeDirs(p.parent_path().string(), 0755); !st) return st;
  }
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return Fail(HostError("mkdir", dir, errno));
  return Ok();
}

// Copies a host directory tree; the first error ends the copy. Entries that are not
// regular files (FIFOs, sockets, devices) are skipped, the copy goes on, and the
// result names them.
Status copyHostTree(const std::string& from, const std::string& to, const CopyChunkGate& gate) {
  std::uint64_t before = 0;  // bytes of the files already copied
  CopyChunkGate fileGate;
  if (gate) fileGate = [&](std::uint64_t written) { return gate(before + written); };
  std::vector<std::string> skipped;
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return Fail(HostError("lstat", from, errno));
  if (auto s = makeDirs(to, st.st_mode & 07777); !s) return s;
  std::error_code ec;
  stdfs::recursive_directory_iterator it(from, stdfs::directory_options::none, ec);
  if (ec) return Fail(HostError("open", from, ec.value()));
  for (; it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return Fail(HostError("readdir", from, ec.value()));
    const auto& entry = *it;
    std::string rel = entry.path().lexically_relative(from).string();
    std::string dst = joinPath(to, rel);
    struct stat est {};
    if (::stat(entry.path().c_str(), &est) != 0) return Fail(HostError("stat", entry.path().string(), errno));
    if (S_ISDIR(est.st_mode)) {
      if (auto s = makeDirs(dst, est.st_mode & 07777); !s) return s;
      continue;
    }
    if (!S_ISREG(est.st_mode)) {
      skipped.push_back(NotRegularFileError(entry.path().string()));
      continue;
    }
    if (auto s = makeDirs(stdfs::path(dst).parent_path().string(), 0755); !s) return s;
    FileItem src(entry.path().filename().string(), est.st_size, false, entry.path().string());
    if (auto s = CopyItemToHostFile(src, dst, est.st_mode & 07777, fileGate); !s) return s;
    before += static_cast<std::uint64_t>(est.st_size);
  }
  if (ec) return Fail(HostError("readdir", from, ec.value()));
  if (!skipped.empty()) {
    return Errorf("{} entries skipped:\n{}", skipped.size(), fmt::join(skipped, "\n"));
  }
  return Ok();
}

}  // namespace

Status CopyItemToHostFile(const PanelItem& item, const std::string& target,
                          std::optional<std::uint32_t> permissions, const CopyChunkGate& gate) {
  auto reader = item.GetReader();
  if (!reader) return std::unexpected(reader.error());
  // Replaced as a save would be: through a symbolic link, keeping owner and mode.
  // A new file gets the item's permission bits as a plain copy would, else 0666 less the umask.
  auto st = ReplaceFileAtomic(
      target,
      [&](const ChunkWriter& write) -> Status {
        std::uint8_t buf[65536];
        std::uint64_t written = 0;
        for (;;) {
          auto n = (*reader)->Read(buf);
          if (!n) return std::unexpected(n.error());
          if (*n == 0) return Ok();
          if (auto w = write(ByteSpan(buf, *n)); !w) return w;
          written += *n;
          if (gate && !gate(written)) return Fail("stopped");
        }
      },
      permissions ? (*permissions & 07777) : 0666, !permissions);
  (*reader)->Close();
  return st;
}

Status FsDataSource::ImportItem(const PanelItem& item, const std::string& targetName) {
  return ImportItemInChunks(item, targetName, {});
}

Status FsDataSource::ImportItemInChunks(const PanelItem& item, const std::string& targetName,
                                        const CopyChunkGate& gate) {
  if (const auto* zi = dynamic_cast<const ZIPItem*>(&item)) {
    // An archive entry's name must never lead outside this directory.
    if (!zi->HasSafeName()) return Errorf("refused entry with unsafe name: {}", zi->FullPath);
  }
  // Names come from image data too ("../x"): the target is always one entry of this directory.
  const std::string entry = SafeEntryName(targetName);
  std::string target = joinPath(path, entry);
  ItemMetadata md = item.GetMetadata();
  if (md.FS && md.FS->IsDir) {
    if (const auto* zi = dynamic_cast<const ZIPItem*>(&item)) return ExtractZIPDirectory(*zi, path, entry);
    if (const auto* fi = dynamic_cast<const FileItem*>(&item)) return copyHostTree(fi->FullPath, target, gate);
    return Fail("only host and archive folders can be copied here");
  }
  return CopyItemToHostFile(item, target, md.Permissions, gate);
}

namespace {
thread_local std::string* gRemoveError = nullptr;

int removeOne(const char* p, const struct stat*, int flag, struct FTW*) {
  if (!KeepReading(0)) return 1;  // stopped: what is left of the tree stays
  int rc = (flag == FTW_DP) ? ::rmdir(p) : ::unlink(p);
  if (rc != 0 && gRemoveError && gRemoveError->empty()) {
    *gRemoveError = HostError(flag == FTW_DP ? "rmdir" : "unlinkat", p, errno);
  }
  return 0;  // keep going; report the first failure
}
}  // namespace

Status RemoveTree(const std::string& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return Fail(HostError("lstat", p, errno));
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(p.c_str()) != 0) return Fail(HostError("unlinkat", p, errno));
    return Ok();
  }
  std::string err;
  gRemoveError = &err;
  // FTW_PHYS: never follow a symbolic link out of the tree being removed.
  int rc = ::nftw(p.c_str(), removeOne, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  gRemoveError = nullptr;
  if (rc == 1 && err.empty()) return Fail("delete stopped");
  if (rc != 0 && err.empty()) err = HostError("open", p, errno);
  if (!err.empty()) return Fail(err);
  return Ok();
}

Status FsDataSource::DeleteItems(const std::vector<std::string>& ids) {
  std::vector<std::string> lines;
  for (const auto& id : ids) {
    if (!KeepReading(0)) break;  // stopped between two items: the rest stay
    if (auto st = RemoveTree(id); !st) {
      lines.push_back(fmt::format("{}: {}", stdfs::path(id).filename().string(), st.error().message));
    }
  }
  if (lines.empty()) return Ok();
  return Errorf("errors deleting items:\n{}", fmt::join(lines, "\n"));
}

std::optional<FileStamp> FsDataSource::StampOf(const std::string& id) {
  struct stat st {};
  if (::stat(id.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modifiedNs = ns(st.st_mtim);
  stamp.changedNs = ns(st.st_ctim);
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (!Settled(stamp, ns(now))) return std::nullopt;
  return stamp;
}

Result<std::uint64_t> FsDataSource::FileSize(const std::string& id) {
  struct stat st {};
  if (::stat(id.c_str(), &st) != 0) return Fail(HostError("stat", id, errno));
  if (S_ISDIR(st.st_mode)) return Fail(HostError("read", id, EISDIR));
  if (!S_ISREG(st.st_mode)) return Fail(NotRegularFileError(id));
  return static_cast<std::uint64_t>(st.st_size);
}

Result<Bytes> FsDataSource::ReadFile(const std::string& id, std::uint64_t limit) {
  return ReadWholeFile(id, limit);
}

Status FsDataSource::WriteFile(const std::string& id, ByteSpan data) { return WriteFileAtomic(id, data); }

Status FsDataSource::RenameItem(const std::string& id, const std::string& newName) {
  std::string dir = stdfs::path(id).parent_path().string();
  std::string to = joinPath(dir, newName);
  if (to == id) return Ok();
  if (::rename(id.c_str(), to.c_str()) != 0) return Errorf("rename {} {}: {}", id, to, std::strerror(errno));
  return Ok();
}

}  // namespace tolvane
