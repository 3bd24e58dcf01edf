// Target names, same-place and into-itself checks, and the summaries of a copy or move.
#include "ops/copy_plan.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

namespace tolvane {

std::string CappedLines(const std::vector<std::string>& lines, const char* rest) {
  std::string out;
  const std::size_t shown = std::min(lines.size(), kMaxListedErrors);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += "\n";
    out += lines[i];
  }
  if (lines.size() > shown) out += fmt::format("\n... and {} more {}", lines.size() - shown, rest);
  return out;
}

std::string ErrorSummary(const std::vector<std::string>& errors, bool move) {
  return fmt::format("Errors {} items:\n{}", move ? "moving" : "copying", CappedLines(errors, "errors"));
}

namespace {

std::optional<std::pair<dev_t, ino_t>> identityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// True when `path` is `dir` or lies below it, by identity: `path` is resolved and each
// of its ancestors is compared with `dir`.
bool hostPathInside(const std::string& path, const std::string& dir) {
  const auto want = identityOf(dir);
  if (!want) {
    const std::string d = withoutTrailingSlash(dir);
    const std::string p = withoutTrailingSlash(path);
    return p == d || p.starts_with(d == "/" ? d : d + "/");
  }
  char resolved[PATH_MAX];
  std::string q = ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
  for (;;) {
    if (identityOf(q) == want) return true;
    const auto slash = q.rfind('/');
    if (slash == std::string::npos || q == "/") return false;
    q = slash == 0 ? "/" : q.substr(0, slash);
  }
}

}  // namespace

bool SameHostFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto ia = identityOf(a);
  return ia && ia == identityOf(b);
}

bool SamePlace(const DataSource& a, const DataSource& b) {
  if (a.GetType() != b.GetType()) return false;
  if (a.GetVirtualDir() == b.GetVirtualDir()) return SameHostFile(a.GetPath(), b.GetPath());
  // An image file on the host names itself by its host path, and one file may have many
  // (a folder reached through a link, a hard link): the device and inode decide.
  SourcePtr pa = const_cast<DataSource&>(a).GetParentSource();
  SourcePtr pb = const_cast<DataSource&>(b).GetParentSource();
  return pa && pb && pa->GetType() == "filesystem" && pb->GetType() == "filesystem" &&
         SameHostFile(a.GetVirtualDir(), b.GetVirtualDir());
}

bool IsContainerOf(const SourcePtr& dst, const DataSource& src, const PanelItem& item) {
  const std::string id = item.ID();
  const bool fromHost = src.GetType() == "filesystem";
  for (SourcePtr s = dst; s && s->GetType() != "filesystem"; s = s->GetParentSource()) {
    // An archive, at any of its folders, lives in the host file its path names.
    if (s->GetType() == "zip") {
      if (fromHost && SameHostFile(s->GetPath(), id)) return true;
      continue;
    }
    // An image names the entry of its parent it lives in by its virtual directory.
    SourcePtr parent = s->GetParentSource();
    if (!parent) continue;
    if (parent->GetType() == "filesystem") {
      if (fromHost && SameHostFile(s->GetVirtualDir(), id)) return true;
    } else if (parent->GetType() == src.GetType() && parent->GetPath() == src.GetPath() &&
               s->GetVirtualDir() == id) {
      return true;
    }
  }
  return false;
}

bool IsDirectoryIntoItself(const DataSource& src, const DataSource& dst, const PanelItem& item) {
  ItemMetadata md = item.GetMetadata();
  if (!md.FS || !md.FS->IsDir) return false;
  // Host folders are compared by identity; folders inside one archive by their place in it.
  if (src.GetType() == "filesystem") return hostPathInside(dst.GetPath(), item.ID());
  if (src.GetType() != dst.GetType() || src.GetPath() != dst.GetPath()) return false;
  const std::string dir = withoutTrailingSlash(item.ID());
  const std::string where = withoutTrailingSlash(dst.GetVirtualDir());
  return where == dir || where.starts_with(dir == "/" ? dir : dir + "/");
}

std::string SafeHostName(const std::string& name) {
  if (name.empty()) return "_";
  if (name == ".") return "_";
  if (name == "..") return "__";
  std::string out = name;
  for (char& c : out) {
    if (c == '/' || c == '\0') c = '_';
  }
  return out;
}

std::string NumberedName(const std::string& name, int n) {
  const std::string ext = ExtensionOf(name);
  const std::string base = name.substr(0, name.size() - ext.size());
  return fmt::format("{}_{}{}", base, n, ext);
}

std::string JoinHostPath(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::vector<TargetCandidate> OwnNames(const std::vector<ItemPtr>& items) {
  std::vector<TargetCandidate> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    ItemMetadata md = item->GetMetadata();
    out.push_back({item->String(), md.FS && md.FS->IsDir});
  }
  return out;
}

Result<TargetPlan> PlanTargets(DataSource& dst, const std::vector<ItemPtr>& items,
                               const std::vector<TargetCandidate>& candidates) {
  TargetPlan plan;
  const PanelType type = dst.GetType();
  const bool host = type == "filesystem";
  const bool zip = type == "zip";
  if (!host && !zip) {
    for (const auto& c : candidates) plan.names.push_back(c.name);
    return plan;
  }

  // What the destination holds now. Names are compared exactly, in a ZIP archive as
  // on the host: the archive stores "f1.txt" beside "F1.TXT" as two entries.
  std::set<std::string> zipAny;
  std::set<std::string> zipFiles;
  const std::string dir = dst.GetPath();
  if (zip) {
    auto rows = dst.GetDisplayRows();
    if (!rows) return std::unexpected(rows.error());
    for (const auto& r : *rows) {
      zipAny.insert(r.Name);
      if (!r.IsDir) zipFiles.insert(r.Name);
    }
  }
  auto existsAny = [&](const std::string& n) {
    if (zip) return zipAny.contains(n);
    struct stat st {};
    return ::lstat(JoinHostPath(dir, n).c_str(), &st) == 0;
  };
  auto existsFile = [&](const std::string& n) {
    if (zip) return zipFiles.contains(n);
    struct stat st {};
    return ::stat(JoinHostPath(dir, n).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  };

  // Every name an item of the batch asks for is reserved, so that a numbered name
  // never takes the name a later item wants for itself.
  std::vector<std::string> safe;
  std::set<std::string> reserved;
  for (const auto& c : candidates) {
    safe.push_back(c.name.empty() ? "" : SafeHostName(c.name));
    if (!safe.back().empty()) reserved.insert(safe.back());
  }

  std::set<std::string> taken;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::string name = safe[i];
    if (name.empty()) {
      plan.names.emplace_back();
      continue;
    }
    bool renamed = name != candidates[i].name;
    bool numbered = false;
    if (taken.contains(name)) {
      for (int n = 2;; ++n) {
        std::string next = NumberedName(name, n);
        if (!taken.contains(next) && !reserved.contains(next) && !existsAny(next)) {
          name = std::move(next);
          break;
        }
      }
      renamed = numbered = true;
    }
    taken.insert(name);
    if (renamed) plan.notes.push_back(fmt::format("{}: saved as {}", items[i]->String(), name));
    if (!numbered && !candidates[i].isDir && existsFile(name)) plan.existing.push_back(name);
    plan.names.push_back(std::move(name));
  }
  return plan;
}

void DeleteMovedItem(DataSource& src, const PanelItem& item, TransferLog& log) {
  if (auto st = src.DeleteItems({item.ID()}); !st) {
    log.errors.push_back(fmt::format("Failed to delete source {}: {}", item.String(), st.error().message));
  }
}

}  // namespace tolvane
