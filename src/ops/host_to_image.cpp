// Host files into images: a Hobeta host file arrives as the TR-DOS file inside it.
#include "ops/host_to_image.hpp"

#include <algorithm>

#include "formats/image_limits.hpp"
#include "trdos/trdos_conversion.hpp"

namespace tolvane {

namespace {

// ".$b", ".$C", ".$#": a dot, a dollar sign and exactly one more character.
bool hobetaExtension(const std::string& ext) { return ext.size() == 3 && ext[0] == '.' && ext[1] == '$'; }

}  // namespace

Result<ItemPtr> HostItemForImage(const ItemPtr& item) {
  ItemMetadata md = item->GetMetadata();
  if (!md.FS) return item;
  if (md.FS->IsDir) return Fail(kErrDirectoryNotAllowed);
  if (!hobetaExtension(ToLowerASCII(md.FS->Ext))) return item;
  // Too long to be Hobeta: a plain file, whose size the destination judges.
  if (static_cast<std::uint64_t>(md.FS->Size) > MaxImageBytes("Hobeta")) return item;

  auto data = ReadItemBytes(*item, MaxImageBytes("Hobeta"));
  if (!data) return Errorf("failed to read data: {}", data.error().message);
  auto zx = UnpackHobeta(*md.FS, *data);
  if (!zx) return item;
  ItemMetadata carried;
  carried.FS = md.FS;
  carried.ZX = std::move(zx);
  return ItemPtr(std::make_shared<hobetaPanelItem>(item->String(), std::move(carried)));
}

Status importFsItemToZx(DataSource& dst, const ItemPtr& item) {
  auto unpacked = HostItemForImage(item);
  if (!unpacked) return std::unexpected(unpacked.error());
  return dst.ImportItem(**unpacked);
}

}  // namespace tolvane
