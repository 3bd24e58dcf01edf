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
#include <climits>
#include <map>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "core/read_watch.hpp"
#include "helpers/format.hpp"
#include "helpers/safe_file.hpp"
#include "sources/listed_check.hpp"
#include "zip/zip.hpp"

namespace tolvane {

namespace stdfs = std::filesystem;

std::string AbsolutePath(const std::string& p) {
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(p, ec);
  if (ec) abs = stdfs::path("/") / p;  // no current directory: anchor at the root
  // lexically_normal keeps a trailing separator ("/a/b/" stays so). It is dropped so that every
  // spelling of one folder compares equal, while "/" itself is kept.
  std::string s = abs.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A directory that already ends in '/' (the root) gets no second separator, so joinPath("/", "x")
// is "/x" and not "//x".
static std::string joinPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A directory that cannot be opened reads as an empty list here; callers that need the error use
// ReadDirectory.
std::vector<FsEntry> ListEntries(const std::string& path) {
  auto entries = ReadDirectory(path);
  return entries ? std::move(*entries) : std::vector<FsEntry>{};
}

namespace {

// The hook is read on every listing thread and set by tests: a shared copy under a lock.
std::mutex g_readDirectoryHookMu;
std::shared_ptr<const std::function<void(const std::string&)>> g_readDirectoryHook;
// Lets every listing skip the mutex while no hook is set; it is stored under the lock, after the
// pointer.
std::atomic<bool> g_hasReadDirectoryHook{false};

// The shared pointer is copied under the lock and called outside it. A hook that blocks therefore
// never holds the mutex, and SetReadDirectoryHook may replace it meanwhile; the copy keeps the old
// function alive until its call returns.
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
  // The release store pairs with the acquire load in callReadDirectoryHook, so a reader that sees
  // true also sees the pointer set just before.
  g_hasReadDirectoryHook.store(set, std::memory_order_release);
}

Result<std::vector<FsEntry>> ReadDirectory(const std::string& path) {
  callReadDirectoryHook(path);
  std::vector<FsEntry> out;
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return Fail(HostError("open", path, errno));
  // Entries are examined relative to this descriptor, so no full path is built per entry for
  // fstatat or the temporary-file removal.
  int dfd = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    // Skips "." and "..", and only those; other hidden names are listed.
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    // Our own temporary files are never listed; one whose writer is gone is removed.
    if (IsTempFileName(n)) {
      (void)RemoveStaleTempFile(dfd, n);
      continue;
    }
    struct stat st {};
    // stat follows a link. When that fails, as for a dangling link, lstat describes the link
    // itself. An entry that neither call can stat, such as one removed meanwhile, is left out.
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
    // The full path is built before e.Name is moved from on the next line.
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
  // A source entered through NavigateInto returns the source it came from. Without one, it climbs
  // a level: parent_path of "/" is "/", so the root has no parent.
  if (parent) return parent;
  std::string up = stdfs::path(path).parent_path().string();
  if (up.empty() || up == path) return nullptr;
  auto dir = NewFsDataSource(up, nullptr, extensions);
  dir->names = names;
  return dir;
}

std::vector<Column> FsDataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow},
          {"Length", 10, colors::Yellow},
          {"Modified", 1, colors::Yellow, kModifiedColumnMinWidth}};
}

void FsDataSource::ReuseListingOnce(const FsDataSource& other) {
  // Only a listing of the same path is taken. byName is cleared because its views point into the
  // items being replaced; the next GetDisplayRows sorts the copy and clears the flag.
  if (other.path != path) return;
  byName.clear();
  items = other.items;
  reuseListing = true;
}

std::shared_ptr<FsDataSource> FsDataSource::Fresh() const {
  auto copy = NewFsDataSource(path, parent, extensions);
  // Carries the sort order only; the new source lists nothing until its own GetDisplayRows.
  copy->Sort(sortColumn, sortAsc);
  return copy;
}

std::string FsDataSource::fullPath(const FsEntry& e) const { return joinPath(path, e.Name); }

FileItem FsDataSource::toItem(const FsEntry& e) const { return FileItem(e.Name, e.Size, e.IsDir, fullPath(e)); }

Result<std::vector<DisplayRow>> FsDataSource::GetDisplayRows() {
  if (!reuseListing) {
    auto read = ReadDirectory(path);
    // byName holds views into the names in `items`, so it is emptied before `items` is replaced or
    // cleared.
    byName.clear();
    // On failure the listing and counts are emptied, so find and the status line show nothing
    // stale.
    if (!read) {
      items.clear();
      dirCount = fileCount = 0;
      return std::unexpected(read.error());
    }
    items = std::move(*read);
  }
  // A reused listing serves one call; the next call reads the directory again.
  reuseListing = false;

  // Sort through an index with pre-lowered names so comparisons do not allocate.
  std::vector<std::string> keys(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys[i] = ToLowerASCII(items[i].Name);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const int col = sortColumn;
  const bool asc = sortAsc;
  // Directories come first in both directions. Column 1 compares size, column 2 modification time,
  // and any other column the lowercased name. A descending sort flips only the comparison, so "b"
  // (a folder) still precedes "a.tap" (a file).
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
  // Entries are moved out in sorted index order, leaving the old vector's strings empty until it
  // is replaced.
  for (auto i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
  byName.clear();
  byName.reserve(items.size());
  dirCount = fileCount = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The keys view names inside `items`, so the map is built only once `items` is in its final
    // place; any later change to `items` needs it rebuilt.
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
    // Sizes below one billion print every digit, for example 999999999; larger ones go through
    // FormatSize.
    std::string size = it.IsDir ? "<DIR>"
                       : it.Size < 1000000000 ? fmt::format("{}", it.Size)
                                              : FormatSize(it.Size);
    r.Cells.push_back(CellValue{std::move(size), Align::Right, Color{}});
    r.Cells.push_back(CellValue{FormatModified(it.MTime), Align::Left, Color{}});
    // Folders leave Size unset.
    if (!it.IsDir) r.Size = it.Size;
    // Files the registry treats as containers, which CanNavigateInto accepts, are coloured.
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
  // The prefix is this path plus '/'. With path "/home/u" and ID "/home/u/game.tap", the name is
  // "game.tap". An ID from a subfolder gives "d/x", which no listed name matches. Lookups use the
  // last GetDisplayRows.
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
  if (it->IsDir) {
    // This source becomes the parent, so GetParentSource of the new one comes back here; the name
    // rules are inherited.
    auto dir = NewFsDataSource(fullPath(*it), shared_from_this(), extensions);
    dir->names = names;
    return Navigation{std::move(dir), ""};
  }
  // A container file gives no source, only its lowercased extension, for the caller to open it by.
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
    // IDs not in the last listing are skipped without error.
    if (const FsEntry* it = find(id)) out.push_back(std::make_shared<FileItem>(toItem(*it)));
  }
  return out;
}

namespace {

HostIdentity identityOf(const struct stat& st) {
  return HostIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether `how` lets a write replace, or merge into, the entry found at its name.
bool mayTake(const HostWrite& how, const struct stat& there) {
  switch (how.overwrite) {
    case Overwrite::Nothing:
      return false;
    case Overwrite::NotOurs:
      // NotOurs without a batch record lets anything be taken.
      return how.batch == nullptr || !how.batch->Contains(identityOf(there));
    case Overwrite::Anything:
      return true;
  }
  return false;
}

ReplaceCheck replaceCheck(const HostWrite& how) {
  // An empty check means any entry at the name may be replaced.
  if (how.overwrite == Overwrite::Anything) return {};
  // `how` is copied, but its batch pointer is not, so the batch must outlive the check.
  return [how](const struct stat& there) { return mayTake(how, there); };
}

// Entries inside a folder being copied may replace what was there before the batch
// (a folder copied onto an older copy of itself), never what the batch made.
HostWrite insideOf(const HostWrite& how) {
  // Nothing at the top becomes NotOurs inside, so a merged folder's older files can be replaced,
  // while two entries of one batch never overwrite each other.
  return HostWrite{how.overwrite == Overwrite::Anything ? Overwrite::Anything : Overwrite::NotOurs, how.batch};
}

// Notes an entry just made in the batch's record.
void record(const HostWrite& how, const std::string& path, bool followLink) {
  if (how.batch == nullptr) return;
  struct stat st {};
  // Files are recorded by what the path leads to, and folders and links by the entry itself; an
  // entry that cannot be stat'ed goes unrecorded.
  if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0) how.batch->Add(identityOf(st));
}

// Makes the folder `dir`, or merges into the folder there when `how` allows it.
Status makeFolder(const std::string& dir, mode_t mode, const HostWrite& how) {
  if (::mkdir(dir.c_str(), mode) == 0) {
    record(how, dir, false);
    return Ok();
  }
  const int err = errno;
  if (err != EEXIST) return Fail(HostError("mkdir", dir, err));
  struct stat there {};
  // stat follows a link, so a link to a folder may be merged into. A file there, or a folder `how`
  // may not take, gives kNameTakenMessage.
  if (::stat(dir.c_str(), &there) == 0 && S_ISDIR(there.st_mode) && mayTake(how, there)) return Ok();
  return Fail(std::string(kNameTakenMessage));
}

// Makes at `to` a symbolic link with the target text of the link `from`; the link is
// never followed, so a dangling one is copied like any other.
Status copyLink(const std::string& from, const std::string& to, const HostWrite& how) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlink(from.c_str(), text.data(), text.size());
  if (n < 0) return Fail(HostError("readlink", from, errno));
  // readlink does not add a terminator; the resize keeps exactly the n bytes of target text.
  text.resize(static_cast<std::size_t>(n));
  // The first EEXIST may unlink the old entry and retry once. A name taken again on the second
  // attempt ends as kNameTakenMessage.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::symlink(text.c_str(), to.c_str()) == 0) {
      record(how, to, false);
      return Ok();
    }
    const int err = errno;
    if (err == EPERM || err == ENOSYS || err == ENOTSUP) return Fail("a symbolic link; this folder cannot hold links");
    if (err != EEXIST) return Fail(HostError("symlink", to, err));
    // A file or link there before the batch gives way, as a file would.
    struct stat there {};
    // A folder at the name is never removed to make room for a link.
    if (::lstat(to.c_str(), &there) != 0 || S_ISDIR(there.st_mode) || !mayTake(how, there)) break;
    if (::unlink(to.c_str()) != 0) return Fail(HostError("unlinkat", to, errno));
  }
  return Fail(std::string(kNameTakenMessage));
}

// Copies a host directory tree into `to`, made or merged into under `top`'s rules; the
// entries inside follow insideOf(top). Symbolic links are copied as links and never
// followed. An entry that cannot be made (its name taken, a link the destination cannot
// hold, a FIFO, socket or device) is skipped and the copy goes on; the result names
// them. Any other error ends the copy.
Status copyHostTree(const std::string& from, const std::string& to, const HostWrite& top, const HostNames& names,
                    const CopyChunkGate& gate) {
  std::uint64_t before = 0;  // bytes of the files already copied
  CopyChunkGate fileGate;
  // fileGate reads `before` by reference, so the gate sees the whole tree's total. After files of
  // 10,000 bytes, a 4096-byte chunk of the next reports 14,096.
  if (gate) fileGate = [&](std::uint64_t written) { return gate(before + written); };
  const HostWrite inside = insideOf(top);
  std::vector<std::string> skipped;
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return Fail(HostError("stat", from, errno));
  if (auto s = makeFolder(to, st.st_mode & 07777, top); !s) return s;
  // Where each folder of the tree went (a merge keeps the name found there).
  std::map<std::string, std::string> placed{{"", to}};
  std::error_code ec;
  // With no options set, a link to a folder is not descended into; links are handled by the lstat
  // branch below.
  stdfs::recursive_directory_iterator it(from, stdfs::directory_options::none, ec);
  if (ec) return Fail(HostError("open", from, ec.value()));
  for (; it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return Fail(HostError("readdir", from, ec.value()));
    const stdfs::path& src = it->path();
    const stdfs::path rel = src.lexically_relative(from);
    const auto folder = placed.find(rel.parent_path().string());
    // Folders that failed are pruned with disable_recursion_pending, so their contents normally
    // never arrive here.
    if (folder == placed.end()) continue;  // below a folder that was skipped
    const std::string dst = names.Locate(folder->second, src.filename().string());
    auto skip = [&](const std::string& why) { skipped.push_back(fmt::format("{}: {}", rel.string(), why)); };
    struct stat est {};
    if (::lstat(src.c_str(), &est) != 0) return Fail(HostError("lstat", src.string(), errno));
    if (S_ISLNK(est.st_mode)) {
      if (auto s = copyLink(src.string(), dst, inside); !s) skip(s.error().message);
      continue;
    }
    if (S_ISDIR(est.st_mode)) {
      if (auto s = makeFolder(dst, est.st_mode & 07777, inside); !s) {
        // Only a taken name is skipped; any other failure to make a folder ends the whole copy.
        if (s.error().message != kNameTakenMessage) return s;
        skip(s.error().message);
        // Stops the iterator from descending into the folder it could not make.
        it.disable_recursion_pending();
        continue;
      }
      placed.emplace(rel.string(), dst);
      continue;
    }
    if (!S_ISREG(est.st_mode)) {
      // FIFOs, sockets and devices are named in the result, not copied.
      skipped.push_back(NotRegularFileError(src.string()));
      continue;
    }
    FileItem item(src.filename().string(), est.st_size, false, src.string());
    if (auto s = CopyItemToHostFile(item, dst, est.st_mode & 07777, fileGate, replaceCheck(inside)); !s) {
      if (s.error().message != kNameTakenMessage) return s;
      skip(s.error().message);
      continue;
    }
    record(inside, dst, true);
    // Added only after a file succeeds, so a skipped file never counts towards the gate's total.
    before += static_cast<std::uint64_t>(est.st_size);
  }
  // An error from the increment that also ended the iteration would otherwise go unreported, since
  // the body no longer runs.
  if (ec) return Fail(HostError("readdir", from, ec.value()));
  if (!skipped.empty()) {
    // The copy itself completed, but the result is a failure that lists each skipped entry on its
    // own line.
    return Errorf("{} entries skipped:\n{}", skipped.size(), fmt::join(skipped, "\n"));
  }
  return Ok();
}

}  // namespace

Status CopyItemToHostFile(const PanelItem& item, const std::string& target,
                          std::optional<std::uint32_t> permissions, const CopyChunkGate& gate,
                          const ReplaceCheck& mayReplace) {
  auto reader = item.GetReader();
  if (!reader) return std::unexpected(reader.error());
  // Replaced as a save would be: through a symbolic link, keeping owner and mode.
  // A new file gets the item's permission bits as a plain copy would, else 0666 less the umask.
  auto st = ReplaceFileAtomic(
      target,
      [&](const ChunkWriter& write) -> Status {
        // Each chunk holds at most 64 KiB; a read of zero bytes ends the copy.
        std::uint8_t buf[65536];
        std::uint64_t written = 0;
        for (;;) {
          auto n = (*reader)->Read(buf);
          if (!n) return std::unexpected(n.error());
          if (*n == 0) return Ok();
          if (auto w = write(ByteSpan(buf, *n)); !w) return w;
          written += *n;
          // The gate gets the running total for this file after every chunk; false fails the save
          // with "stopped".
          if (gate && !gate(written)) return Fail("stopped");
        }
      },
      permissions ? (*permissions & 07777) : 0666, !permissions, mayReplace);
  (*reader)->Close();
  return st;
}

Status FsDataSource::ImportItem(const PanelItem& item, const std::string& targetName) {
  // No gate and the default HostWrite, so anything at the name may be replaced.
  return ImportItemInChunks(item, targetName, {});
}

Status FsDataSource::ImportItemInChunks(const PanelItem& item, const std::string& targetName,
                                        const CopyChunkGate& gate, const HostWrite& how) {
  if (const auto* zi = dynamic_cast<const ZIPItem*>(&item)) {
    // An archive entry's name must never lead outside this directory.
    if (!zi->HasSafeName()) return Errorf("refused entry with unsafe name: {}", zi->FullPath);
  }
  // Names come from image data too ("../x"): the target is always one entry of this directory.
  const std::string entry = SafeEntryName(targetName);
  // SafeEntryName keeps the target one entry of this folder; Locate then picks how that name lands
  // in it.
  const std::string target = names->Locate(path, entry);
  ItemMetadata md = item.GetMetadata();
  if (md.FS && md.FS->IsDir) {
    if (const auto* zi = dynamic_cast<const ZIPItem*>(&item)) return ExtractZIPDirectory(*zi, path, entry);
    if (const auto* fi = dynamic_cast<const FileItem*>(&item)) {
      // Host folders are copied tree-wise with the gate and rules; other folder kinds are refused
      // below.
      return copyHostTree(fi->FullPath, target, how, *names, gate);
    }
    return Fail("only host and archive folders can be copied here");
  }
  auto st = CopyItemToHostFile(item, target, md.Permissions, gate, replaceCheck(how));
  // Recorded only after success, so a failed or stopped write leaves nothing in the batch.
  if (st) record(how, target, true);
  return st;
}

Status FsDataSource::WriteEntry(const std::string& name, ByteSpan data, const HostWrite& how) {
  const std::string target = names->Locate(path, SafeEntryName(name));
  auto st = ReplaceFileAtomic(
      target, [data](const ChunkWriter& write) { return write(data); }, 0644, true, replaceCheck(how));
  if (st) record(how, target, true);
  return st;
}

std::optional<HostIdentity> FsDataSource::IdentityOf(const std::string& name) const {
  const std::string at = names->Locate(path, name);
  struct stat st {};
  // A dangling link fails stat and is identified by lstat as the link itself.
  if (::stat(at.c_str(), &st) != 0 && ::lstat(at.c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

namespace {
// nftw passes no user data to its callback, so the error string reaches removeOne through this
// pointer; being thread_local, two threads can remove trees at once.
thread_local std::string* gRemoveError = nullptr;

int removeOne(const char* p, const struct stat*, int flag, struct FTW*) {
  // A nonzero return makes nftw stop and return that value, which RemoveTree reads as a stop.
  if (!KeepReading(0)) return 1;  // stopped: what is left of the tree stays
  // With FTW_DEPTH a folder arrives as FTW_DP only after its contents, so rmdir meets an emptied
  // folder.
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
  // A file or a link, even one to a folder, is unlinked itself.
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
  // A nonzero result with no error recorded is nftw's own failure, taken from errno.
  if (rc != 0 && err.empty()) err = HostError("open", p, errno);
  if (!err.empty()) return Fail(err);
  return Ok();
}

// IDs are full paths. Each failure is named by its last component, and the rest are still tried.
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
  // For example, 3 s and 5 ns give 3,000,000,005.
  const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modifiedNs = ns(st.st_mtim);
  stamp.changedNs = ns(st.st_ctim);
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The times are judged against the current clock; a file Settled rejects gets no stamp.
  if (!Settled(stamp, ns(now))) return std::nullopt;
  return stamp;
}

Result<std::uint64_t> FsDataSource::FileSize(const std::string& id) {
  struct stat st {};
  if (::stat(id.c_str(), &st) != 0) return Fail(HostError("stat", id, errno));
  // A folder fails as a read with EISDIR, not as "not a regular file".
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
  // The new name stays in the same folder; an unchanged name is a success with no call. rename(2)
  // replaces an existing file at the new name.
  if (to == id) return Ok();
  if (::rename(id.c_str(), to.c_str()) != 0) {
    const int err = errno;
    // The listed file is gone (the folder it is renamed in is its own).
    struct stat st {};
    // Only when the source itself is missing does ENOENT become ChangedOnDisk; otherwise the
    // system message is reported.
    if (err == ENOENT && ::lstat(id.c_str(), &st) != 0) return ChangedOnDisk(stdfs::path(id).filename().string());
    return Errorf("rename {} {}: {}", id, to, std::strerror(err));
  }
  return Ok();
}

}  // namespace tolvane
