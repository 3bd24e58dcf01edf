// The files of a TAP image as a panel source.
#include "tape/datasource_tap.hpp"

#include <algorithm>
#include <set>

#include "tape/tap_converter.hpp"
#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

namespace {

Result<Bytes> buildTAP(const std::vector<std::shared_ptr<TAPItem>>& list) {
  std::vector<TAPEntry> entries;
  entries.reserve(list.size());
  for (const auto& item : list) {
    // Items with no tape entry are left out of the rebuilt tape.
    if (auto e = item->TapeEntry()) entries.push_back(std::move(*e));
  }
  return BuildTAP(entries);
}

}  // namespace

TAPDataSource::TAPDataSource(std::string path, SourcePtr parentSource)
    : ImageSource(std::move(path), std::move(parentSource), "TAP", MaxImageBytes("TAP")) {}

std::shared_ptr<TAPDataSource> NewTAPDataSource(const std::string& path, SourcePtr parent) {
  return std::make_shared<TAPDataSource>(path, std::move(parent));
}

Result<SourcePtr> OpenTAP(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"TAP", "image", MaxImageBytes("TAP")}, ValidateTAP,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewTAPDataSource(path, std::move(p)); });
}

std::vector<Column> TAPDataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow},
          {"Type", 12, colors::Yellow},
          {"Start", 6, colors::Yellow},
          {"Length", 7, colors::Yellow},
          {"Line", 6, colors::Yellow}};
}

Result<std::vector<std::shared_ptr<TAPItem>>> TAPDataSource::parseItems(ByteSpan bytes) {
  auto entries = ParseTAP(bytes);
  if (!entries) return std::unexpected(entries.error());
  // Set here because ensureLoaded clears cutTail before parsing and puts the old value back only
  // when parsing fails.
  cutTail = TAPIsCut(bytes);
  std::vector<std::shared_ptr<TAPItem>> list;
  list.reserve(entries->size());
  for (std::size_t i = 0; i < entries->size(); ++i) {
    // Each item is built with its index in tape order, the first being 0.
    list.push_back(std::make_shared<TAPItem>((*entries)[i], static_cast<int>(i)));
  }
  return list;
}

DisplayRow TAPDataSource::rowOf(const TAPItem& item) const {
  const ZXMetadata& zx = *item.Metadata.ZX;
  // The Line column shows a number only for program files whose autostart line is below
  // kNoAutostart; every other row shows "-".
  const bool hasLine = zx.FileType == kTapeProgram && zx.AutostartLine < kNoAutostart;
  // A block without header has no length field: it shows how many bytes it
  // holds between flag and checksum.
  const std::size_t length = item.HasHeader ? std::size_t{zx.Length} : zx.Data.size();
  DisplayRow row;
  row.ID = item.ID();
  row.Name = item.NameString();
  row.Cells = {{item.TypeString(), Align::Left, {}},
               {std::to_string(zx.Start), Align::Right, {}},
               {std::to_string(length), Align::Right, {}},
               {hasLine ? std::to_string(zx.AutostartLine) : "-", Align::Right, {}}};
  return row;
}

Result<Bytes> TAPDataSource::withItemData(const TAPItem& fresh, ByteSpan data) {
  std::vector<TAPEntry> entries;
  entries.reserve(items.size());
  // The edited item is matched by address, since `fresh` comes from this same load's items; IDs
  // are not compared here.
  for (const auto& item : items) {
    auto e = item->TapeEntry();
    if (!e) continue;
    // A header standing alone keeps having no data block when nothing is written into it.
    if (item.get() == &fresh && (e->Data || !data.empty())) e->Data = Bytes(data.begin(), data.end());
    entries.push_back(std::move(*e));
  }
  auto built = BuildTAP(entries);
  if (!built) return Errorf("failed to save TAP: {}", built.error().message);
  return built;
}

std::string TAPDataSource::GetStatusLine(int selectedCount) {
  // Counts the items of the last load without loading again, e.g. "Files: 3 | Cut short: HELLO |
  // Selected: 2".
  std::string s = fmt::format("Files: {}", items.size()) + cutStatus();
  if (selectedCount > 0) s += fmt::format(" | Selected: {}", selectedCount);
  return s;
}

Status TAPDataSource::save(const std::vector<std::shared_ptr<TAPItem>>& list, const char* verb) {
  auto built = buildTAP(list);
  // With DeleteItems' verb this reads "error saving TAP: ...".
  if (!built) return Errorf("{} TAP: {}", verb, built.error().message);
  return saveImage(*built, verb);
}

Status TAPDataSource::ImportItem(const PanelItem& item, const std::string&) {
  if (!parent) return Fail("parent panel is missing");
  // Conversion runs before loading, so an item that cannot go on tape fails without reading the
  // image.
  auto converted = TAPConverter::Convert(item);
  if (!converted) return std::unexpected(converted.error());
  if (auto ok = ensureLoaded(); !ok) return Errorf("failed to load TAP items: {}", ok.error().message);
  auto list = items;
  // The new file goes at the end of the tape. A copy of the list is extended, so `items` stays as
  // loaded until saveImage drops it.
  list.push_back(std::make_shared<TAPItem>(std::move(*converted)));
  return save(list);
}

std::vector<Status> TAPDataSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  // The parent and the load are checked once for the whole batch. When either fails, every request
  // returns that same error and none is converted.
  Status ready = Ok();
  if (!parent) {
    ready = Fail("parent panel is missing");
  } else if (auto ok = ensureLoaded(); !ok) {
    ready = Errorf("failed to load TAP items: {}", ok.error().message);
  }
  std::vector<std::shared_ptr<TAPItem>> list;
  std::uint64_t size = 0;  // of the tape with the items taken so far
  if (ready) {
    list = items;
    // The running size starts at the tape as loaded, and each accepted item adds the size of a
    // one-item tape built from it. For example, 1000 bytes loaded plus a 200-byte item checks 1200
    // against the TAP limit.
    size = imageBytes.size();
  }
  return RunImportBatch(
      batch, gate,
      [&](const ImportRequest& r) -> Status {
        if (!ready) return ready;
        auto converted = TAPConverter::Convert(*r.Item);
        if (!converted) return std::unexpected(converted.error());
        // A headerless block has no name to give.
        if (r.ZXName && converted->HasHeader) converted->Metadata.ZX->FileName = *r.ZXName;
        auto item = std::make_shared<TAPItem>(std::move(*converted));
        auto bytes = buildTAP({item});
        if (!bytes) return std::unexpected(bytes.error());
        // An item that would make a tape too large to open again stays out; smaller
        // ones after it may still go in.
        if (auto fits = checkGrowth(size + bytes->size()); !fits) return fits;
        size += bytes->size();
        list.push_back(std::move(item));
        return Ok();
      },
      [&] { return save(list); });
}

Status TAPDataSource::DeleteItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return Errorf("error loading TAP: {}", ok.error().message);
  // checkListed fails when an ID is missing from the fresh load or its content stamp changed, so
  // only listed, unchanged files are deleted. Repeated IDs collapse in the set.
  if (auto same = checkListed(ids); !same) return same;
  const std::set<std::string> doomed(ids.begin(), ids.end());
  std::vector<std::shared_ptr<TAPItem>> kept;
  for (const auto& item : items) {
    // Kept items stay in tape order.
    if (!doomed.contains(item->ID())) kept.push_back(item);
  }
  return save(kept, "error saving");
}

Status TAPDataSource::RenameItem(const std::string& id, const std::string& newName) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  // After this check, findLoaded(id) finds an item, since both search the same fresh load.
  if (auto same = checkListed({id}); !same) return same;
  auto renamed = std::make_shared<TAPItem>(*findLoaded(id));
  // Items share their ZXMetadata with copies handed out earlier; the renamed one gets its own.
  auto zx = std::make_shared<ZXMetadata>(*renamed->Metadata.ZX);
  // The name is first filled with spaces, then up to 10 bytes of newName are copied over it.
  // "HELLO" becomes "HELLO" followed by five spaces, and a 12-character name loses its last two.
  zx->FileName.fill(0x20);
  std::copy_n(newName.begin(), std::min<std::size_t>(newName.size(), 10), zx->FileName.begin());
  renamed->Metadata.ZX = std::move(zx);
  auto list = items;
  // Every loaded item with this ID is replaced by the renamed copy; the other entries are the
  // loaded items themselves.
  std::replace_if(list.begin(), list.end(), [&](const auto& item) { return item->ID() == id; }, renamed);
  return save(list);
}

}  // namespace tolvane
