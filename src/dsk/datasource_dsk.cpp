// Panel source listing the files of a CPC/+3 disk image; read only.
#include "dsk/datasource_dsk.hpp"

#include <algorithm>

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

namespace {

constexpr const char* kReadOnly = "DSK format is read-only";

}  // namespace

std::shared_ptr<DSKDataSource> NewDSKDataSource(std::string path, SourcePtr parent) {
  return std::make_shared<DSKDataSource>(std::move(path), std::move(parent));
}

Result<SourcePtr> DSKSourceFactory(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"DSK", "image", MaxImageBytes("DSK")}, ValidateDSK,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewDSKDataSource(path, std::move(p)); });
}

std::string DSKDataSource::GetPath() const { return parent ? parent->GetPath() : sourcePath; }

std::vector<Column> DSKDataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow}, {"Ext", 4, colors::Yellow},   {"Type", 10, colors::Yellow},
          {"Size", 7, colors::Yellow}, {"Start", 6, colors::Yellow}, {"+3DOS", 5, colors::Yellow}};
}

Status DSKDataSource::ensureLoaded() {
  if (!parent) return Fail("parent panel is nil");
  auto data = ReadImageFile(*parent, sourcePath, "DSK", MaxImageBytes("DSK"));
  if (!data) return std::unexpected(data.error());
  auto parsed = ParseDSK(*data);
  if (!parsed) return std::unexpected(parsed.error());
  meta = parsed->Meta;
  items.clear();
  items.reserve(parsed->Files.size());
  for (std::size_t i = 0; i < parsed->Files.size(); ++i) {
    const auto& f = parsed->Files[i];
    const auto amsdos = f.Plus3 ? std::nullopt : ParseAmsdosHeader(f.Data);
    items.push_back(std::make_shared<DSKItem>(static_cast<int>(i), dskFileEntryToItem(f), f.Plus3, amsdos));
  }
  return Ok();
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
  const bool header = item.HasHeader && item.Plus3;
  std::string type = header ? item.Plus3TypeName() : "-";
  std::string start = header ? std::to_string(item.Plus3->Param1) : "-";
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

Result<std::vector<DisplayRow>> DSKDataSource::GetDisplayRows() {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<DisplayRow> rows;
  rows.reserve(items.size());
  for (const auto& item : items) rows.push_back(dskDisplayRow(*item));
  return rows;
}

std::string DSKDataSource::GetStatusLine(int selectedCount) {
  (void)ensureLoaded();  // a broken image still gets a status line
  const auto& p = meta.Params;
  std::string line =
      fmt::format("Creator: {} | Files: {} | Geom: {}/Trk, {} B | Res: {} | Block: {} B", meta.Creator,
                  meta.NumFiles, p.SectorsPerTrack, p.SectorSize, p.ReservedTracks, p.BlockSize);
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

Result<Navigation> DSKDataSource::NavigateInto(const std::string&) {
  return Fail("item not navigable");
}

Result<ItemPtr> DSKDataSource::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  return FindItemByID(items, id);
}

Result<std::vector<ItemPtr>> DSKDataSource::GetItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  return ItemsWithIDs(items, ids);
}

Status DSKDataSource::ImportItem(const PanelItem&, const std::string&) { return Fail(kReadOnly); }

Status DSKDataSource::DeleteItems(const std::vector<std::string>&) { return Fail(kReadOnly); }

Result<Bytes> DSKDataSource::ReadFile(const std::string&, std::uint64_t) {
  return Fail("ReadFile not applicable for DSK nested");
}

Status DSKDataSource::WriteFile(const std::string&, ByteSpan) {
  return Fail("WriteFile not applicable for DSK (read-only)");
}

}  // namespace tolvane
