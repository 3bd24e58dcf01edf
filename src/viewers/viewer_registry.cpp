// Viewer registry lookups and the ZX BASIC converter.
#include "viewers/viewer_registry.hpp"

#include "formats/hobeta.hpp"
#include "formats/hobeta_parse.hpp"
#include "helpers/zx_basic.hpp"

namespace tolvane {

std::optional<std::string> ViewerRegistry::Convert(const PanelItem& item, ByteSpan data) const {
  for (const auto& c : converters) {
    if (!c) continue;
    if (auto text = c(item, data)) return text;
  }
  return std::nullopt;
}

void RegisterDefaultViewers(ViewerRegistry& registry) { registry.Register(ConvertZXBasicItem); }

bool IsBasicProgram(const ZXMetadata& zx) {
  return zx.FileExt == 'B' || (zx.FileExt == 0 && zx.FileType == 0);
}

namespace {

// A Hobeta file's program, when the bytes are one and its type is 'B'.
std::optional<Bytes> hobetaBasicBody(ByteSpan data) {
  if (!hobeta::IsHobeta(data)) return std::nullopt;
  auto parsed = hobeta::Parse(data);
  if (!parsed || parsed->header.Type != 'B') return std::nullopt;
  return std::move(parsed->data);
}

}  // namespace

std::optional<std::string> ConvertZXBasicItem(const PanelItem& item, ByteSpan data) {
  const ItemMetadata md = item.GetMetadata();
  if (md.ZX && IsBasicProgram(*md.ZX)) {
    // A host file recognised as Hobeta by its name takes its ZX metadata from
    // the header, but its bytes still start with that header: look past it.
    if (md.FS) {
      if (auto body = hobetaBasicBody(data)) return ConvertZXBasic(*body);
    }
    return ConvertZXBasic(data);
  }
  if (auto body = hobetaBasicBody(data)) return ConvertZXBasic(*body);
  return std::nullopt;
}

}  // namespace tolvane
