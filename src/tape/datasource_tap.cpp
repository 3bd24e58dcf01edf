// The files of a TAP image as a panel source.
#include "tape/datasource_tap.hpp"

#include <algorithm>
#include <set>

#include "tape/tap_converter.hpp"
#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

namespace {

Result<std::vector<TAPEntry>> readTAP(DataSource& parent, const std::string& path) {
  auto bytes = ReadImageFile(parent, path, "TAP", MaxImageBytes("TAP"));
  if (!bytes) return std::unexpected(bytes.error());
  return ParseTAP(*bytes);
}

Result<Bytes> buildTAP(const std::vector<TAPItem>& list) {
  std::vector<TAPEntry> entries;
  entries.reserve(list.size());
  for (const TAPItem& item : list) {
    if (auto e = item.TapeEntry()) entries.push_back(std::move(*e));
  }
  return BuildTAP(entries);
}

// Replaces the data part of the file at `index` in the TAP as it is now on disk, once
// that file is still the listed one.
Status writeItemData(DataSource& parent, const std::string& path, int index, const ListedItem& listed,
                     ByteSpan data) {
  auto entries = readTAP(parent, path);
  if (!entries) return std::unexpected(entries.error());
  const bool inside = index >= 0 && static_cast<std::size_t>(index) < entries->size();
  const auto at = static_cast<std::size_t>(index);
  const std::optional<TAPItem> fresh = inside ? std::optional<TAPItem>(TAPItem((*entries)[at], index)) : std::nullopt;
  if (auto same = CheckStillListed(listed, fresh ? &*fresh : nullptr); !same) return same;
  TAPEntry& e = (*entries)[at];
  // A header standing alone keeps having no data block when nothing is written into it.
  if (e.Data || !data.empty()) e.Data = Bytes(data.begin(), data.end());
  auto built = BuildTAP(*entries);
  if (!built) return Errorf("failed to save TAP: {}", built.error().message);
  if (auto ok = parent.WriteFile(path, *built); !ok)
    return Errorf("failed to save TAP: {}", ok.error().message);
  return Ok();
}

}  // namespace

TAPDataSource::TAPDataSource(std::string path, SourcePtr parentSource)
    : sourcePath(std::move(path)), parent(std::move(parentSource)) {}

std::shared_ptr<TAPDataSource> NewTAPDataSource(const std::string& path, SourcePtr parent) {
  return std::make_shared<TAPDataSource>(path, std::move(parent));
}

Result<SourcePtr> OpenTAP(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"TAP", "image", MaxImageBytes("TAP")}, ValidateTAP,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewTAPDataSource(path, std::move(p)); });
}

std::string TAPDataSource::GetPath() const { return parent ? parent->GetPath() : sourcePath; }

std::vector<Column> TAPDataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow},
          {"Type", 12, colors::Yellow},
          {"Start", 6, colors::Yellow},
          {"Length", 7, colors::Yellow},
          {"Line", 6, colors::Yellow}};
}

Status TAPDataSource::ensureLoaded() {
  if (!parent) return Fail("parent panel is nil");
  auto entries = readTAP(*parent, sourcePath);
  if (!entries) return std::unexpected(entries.error());
  std::vector<TAPItem> list;
  list.reserve(entries->size());
  const std::weak_ptr<DataSource> self = weak_from_this();
  for (std::size_t i = 0; i < entries->size(); ++i) {
    TAPItem item((*entries)[i], static_cast<int>(i));
    // The item may outlive this source (an open hex editor): it keeps the parent, not us.
    item.OnWrite = [self, p = parent, path = sourcePath,
                    index = static_cast<int>(i)](const ListedItem& listed, ByteSpan data) -> Status {
      if (auto ok = writeItemData(*p, path, index, listed, data); !ok) return ok;
      const auto src = self.lock();
      if (auto* inv = dynamic_cast<Invalidatable*>(src.get())) inv->invalidate();
      return Ok();
    };
    list.push_back(std::move(item));
  }
  items = std::move(list);
  return Ok();
}

Result<std::vector<DisplayRow>> TAPDataSource::GetDisplayRows() {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<DisplayRow> rows;
  rows.reserve(items.size());
  for (const TAPItem& item : items) {
    const ZXMetadata& zx = *item.Metadata.ZX;
    const bool hasLine = zx.FileType == kTapeProgram && zx.AutostartLine < kNoAutostart;
    DisplayRow row;
    row.ID = item.ID();
    row.Name = item.NameString();
    row.Cells = {{item.TypeString(), Align::Left, {}},
                 {std::to_string(zx.Start), Align::Right, {}},
                 {std::to_string(zx.Length), Align::Right, {}},
                 {hasLine ? std::to_string(zx.AutostartLine) : "-", Align::Right, {}}};
    rows.push_back(std::move(row));
  }
  shown = items;
  return rows;
}

std::string TAPDataSource::GetStatusLine(int selectedCount) {
  std::string s = fmt::format("Files: {}", items.size());
  if (selectedCount > 0) s += fmt::format(" | Selected: {}", selectedCount);
  return s;
}

Result<Navigation> TAPDataSource::NavigateInto(const std::string&) {
  return Fail("item not navigable");
}

Result<ItemPtr> TAPDataSource::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  for (const TAPItem& item : items) {
    if (item.ID() == id) return std::make_shared<TAPItem>(item);
  }
  return Errorf("item not found: {}", id);
}

Result<std::vector<ItemPtr>> TAPDataSource::GetItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  const std::set<std::string> wanted(ids.begin(), ids.end());
  std::vector<ItemPtr> out;
  for (const TAPItem& item : items) {
    if (wanted.contains(item.ID())) out.push_back(std::make_shared<TAPItem>(item));
  }
  return out;
}

Status TAPDataSource::save(const std::vector<TAPItem>& list) {
  auto built = buildTAP(list);
  if (!built) return Errorf("failed to save TAP: {}", built.error().message);
  if (auto ok = parent->WriteFile(sourcePath, *built); !ok) {
    return Errorf("failed to save TAP: {}", ok.error().message);
  }
  invalidate();
  return Ok();
}

Status TAPDataSource::ImportItem(const PanelItem& item, const std::string&) {
  if (!parent) return Fail("parent panel is missing");
  auto converted = TAPConverter::Convert(item);
  if (!converted) return std::unexpected(converted.error());
  if (auto ok = ensureLoaded(); !ok) return Errorf("failed to load TAP items: {}", ok.error().message);
  std::vector<TAPItem> list = items;
  list.push_back(std::move(*converted));
  return save(list);
}

std::vector<Status> TAPDataSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  Status ready = Ok();
  if (!parent) {
    ready = Fail("parent panel is missing");
  } else if (auto ok = ensureLoaded(); !ok) {
    ready = Errorf("failed to load TAP items: {}", ok.error().message);
  }
  std::vector<TAPItem> list;
  if (ready) list = items;
  return RunImportBatch(
      batch, gate,
      [&](const ImportRequest& r) -> Status {
        if (!ready) return ready;
        auto converted = TAPConverter::Convert(*r.Item);
        if (!converted) return std::unexpected(converted.error());
        list.push_back(std::move(*converted));
        return Ok();
      },
      [&] { return save(list); });
}

Status TAPDataSource::DeleteItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return Errorf("error loading TAP: {}", ok.error().message);
  if (auto same = CheckAllListed(shown, items, ids); !same) return same;
  const std::set<std::string> doomed(ids.begin(), ids.end());
  std::vector<TAPItem> kept;
  for (const TAPItem& item : items) {
    if (!doomed.contains(item.ID())) kept.push_back(item);
  }
  auto built = buildTAP(kept);
  if (!built) return Errorf("error saving TAP: {}", built.error().message);
  if (auto ok = parent->WriteFile(sourcePath, *built); !ok)
    return Errorf("error saving TAP: {}", ok.error().message);
  invalidate();
  return Ok();
}

Status TAPDataSource::RenameItem(const std::string& id, const std::string& newName) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  if (auto same = CheckAllListed(shown, items, {id}); !same) return same;
  const auto it = std::find_if(items.begin(), items.end(), [&](const TAPItem& i) { return i.ID() == id; });
  // Items share their ZXMetadata with copies handed out earlier; the renamed one gets its own.
  auto zx = std::make_shared<ZXMetadata>(*it->Metadata.ZX);
  zx->FileName.fill(0x20);
  std::copy_n(newName.begin(), std::min<std::size_t>(newName.size(), 10), zx->FileName.begin());
  it->Metadata.ZX = std::move(zx);
  return save(items);
}

Result<Bytes> TAPDataSource::ReadFile(const std::string&, std::uint64_t) {
  return Fail("ReadFile not applicable for TAP nested");
}

Status TAPDataSource::WriteFile(const std::string&, ByteSpan) {
  return Fail("WriteFile not applicable for TAP nested");
}

}  // namespace tolvane
