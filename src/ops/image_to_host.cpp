// Image files out to host directories and archives: the Hobeta / raw forms and their host names.
#include "ops/image_to_host.hpp"

#include <algorithm>

#include "dsk/dsk_item.hpp"
#include "formats/hobeta.hpp"
#include "formats/trdos_file.hpp"
#include "trdos/trdos_conversion.hpp"

namespace tolvane {

// Only DSK items answer. A DSK item gives whether it has a +3DOS header, so callers can tell a DSK
// file without one (false) from an item of any other source (nothing).
std::optional<bool> Plus3HeaderOf(const PanelItem& item) {
  if (const auto* dsk = dynamic_cast<const DSKItem*>(&item)) return dsk->HasPlus3Header();
  return std::nullopt;
}

bool ItemHobetaFlag(const PanelItem& item, bool hobeta) {
  if (!hobeta) return false;
  // For example, with hobeta set: a TRD item gives nothing and stays Hobeta, a DSK item with a
  // header gives true and stays Hobeta, and a DSK item without one gives false and is written raw.
  auto header = Plus3HeaderOf(item);
  return !header || *header;
}

std::string GetZxToFsTargetFileName(const PanelItem& item, bool hobeta) {
  ItemMetadata md = item.GetMetadata();
  if (hobeta && md.ZX) {
    // The Hobeta name is built from the first eight bytes of the name field, and the file's type
    // letter goes in as the extension.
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
    // An empty candidate keeps the output aligned with `items` by position.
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

Result<Bytes> ExportedContent(const PanelItem& item, bool hobeta) {
  std::shared_ptr<const ZXMetadata> zx = item.GetMetadata().ZX;
  if (!zx) return Fail("not a ZX Spectrum file");
  // With Hobeta, the file is first remade as HobetaExportRecord gives it, and its failure is
  // passed on unchanged.
  if (hobeta) {
    auto record = HobetaExportRecord(item);
    if (!record) return std::unexpected(record.error());
    zx = std::move(*record);
  }
  return ZxToFsContent(*zx, hobeta);
}

namespace {

// An exported file on its way into an archive: the source item's name, the exported
// bytes and their size.
class exportedItem : public PanelItem {
 public:
  exportedItem(std::string itemName, Bytes bytes) : name(std::move(itemName)), data(std::move(bytes)) {}
  std::string ID() const override { return name; }
  std::string String() const override { return name; }
  ItemMetadata GetMetadata() const override {
    ItemMetadata md;
    const std::string ext = ExtensionOf(name);
    // The size is the exported byte count, and the name splits at its extension into base and
    // extension.
    md.FS = FSMetadata{static_cast<std::int64_t>(data.size()), false, name.substr(0, name.size() - ext.size()), ext};
    return md;
  }
  Result<std::unique_ptr<ByteReader>> GetReader() const override {
    return std::unique_ptr<ByteReader>(new MemoryReader(data));
  }
  Status Write(ByteSpan) override { return Fail("read-only"); }

 private:
  std::string name;
  Bytes data;
};

}  // namespace

Result<ItemPtr> ExportedItem(const ItemPtr& item, bool hobeta) {
  auto content = ExportedContent(*item, hobeta);
  if (!content) return std::unexpected(content.error());
  // The archive entry keeps the source item's display string as its name.
  return ItemPtr(std::make_shared<exportedItem>(item->String(), std::move(*content)));
}

bool OffersExportChoice(const PanelType& srcType, const std::vector<ItemPtr>& items) {
  if (srcType == "scl" || srcType == "trd") return true;
  // Any source other than the TR-DOS images and DSK never offers the choice; a DSK image offers it
  // when at least one selected item has a +3DOS header.
  if (srcType != "dsk") return false;
  return std::any_of(items.begin(), items.end(), [](const ItemPtr& item) {
    auto header = Plus3HeaderOf(*item);
    return header && *header;
  });
}

}  // namespace tolvane
