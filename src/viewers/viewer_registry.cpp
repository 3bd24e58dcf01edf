// Viewer registry lookups and the ZX BASIC converter.
#include "viewers/viewer_registry.hpp"

#include <algorithm>

#include "formats/hobeta.hpp"
#include "formats/hobeta_parse.hpp"
#include "formats/trdos_file.hpp"
#include "helpers/zx_basic.hpp"
#include "viewers/item_code.hpp"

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

// TR-DOS keeps whole sectors: a program ends at its length (variables
// included), before the autostart marker and the padding of its last sector.
ByteSpan programOf(ByteSpan data, std::uint8_t type, std::uint16_t start, std::uint16_t length) {
  if (type != 'B') return data;
  return data.first(std::min(data.size(), trdos::ProgramExtent(type, start, length)));
}

// A Hobeta file's program, when the bytes are one and its type is 'B'.
std::optional<Bytes> hobetaBasicBody(ByteSpan data) {
  if (!hobeta::IsHobeta(data)) return std::nullopt;
  auto parsed = hobeta::Parse(data);
  if (!parsed || parsed->header.Type != 'B') return std::nullopt;
  const hobeta::Header& h = parsed->header;
  const ByteSpan program = programOf(parsed->data, h.Type, h.Start, h.Length);
  return Bytes(program.begin(), program.end());
}

}  // namespace

std::optional<std::string> ConvertZXBasicItem(const PanelItem& item, ByteSpan bytes) {
  const ListedFile listed = ListedFileOf(item, bytes);
  const ItemMetadata& md = listed.md;
  const ByteSpan data = listed.data;
  if (md.ZX && IsBasicProgram(*md.ZX)) {
    // A host file recognised as Hobeta by its name takes its ZX metadata from
    // the header, but its bytes still start with that header: look past it.
    if (md.FS) {
      if (auto body = hobetaBasicBody(data)) return ConvertZXBasic(*body);
    }
    return ConvertZXBasic(programOf(data, md.ZX->FileExt, md.ZX->Start, md.ZX->Length));
  }
  if (auto body = hobetaBasicBody(data)) return ConvertZXBasic(*body);
  return std::nullopt;
}

}  // namespace tolvane
