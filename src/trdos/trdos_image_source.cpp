// Listing and the change-and-write-back operations shared by TRD and SCL sources.
#include "trdos/trdos_image_source.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "formats/image_limits.hpp"

namespace tolvane {

// The size limit for reading the image is looked up by the format name, so each subclass passes
// the name its limit is kept under.
TRDOSImageSource::TRDOSImageSource(std::string path, SourcePtr parentSource, std::string formatName)
    : ImageSource(std::move(path), std::move(parentSource), formatName, MaxImageBytes(formatName)) {}

// The five columns after Name line up, in order, with the five cells that rowOf builds for each
// item.
std::vector<Column> TRDOSImageSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow},  {"Type", 5, colors::Yellow},   {"Sec", 4, colors::Yellow},
          {"Start", 6, colors::Yellow}, {"Length", 7, colors::Yellow}, {"Line", 6, colors::Yellow}};
}

// Each parsed file becomes an item whose Index is its catalogue position; changedFiles,
// withItemData and RenameZX later use that Index as the Change position.
Result<std::vector<std::shared_ptr<TRDOSItem>>> TRDOSImageSource::parseItems(ByteSpan bytes) {
  auto files = parseImage(bytes);
  if (!files) return std::unexpected(files.error());
  std::vector<std::shared_ptr<TRDOSItem>> loaded;
  loaded.reserve(files->size());
  for (std::size_t i = 0; i < files->size(); ++i) {
    loaded.push_back(newItem(static_cast<int>(i), MetadataOfTRDOSFile(std::move((*files)[i]))));
  }
  return loaded;
}

// Builds the full list for formats that rebuild whole: files listed in removed are skipped, the
// one at index gets the rename or new data, and added files go after all kept ones. Example: four
// files, removed {1}, one added gives files 0, 2, 3, then the new one.
std::vector<trdos::File> TRDOSImageSource::changedFiles(const Change& change) const {
  std::vector<trdos::File> files;
  files.reserve(items.size() + 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (std::find(change.removed.begin(), change.removed.end(), i) != change.removed.end()) {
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
  if (change.kind == Change::Kind::Add) files.insert(files.end(), change.added.begin(), change.added.end());
  return files;
}

// The change is made to imageBytes, the last load, so the caller must have loaded first; on a
// build failure, e.g. "failed to rebuild TRD: ...", nothing is saved.
Status TRDOSImageSource::commit(const Change& change, const char* buildVerb, const char* saveVerb) {
  auto changed = changedImage(imageBytes, change);
  if (!changed) return Errorf("{} {}: {}", buildVerb, format, changed.error().message);
  return saveImage(*changed, saveVerb);
}

// Returns the rebuilt image without saving it. Example: Cut->Whole 4096 with 1000 bytes given
// appends 3096 zero bytes before the write.
Result<Bytes> TRDOSImageSource::withItemData(const TRDOSItem& fresh, ByteSpan data) {
  Change change;
  change.kind = Change::Kind::Write;
  change.index = static_cast<std::size_t>(fresh.Index);
  change.data = data;
  // A file cut short is edited as far as it is present; its missing sectors are written as zeros.
  Bytes padded;
  // padded is declared outside this block because change.data only views it and must stay valid
  // until changedImage has run.
  if (fresh.Cut && data.size() < fresh.Cut->Whole) {
    padded.assign(data.begin(), data.end());
    padded.resize(static_cast<std::size_t>(fresh.Cut->Whole), 0);
    change.data = padded;
  }
  auto changed = changedImage(imageBytes, change);
  if (!changed) return Errorf("failed to rebuild {}: {}", format, changed.error().message);
  return changed;
}

DisplayRow TRDOSImageSource::rowOf(const TRDOSItem& item) const {
  const ZXMetadata& zx = *item.ZX;
  DisplayRow row;
  row.ID = item.ID();
  row.Name = item.NameString();
  // Only a 'B' file with a line below kNoAutostart shows its autostart line; every other row shows
  // "-".
  const bool hasLine = zx.FileExt == 'B' && zx.AutostartLine < trdos::kNoAutostart;
  row.Cells = {
      {item.TypeString(), Align::Left, {}},
      {fmt::format("{}", item.Sectors()), Align::Right, {}},
      {fmt::format("{}", zx.Start), Align::Right, {}},
      {fmt::format("{}", zx.Length), Align::Right, {}},
      {hasLine ? fmt::format("{}", zx.AutostartLine) : "-", Align::Right, {}},
  };
  return row;
}

Status TRDOSImageSource::ImportItem(const PanelItem& item, const std::string&) {
  if (!parent) return Fail("parent panel is missing");
  // Conversion runs before the load, so an item that cannot be converted fails without reading the
  // image.
  auto converted = convertItem(item);
  if (!converted) return std::unexpected(converted.error());
  if (auto ok = ensureLoaded(); !ok)
    return Errorf("failed to load {} items: {}", format, ok.error().message);
  Change change;
  change.kind = Change::Kind::Add;
  change.added.push_back(TRDOSFileOfItem(**converted));
  return commit(change, "failed to rebuild", "failed to save");
}

std::vector<Status> TRDOSImageSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  Status ready = Ok();
  // A missing parent or failed load is kept in ready and returned for every request, not just the
  // first.
  if (!parent) {
    ready = Fail("parent panel is missing");
  } else if (auto ok = ensureLoaded(); !ok) {
    ready = Errorf("failed to load {} items: {}", format, ok.error().message);
  }
  Change change;
  change.kind = Change::Kind::Add;
  Bytes next;          // the last load with every file taken so far, unless stale
  bool stale = false;  // files were taken without making the image; make it before the write
  // next starts as a copy of the last load only when the load succeeded; otherwise no request ever
  // uses it.
  if (ready) next.assign(imageBytes.begin(), imageBytes.end());
  return RunImportBatch(
      batch, gate,
      [&](const ImportRequest& r) -> Status {
        if (!ready) return ready;
        auto converted = convertItem(*r.Item);
        if (!converted) return std::unexpected(converted.error());
        trdos::File file = TRDOSFileOfItem(**converted);
        // A name given with the request replaces the 8 name bytes only; the type letter stays the
        // converter's.
        if (r.ZXName) std::copy_n(r.ZXName->begin(), 8, file.FileName.begin());
        if (!r.Replace) {
          // The common case costs the same however full the image already is.
          const std::size_t filesAfter = items.size() - change.removed.size() + change.added.size() + 1;
          // On failure next is unchanged, so the refused file stays out and later requests still
          // go in.
          if (auto took = takeInPlace(next, file, filesAfter, stale); !took) {
            return Errorf("failed to rebuild {}: {}", format, took.error().message);
          }
          change.added.push_back(std::move(file));
          return Ok();
        }
        // A file that replaces others: the image is made anew from the last load.
        const std::size_t replacedBefore = change.removed.size();
        if (r.Replace) replacedBy(file, change.removed);
        change.added.push_back(std::move(file));
        // A file the image cannot take stays out, and what it was to replace stays in;
        // the others still go in.
        auto changed = changedImage(imageBytes, change);
        if (!changed) {
          change.added.pop_back();
          change.removed.resize(replacedBefore);
          return Errorf("failed to rebuild {}: {}", format, changed.error().message);
        }
        next = std::move(*changed);
        stale = false;
        return Ok();
      },
      [&]() -> Status {
        // For a format that only checked files and set stale, the image is made once here from the
        // full change before saveImage writes next.
        if (stale) {
          auto made = changedImage(imageBytes, change);
          if (!made) return Errorf("failed to rebuild {}: {}", format, made.error().message);
          next = std::move(*made);
        }
        return saveImage(next);
      });
}

// Matches on the 8 name bytes and the type letter; a position already listed is not added again,
// so two requests replacing one file remove it once.
void TRDOSImageSource::replacedBy(const trdos::File& file, std::vector<std::size_t>& removed) const {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ZXMetadata& zx = *items[i]->ZX;
    const bool sameName = std::equal(file.FileName.begin(), file.FileName.begin() + 8, zx.FileName.begin());
    if (zx.FileExt != file.FileExt || !sameName) continue;
    if (std::find(removed.begin(), removed.end(), i) == removed.end()) removed.push_back(i);
  }
}

Result<TRDOSRoom> TRDOSImageSource::Room() {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  TRDOSRoom room = roomIn(imageBytes);
  // files holds the same item pointers as the load, not copies of the items.
  room.files = items;
  return room;
}

Status TRDOSImageSource::DeleteItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return Errorf("error loading {}: {}", format, ok.error().message);
  if (auto same = checkListed(ids); !same) return same;
  // Duplicate ids collapse in the set, and removed positions come out in ascending catalogue
  // order.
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
  if (auto same = checkListed({id}); !same) return same;
  Change change;
  change.kind = Change::Kind::Rename;
  // findLoaded is dereferenced without a check; it relies on checkListed having just found the id
  // among the loaded items.
  change.index = static_cast<std::size_t>(findLoaded(id)->Index);
  std::copy(name.begin(), name.end(), change.file.FileName.begin());
  change.file.FileExt = ext;
  return commit(change, "failed to rebuild", "failed to save");
}

}  // namespace tolvane
