// Panel source listing the files of a CPC/+3 disk image; read only.
#include "dsk/datasource_dsk.hpp"

#include <algorithm>

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

namespace {

// The one message that every refused change returns.
constexpr const char* kReadOnly = "DSK format is read-only";

}  // namespace

std::shared_ptr<DSKDataSource> NewDSKDataSource(std::string path, SourcePtr parent) {
  return std::make_shared<DSKDataSource>(std::move(path), std::move(parent));
}

Result<SourcePtr> DSKSourceFactory(const std::string& id, SourcePtr parent) {
  // The kind, the size limit from MaxImageBytes("DSK"), ValidateDSK and a builder for the source
  // all go to OpenValidatedImage.
  return OpenValidatedImage(id, std::move(parent), ImageKind{"DSK", "image", MaxImageBytes("DSK")}, ValidateDSK,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewDSKDataSource(path, std::move(p)); });
}

DSKDataSource::DSKDataSource(std::string path, SourcePtr parentSource)
    : ImageSource(std::move(path), std::move(parentSource), "DSK", MaxImageBytes("DSK")) {}

std::vector<Column> DSKDataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow}, {"Ext", 4, colors::Yellow},   {"Type", 10, colors::Yellow},
          {"Size", 7, colors::Yellow}, {"Start", 6, colors::Yellow}, {"+3DOS", 5, colors::Yellow}};
}

// Besides the items, this sets meta and cutTail, which GetStatusLine reads later. A failed parse
// returns before either is touched, so both keep whatever an earlier parse left. Each item's index
// is its position in the parsed file list.
Result<std::vector<std::shared_ptr<DSKItem>>> DSKDataSource::parseItems(ByteSpan bytes) {
  auto parsed = ParseDSK(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  meta = parsed->Meta;
  cutTail = meta.Cut;
  std::vector<std::shared_ptr<DSKItem>> list;
  list.reserve(parsed->Files.size());
  for (std::size_t i = 0; i < parsed->Files.size(); ++i) {
    const auto& f = parsed->Files[i];
    // The AMSDOS header is only looked for in files without +3DOS data.
    const auto amsdos = f.Plus3 ? std::nullopt : ParseAmsdosHeader(f.Data);
    list.push_back(std::make_shared<DSKItem>(static_cast<int>(i), dskFileEntryToItem(f), f.Plus3, amsdos));
  }
  return list;
}

DisplayRow dskDisplayRow(const DSKItem& item) {
  const auto& md = item.Metadata;
  std::string size = "-";
  // Without a header the ZX length holds only 16 bits; the host size is whole.
  if (md.ZX && item.HasHeader) {
    size = std::to_string(md.ZX->Length);
  } else if (md.FS) {
    size = std::to_string(md.FS->Size);
  } else if (md.ZX) {
    size = std::to_string(md.ZX->Length);
  }
  // Type and Start come from the +3DOS header only when the item has one and its +3DOS data is
  // present. Otherwise they show "-".
  const bool header = item.HasHeader && item.Plus3;
  std::string type = header ? item.Plus3TypeName() : "-";
  std::string start = header ? std::to_string(item.Plus3->Param1) : "-";
  // An AMSDOS header overrides all three cells. Size becomes the byte count of the ZX data,
  // replacing the length chosen above.
  if (item.Amsdos && md.ZX) {
    type = AmsdosTypeName(item.Amsdos->FileType);
    start = std::to_string(item.Amsdos->LoadAddress);
    size = std::to_string(md.ZX->Data.size());
  }
  return DisplayRow{item.ID(),
                    item.DisplayName(),
                    false,
                    {{item.DisplayExt(), Align::Left, {}},
                     {type, Align::Left, {}},
                     {size, Align::Right, {}},
                     {start, Align::Right, {}},
                     {header ? "Yes" : "No", Align::Left, {}}},
                    {}};
}

std::string DSKDataSource::GetStatusLine(int selectedCount) {
  (void)ensureLoaded();  // a broken image still gets a status line
  // Geometry and counts come from meta as it stands, even if the image never parsed.
  const auto& p = meta.Params;
  std::string line =
      fmt::format("Creator: {} | Files: {} | Geom: {}/Trk, {} B | Res: {} | Block: {} B", meta.Creator,
                  meta.NumFiles, p.SectorsPerTrack, p.SectorSize, p.ReservedTracks, p.BlockSize);
  // Cut-image details follow the geometry. The selection count comes last and only when it is
  // positive.
  line += cutStatus();
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

// Refused whatever the item or name, so no copy into a DSK panel can succeed.
Status DSKDataSource::ImportItem(const PanelItem&, const std::string&) { return Fail(kReadOnly); }

// Refused for any list of IDs, the empty list included.
Status DSKDataSource::DeleteItems(const std::vector<std::string>&) { return Fail(kReadOnly); }

}  // namespace tolvane
