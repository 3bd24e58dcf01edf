// Places a panel can be put on: host folders, container files, typed paths.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "app/panel_slot.hpp"
#include "fs/datasource_fs.hpp"
#include "ui/tags.hpp"

namespace tolvane {

// $HOME is used only when it is an absolute path. Otherwise the home directory comes from the
// passwd entry of the real user id. "" means no home is known: ResolveUserPath then leaves "~"
// unexpanded, and the drive menu lists no home folder.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "";
}

// An empty parent, as for a bare "name" with no slash, becomes "/". For example, "/a/b" gives
// "/a".
std::string ParentFolder(const std::string& path) {
  std::string up = std::filesystem::path(path).parent_path().string();
  return up.empty() ? "/" : up;
}

// Only "~" and "~/..." are expanded, as home plus the rest; "~user" is joined to `base` like any
// other relative path. For example, typed "games" with base "/home/u" gives
// AbsolutePath("/home/u/games").
std::string ResolveUserPath(const std::string& typed, const std::string& base) {
  if (typed == "~" || typed.starts_with("~/")) {
    const std::string home = HomeFolder();
    if (!home.empty()) return AbsolutePath(home + typed.substr(1));
  }
  if (typed.starts_with('/')) return AbsolutePath(typed);
  return AbsolutePath((std::filesystem::path(base) / typed).string());
}

// stat follows links. A directory opens as a host folder. A regular file opens only when the
// registry has a factory for its lower-cased extension. Anything else is an error naming the typed
// path.
Result<SourcePtr> App::OpenLocation(const std::string& path) {
  const std::string abs = AbsolutePath(path);
  struct stat st {};
  if (::stat(abs.c_str(), &st) != 0) return Errorf("{}: {}", path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return SourcePtr(NewFsDataSource(abs, nullptr, Extensions));
  const std::string name = std::filesystem::path(abs).filename().string();
  const DataSourceFactory* factory =
      S_ISREG(st.st_mode) ? Extensions->Get(ToLowerASCII(ExtensionOf(name))) : nullptr;
  if (factory == nullptr) return Errorf("{}: not a folder or a container file", path);
  // The container gets its holding folder as parent, so leaving it lists that folder.
  auto folder = NewFsDataSource(ParentFolder(abs), nullptr, Extensions);
  (void)folder->GetDisplayRows();  // some sources look their file up in the folder's listing
  auto opened = (*factory)(abs, folder);
  if (!opened) return Errorf("{}: {}", path, opened.error().message);
  return *opened;
}

// A host folder gets a new source on the same path, so two panels never hold one host source
// object. Any other source is shared as it is.
SourcePtr App::SameLocation(const SourcePtr& source) {
  if (dynamic_cast<const FsDataSource*>(source.get()) != nullptr) {
    return NewFsDataSource(source->GetPath(), nullptr, Extensions);
  }
  return source;
}

// The listing runs as stoppable work. That work returns either an error dialog or a closure that
// builds the panel, places it in `slot` and only then calls `shown`. On failure, `shown` is not
// called.
void App::ShowLocation(PanelSlot* slot, SourcePtr source, std::function<void()> shown) {
  App* a = this;
  const std::string name = source->GetPath();
  RunStoppable("Opening", name,
               [a, slot, toList = SourceToList(source, Extensions, false), sorts = GlobalSortSettings,
                shown = std::move(shown)]() -> std::function<void()> {
                 auto made = toList();
                 if (!made) return a->ErrorDialogLater(ui::EscapeTags(made.error().message));
                 auto listing = SortAndList(**made, sorts);
                 if (!listing) return a->ErrorDialogLater(ui::EscapeTags(listing.error().message));
                 return [a, slot, next = *made, listing = std::move(*listing), shown]() mutable {
                   auto panel = NewPanel(a, next);
                   panel->ShowListing(std::move(listing));
                   a->PlacePanel(slot, panel);
                   callDetached(shown);
                 };
               });
}

void App::PlacePanel(PanelSlot* slot, std::shared_ptr<Panel> panel) {
  // Whether `slot` is the active one is read before the panel changes. The focus moves to the new
  // panel only in that case.
  const bool active = slots[static_cast<std::size_t>(currentSlotIdx)].get() == slot;
  slot->SetPanel(std::move(panel));
  if (active) FocusActivePanel();
}

}  // namespace tolvane
