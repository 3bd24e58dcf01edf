// The copy registry, its default routes and the default handler that hands items to ImportItem.
#include "transfer/copy_registry.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "transfer/fs_to_zx_copy.hpp"
#include "transfer/transfer_common.hpp"
#include "transfer/zx_to_fs_copy.hpp"
#include "ui/tags.hpp"

namespace tolvane {

void CopyRegistry::Register(const PanelType& src, const PanelType& dst, CopyHandler handler) {
  CopyRoute route{src, dst};
  // Only the first registration of a route records its place in order_. A later registration
  // replaces the handler but keeps that place.
  if (!handlers.contains(route)) order_.push_back(route);
  handlers[route] = std::move(handler);
}

CopyHandler CopyRegistry::Get(const PanelType& src, const PanelType& dst) const {
  auto it = handlers.find(CopyRoute{src, dst});
  // An unregistered route, or one registered with an empty handler, falls back to the default
  // handler.
  if (it == handlers.end() || !it->second) return defaultCopyHandler;
  return it->second;
}

std::shared_ptr<CopyRegistry> NewCopyRegistry() { return std::make_shared<CopyRegistry>(); }

void RegisterDefaultCopyHandlers(CopyRegistry& r) {
  r.Register("filesystem", "scl", fsToZxCopyHandler);
  r.Register("filesystem", "trd", fsToZxCopyHandler);
  r.Register("filesystem", "tap", fsToZxCopyHandler);
  r.Register("filesystem", "tzx", fsToZxCopyHandler);
  r.Register("scl", "filesystem", zxToFsCopyHandler);
  r.Register("trd", "filesystem", zxToFsCopyHandler);
  r.Register("tap", "filesystem", zxToFsCopyHandler);
  r.Register("tzx", "filesystem", zxToFsCopyHandler);
  // These routes are registered explicitly with the default handler, so they take a place in
  // order_ like the others.
  r.Register("sna", "filesystem", defaultCopyHandler);
  r.Register("z80", "filesystem", defaultCopyHandler);
  r.Register("dsk", "filesystem", zxToFsCopyHandler);
  r.Register("dsk", "trd", defaultCopyHandler);
  r.Register("dsk", "scl", defaultCopyHandler);
}

namespace {

// The panel's shared pointer is taken so the deferred callbacks keep both panels alive.
std::shared_ptr<Panel> selfOf(Panel& p) { return std::static_pointer_cast<Panel>(p.Self()); }

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// A directory copied into itself or below itself would walk into its own copy, and a
// move would then delete the copy with its source. Host directories are compared by
// path; directories inside one archive by their place in it.
bool intoItself(const Panel& src, const Panel& dst, const PanelItem& item) {
  ItemMetadata md = item.GetMetadata();
  if (!md.FS || !md.FS->IsDir) return false;
  std::string where;
  // From the host, the destination path is compared directly. Between panels of the same type on
  // the same path, the archive's current virtual directory is compared. Any other pair can never
  // nest.
  if (src.GetType() == "filesystem") {
    where = dst.GetPath();
  } else if (src.GetType() == dst.GetType() && src.GetPath() == dst.GetPath()) {
    where = dst.GetSource()->GetVirtualDir();
  } else {
    return false;
  }
  const std::string dir = withoutTrailingSlash(item.ID());
  where = withoutTrailingSlash(where);
  // The prefix must end in '/', so for dir "/a", "/a/b" matches and "/ab" does not. A root dir
  // matches every absolute path.
  return where == dir || where.starts_with(dir == "/" ? dir : dir + "/");
}

std::vector<TargetCandidate> ownNames(const std::vector<ItemPtr>& items) {
  std::vector<TargetCandidate> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    ItemMetadata md = item->GetMetadata();
    // Each item is offered under its displayed name, together with whether it is a directory.
    out.push_back({item->String(), md.FS && md.FS->IsDir});
  }
  return out;
}

void performDefaultCopy(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                        const std::vector<ItemPtr>& items, bool move, TargetPlan plan) {
  SourcePtr from = src->GetSource();
  SourcePtr to = dst->GetSource();
  // Decided here on the UI thread; the batch thread only reads them.
  std::vector<bool> nested(items.size());
  std::vector<bool> container(items.size());
  // Both checks run before the transfer starts. The container check is made only for moves.
  for (std::size_t i = 0; i < items.size(); ++i) {
    nested[i] = intoItself(*src, *dst, *items[i]);
    container[i] = move && IsContainerOf(to, *items[i]);
  }
  App* ap = &app;
  TransferLog initial;
  initial.notes = std::move(plan.notes);
  RunTransfer(
      app, src, dst, items, move, std::move(initial),
      [ap, from, to, move, nested, container, names = std::move(plan.names)](
          std::size_t i, const ItemPtr& item, TransferLog& log) {
        if (nested[i]) {
          log.errors.push_back(fmt::format("{}: cannot copy a directory into itself", item->String()));
          return;
        }
        if (container[i]) {
          log.errors.push_back(fmt::format("{}: cannot move an image into itself", item->String()));
          return;
        }
        const std::string& name = names[i];
        Status st;
        // An empty planned name, or one equal to the item's own name, imports the item unchanged.
        if (!name.empty() && name != item->String()) {
          st = to->ImportItem(RenamedItem(item, name));
        } else {
          st = to->ImportItem(*item);
        }
        if (!st) {
          log.errors.push_back(fmt::format("{}: {}", item->String(), st.error().message));
          return;
        }
        // The source is deleted only after the import has succeeded.
        if (move) DeleteMovedItem(*ap, *from, *item, log);
      });
}

}  // namespace

void defaultCopyHandler(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                        bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  App* ap = &app;
  // The order is: confirm the copy, refuse the same place, plan the target names, then confirm any
  // overwrites before copying.
  app.ShowConfirmModal(CopyQuestion(items, dstPanel, move), [ap, src, dst, items, move] {
    if (SamePlace(*src, *dst)) {
      ap->ShowErrorModal(fmt::format("Cannot {} items to the same directory", move ? "move" : "copy"));
      return;
    }
    auto plan = PlanTargets(*dst, items, ownNames(items));
    if (!plan) {
      ap->ShowErrorModal(ui::EscapeTags(plan.error().message));
      return;
    }
    if (plan->existing.empty()) {
      performDefaultCopy(*ap, src, dst, items, move, std::move(*plan));
      return;
    }
    // The plan is copied into the callback, because this callback runs later, after plan has gone
    // out of scope.
    ap->ShowConfirmModal(OverwriteQuestion(plan->existing), [ap, src, dst, items, move, p = *plan] {
      performDefaultCopy(*ap, src, dst, items, move, p);
    });
  });
}

Result<std::vector<std::string>> CheckExistingFiles(const Panel& dst, const std::vector<ItemPtr>& items,
                                                    bool hobeta, bool useZXNames) {
  // useZXNames plans with the names a copy to the host would use, with hobeta deciding their form.
  // Otherwise the items' own names are used.
  auto plan = PlanTargets(dst, items, useZXNames ? ZxToFsTargets(items, hobeta) : ownNames(items));
  if (!plan) return std::unexpected(plan.error());
  return std::move(plan->existing);
}

}  // namespace tolvane
