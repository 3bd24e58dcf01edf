// Image files out to host directories: the Hobeta / raw forms and their host names.
#include "ops/image_to_host.hpp"

#include <algorithm>

#include "dsk/dsk_item.hpp"
#include "formats/hobeta.hpp"
#include "formats/trdos_file.hpp"

namespace tolvane {

std::optional<bool> Plus3HeaderOf(const PanelItem& item) {
  if (const auto* dsk = dynamic_cast<const DSKItem*>(&item)) return dsk->HasPlus3Header();
  return std::nullopt;
}

bool ItemHobetaFlag(const PanelItem& item, bool hobeta) {
  if (!hobeta) return false;
  auto header = Plus3HeaderOf(item);
  return !header || *header;
}

std::string GetZxToFsTargetFileName(const PanelItem& item, bool hobeta) {
  ItemMetadata md = item.GetMetadata();
  if (hobeta && md.ZX) {
    std::array<std::uint8_t, 8> name{};
    std::copy_n(md.ZX->FileName.begin(), name.size(), name.begin());
    return hobeta::GenerateFileName(name, md.ZX->FileExt);
  }
  return SafeHostName(item.String());
}

std::vector<TargetCandidate> ZxToFsTargets(const std::vector<ItemPtr>& items, bool hobeta) {
  std::vector<TargetCandidate> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    if (!item->GetMetadata().ZX) {
      out.push_back({"", false});
      continue;
    }
    out.push_back({GetZxToFsTargetFileName(*item, ItemHobetaFlag(*item, hobeta)), false});
  }
  return out;
}

Bytes ZxToFsContent(const ZXMetadata& zx, bool hobeta) {
  if (hobeta) {
    hobeta::Header h;
    std::copy_n(zx.FileName.begin(), h.Name.size(), h.Name.begin());
    h.Type = zx.FileExt;
    h.Start = zx.Start;
    h.Length = zx.Length;
    return hobeta::Create(zx.Data, h);
  }
  return trdos::ExtractRawData(zx.Data, zx.FileExt, zx.Start, zx.Length);
}

bool OffersExportChoice(const PanelType& srcType, const std::vector<ItemPtr>& items) {
  if (srcType == "scl" || srcType == "trd") return true;
  if (srcType != "dsk") return false;
  return std::any_of(items.begin(), items.end(), [](const ItemPtr& item) {
    auto header = Plus3HeaderOf(*item);
    return header && *header;
  });
}

}  // namespace tolvane
