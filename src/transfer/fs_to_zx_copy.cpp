// Host to image copy: the question, Hobeta unpacking and the background import.
#include "transfer/fs_to_zx_copy.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/panel.hpp"
#include "formats/image_limits.hpp"
#include "transfer/transfer_common.hpp"
#include "trdos/trdos_conversion.hpp"

namespace tolvane {

namespace {

std::shared_ptr<Panel> selfOf(Panel& p) { return std::static_pointer_cast<Panel>(p.Self()); }

// ".$b", ".$C", ".$#": a dot, a dollar sign and exactly one more character.
bool hobetaExtension(const std::string& ext) { return ext.size() == 3 && ext[0] == '.' && ext[1] == '$'; }

}  // namespace

Status importFsItemToZx(DataSource& dst, const PanelItem& item) {
  ItemMetadata md = item.GetMetadata();
  if (!md.FS) return dst.ImportItem(item);
  if (md.FS->IsDir) return Fail(kErrDirectoryNotAllowed);
  if (!hobetaExtension(ToLowerASCII(md.FS->Ext))) return dst.ImportItem(item);
  // Too long to be Hobeta: a plain file, whose size the destination judges.
  if (static_cast<std::uint64_t>(md.FS->Size) > MaxImageBytes("Hobeta")) return dst.ImportItem(item);

  auto reader = item.GetReader();
  if (!reader) return Errorf("failed to read source: {}", reader.error().message);
  auto data = (*reader)->ReadAll(MaxImageBytes("Hobeta"));
  (*reader)->Close();
  if (!data) return Errorf("failed to read data: {}", data.error().message);

  auto zx = UnpackHobeta(*md.FS, *data);
  if (!zx) return dst.ImportItem(item);
  ItemMetadata carried;
  carried.FS = md.FS;
  carried.ZX = std::move(zx);
  return dst.ImportItem(hobetaPanelItem(item.String(), std::move(carried)));
}

void performFsToZxCopy(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                       bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  SourcePtr from = src->GetSource();
  SourcePtr to = dst->GetSource();
  // Moving the very image file the destination lives in would delete what was just written.
  std::vector<bool> container(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) container[i] = move && IsContainerOf(to, *items[i]);
  App* ap = &app;
  RunTransfer(app, src, dst, items, move, {},
              [ap, from, to, move, container](std::size_t i, const ItemPtr& item, TransferLog& log) {
                if (container[i]) {
                  log.errors.push_back(fmt::format("{}: cannot move an image into itself", item->String()));
                  return;
                }
                if (auto st = importFsItemToZx(*to, *item); !st) {
                  log.errors.push_back(fmt::format("{}: {}", item->String(), st.error().message));
                  return;
                }
                if (move) DeleteMovedItem(*ap, *from, *item, log);
              });
}

void fsToZxCopyHandler(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                       bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  App* ap = &app;
  // No same-place check (the kinds differ) and no overwrite check: an image may hold
  // several files of one name.
  app.ShowConfirmModal(CopyQuestion(items, dstPanel, move),
                       [ap, src, dst, items, move] { performFsToZxCopy(*ap, *src, *dst, items, move); });
}

}  // namespace tolvane
