// Host files into images: a Hobeta host file arrives as the TR-DOS file inside it.
#include "ops/host_to_image.hpp"

#include <algorithm>

#include "formats/hobeta.hpp"
#include "formats/hobeta_parse.hpp"

namespace tolvane {

namespace {

// ".$b", ".$C", ".$#": a dot, a dollar sign and exactly one more character.
bool hobetaExtension(const std::string& ext) { return ext.size() == 3 && ext[0] == '.' && ext[1] == '$'; }

}  // namespace

Status importFsItemToZx(DataSource& dst, const PanelItem& item) {
  ItemMetadata md = item.GetMetadata();
  if (!md.FS) return dst.ImportItem(item);
  if (md.FS->IsDir) return Fail(kErrDirectoryNotAllowed);
  if (!hobetaExtension(ToLowerASCII(md.FS->Ext))) return dst.ImportItem(item);

  auto reader = item.GetReader();
  if (!reader) return Errorf("failed to read source: {}", reader.error().message);
  auto data = (*reader)->ReadAll();
  (*reader)->Close();
  if (!data) return Errorf("failed to read data: {}", data.error().message);

  if (!hobeta::IsHobeta(*data)) return dst.ImportItem(item);
  auto parsed = hobeta::Parse(*data);
  if (!parsed) return dst.ImportItem(item);

  auto zx = std::make_shared<ZXMetadata>();
  std::fill(zx->FileName.begin(), zx->FileName.end(), ' ');
  std::copy(parsed->header.Name.begin(), parsed->header.Name.end(), zx->FileName.begin());
  zx->FileExt = parsed->header.Type;
  zx->Start = parsed->header.Start;
  zx->Length = parsed->header.Length;
  zx->Data = std::move(parsed->data);
  zx->FileType = 0;
  zx->AutostartLine = 0;
  ItemMetadata carried;
  carried.FS = md.FS;
  carried.ZX = std::move(zx);
  return dst.ImportItem(hobetaPanelItem(item.String(), std::move(carried)));
}

}  // namespace tolvane
