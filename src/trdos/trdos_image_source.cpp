// Loading, listing and the change-and-write-back operations shared by TRD and SCL sources.
#include "trdos/trdos_image_source.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "formats/image_limits.hpp"

namespace tolvane {

TRDOSImageSource::TRDOSImageSource(std::string path, SourcePtr parentSource, std::string formatName)
    : sourcePath(std::move(path)), parent(std::move(parentSource)), format_(std::move(formatName)) {}

std::string TRDOSImageSource::GetPath() const { return parent ? parent->GetPath() : sourcePath; }

std::vector<Column> TRDOSImageSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow},  {"Type", 5, colors::Yellow},   {"Sec", 4, colors::Yellow},
          {"Start", 6, colors::Yellow}, {"Length", 7, colors::Yellow}, {"Line", 6, colors::Yellow}};
}

Status TRDOSImageSource::ensureLoaded() {
  if (!parent) return Fail("parent panel is nil");
  auto image = ReadImageFile(*parent, sourcePath, format_, MaxImageBytes(format_));
  if (!image) return std::unexpected(image.error());
  auto files = parseImage(*image);
  if (!files) return std::unexpected(files.error());
  image_ = std::move(*image);

  std::vector<std::shared_ptr<TRDOSItem>> loaded;
  loaded.reserve(files->size());
  // The write-back must not keep the source alive: items may outlive it.
  std::weak_ptr<DataSource> self = weak_from_this();
  for (std::size_t i = 0; i < files->size(); ++i) {
    auto item = newItem(static_cast<int>(i), MetadataOfTRDOSFile(std::move((*files)[i])));
    item->OnWrite = [self, i](const ListedItem& listed, ByteSpan data) -> Status {
      auto src = std::dynamic_pointer_cast<TRDOSImageSource>(self.lock());
      if (!src) return Fail("item is read-only");
      return src->writeBack(static_cast<int>(i), listed, data);
    };
    loaded.push_back(std::move(item));
  }
  items = std::move(loaded);
  return Ok();
}

std::vector<trdos::File> TRDOSImageSource::loadedFiles() const {
  std::vector<trdos::File> files;
  files.reserve(items.size());
  for (const auto& item : items) files.push_back(TRDOSFileOfItem(*item));
  return files;
}

std::vector<trdos::File> TRDOSImageSource::changedFiles(const Change& change) const {
  std::vector<trdos::File> files;
  files.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (change.kind == Change::Kind::Remove &&
        std::find(change.removed.begin(), change.removed.end(), i) != change.removed.end()) {
      continue;
    }
    trdos::File f = TRDOSFileOfItem(*items[i]);
    if (i == change.index && change.kind == Change::Kind::Rename) {
      std::copy_n(change.file.FileName.begin(), 8, f.FileName.begin());
      f.FileExt = change.file.FileExt;
    }
    if (i == change.index && change.kind == Change::Kind::Write) f.Data.assign(change.data.begin(), change.data.end());
    files.push_back(std::move(f));
  }
  return files;
}

Status TRDOSImageSource::commit(const Change& change, const char* buildVerb, const char* saveVerb) {
  auto image = changedImage(image_, change);
  if (!image) return Errorf("{} {}: {}", buildVerb, format_, image.error().message);
  if (auto w = parent->WriteFile(sourcePath, *image); !w) {
    return Errorf("{} {}: {}", saveVerb, format_, w.error().message);
  }
  invalidate();
  return Ok();
}

Status TRDOSImageSource::writeBack(int index, const ListedItem& listed, ByteSpan data) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  const auto at = static_cast<std::size_t>(index);
  if (auto same = CheckStillListed(listed, at < items.size() ? items[at].get() : nullptr); !same) {
    return same;
  }
  Change change;
  change.kind = Change::Kind::Write;
  change.index = at;
  change.data = data;
  return commit(change, "failed to rebuild", "failed to save");
}

Result<std::vector<DisplayRow>> TRDOSImageSource::GetDisplayRows() {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<DisplayRow> rows;
  rows.reserve(items.size());
  for (const auto& item : items) {
    const ZXMetadata& zx = *item->ZX;
    DisplayRow row;
    row.ID = item->ID();
    row.Name = item->NameString();
    const bool hasLine = zx.FileExt == 'B' && zx.AutostartLine < trdos::kNoAutostart;
    row.Cells = {
        {item->TypeString(), Align::Left, {}},
        {fmt::format("{}", item->Sectors()), Align::Right, {}},
        {fmt::format("{}", zx.Start), Align::Right, {}},
        {fmt::format("{}", zx.Length), Align::Right, {}},
        {hasLine ? fmt::format("{}", zx.AutostartLine) : "-", Align::Right, {}},
    };
    rows.push_back(std::move(row));
  }
  shown = items;
  return rows;
}

Result<ItemPtr> TRDOSImageSource::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  return FindItemByID(items, id);
}

Result<std::vector<ItemPtr>> TRDOSImageSource::GetItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  return ItemsWithIDs(items, ids);
}

Status TRDOSImageSource::ImportItem(const PanelItem& item, const std::string& targetName) {
  return ImportItems({{&item, targetName}}, nullptr).front();
}

std::vector<Status> TRDOSImageSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  Status ready = Ok();
  if (!parent) {
    ready = Fail("parent panel is missing");
  } else if (auto ok = ensureLoaded(); !ok) {
    ready = Errorf("failed to load {} items: {}", format_, ok.error().message);
  }
  std::unique_ptr<Additions> additions = ready ? startAdditions() : nullptr;
  return RunImportBatch(
      batch, gate,
      [&](const ImportRequest& r) -> Status {
        if (!ready) return ready;
        auto converted = convertItem(*r.Item);
        if (!converted) return std::unexpected(converted.error());
        // A file the image cannot take stays out; the others still go in.
        if (auto added = additions->add(TRDOSFileOfItem(**converted)); !added) {
          return Errorf("failed to rebuild {}: {}", format_, added.error().message);
        }
        return Ok();
      },
      [&]() -> Status {
        auto image = additions->image();
        if (!image) return Errorf("failed to rebuild {}: {}", format_, image.error().message);
        if (auto w = parent->WriteFile(sourcePath, *image); !w) {
          return Errorf("failed to save {}: {}", format_, w.error().message);
        }
        invalidate();
        return Ok();
      });
}

Status TRDOSImageSource::DeleteItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return Errorf("error loading {}: {}", format_, ok.error().message);
  if (auto same = CheckAllListed(shown, items, ids); !same) return same;
  const std::set<std::string> doomed(ids.begin(), ids.end());
  Change change;
  change.kind = Change::Kind::Remove;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (doomed.contains(items[i]->ID())) change.removed.push_back(i);
  }
  return commit(change, "error building", "error saving");
}

Status TRDOSImageSource::RenameZX(const std::string& id, const std::array<std::uint8_t, 8>& name,
                                  std::uint8_t ext) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  if (auto same = CheckAllListed(shown, items, {id}); !same) return same;
  const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->ID() == id; });
  Change change;
  change.kind = Change::Kind::Rename;
  change.index = static_cast<std::size_t>(it - items.begin());
  std::copy(name.begin(), name.end(), change.file.FileName.begin());
  change.file.FileExt = ext;
  return commit(change, "failed to rebuild", "failed to save");
}

Result<Bytes> TRDOSImageSource::ReadFile(const std::string&, std::uint64_t) {
  return Errorf("ReadFile not applicable for {} nested", format_);
}

Status TRDOSImageSource::WriteFile(const std::string&, ByteSpan) {
  return Errorf("WriteFile not applicable for {} nested", format_);
}

}  // namespace tolvane
