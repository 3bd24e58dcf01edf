// The blocks of a TZX image as a panel source.
#include "tape/datasource_tzx.hpp"

#include <algorithm>
#include <set>

#include "tape/tzx_converter.hpp"
#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

namespace {

// Copies a block's edited bytes (ID byte included) over the file as it is now on disk,
// once the block at the listed position is still the listed one.
Status writeBlock(DataSource& parent, const std::string& path, int index, std::int64_t offset,
                  const ListedItem& listed, ByteSpan data) {
  auto file = ReadImageFile(parent, path, "TZX", MaxImageBytes("TZX"));
  if (!file) return std::unexpected(file.error());
  auto blocks = ParseTZX(*file);
  if (!blocks) return std::unexpected(blocks.error());
  const bool inside = index >= 0 && static_cast<std::size_t>(index) < blocks->size();
  std::optional<TZXItem> fresh;
  if (inside) fresh.emplace(std::move((*blocks)[static_cast<std::size_t>(index)]));
  if (auto same = CheckStillListed(listed, fresh ? &*fresh : nullptr); !same) return same;
  if (offset < 0 || static_cast<std::uint64_t>(offset) + data.size() > file->size()) {
    return Fail("data size mismatch, would exceed file bounds");
  }
  std::copy(data.begin(), data.end(), file->begin() + offset);
  if (auto ok = parent.WriteFile(path, *file); !ok)
    return Errorf("failed to save TZX: {}", ok.error().message);
  return Ok();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TZXDataSource::TZXDataSource(std::string path, SourcePtr parentSource)
    : sourcePath(std::move(path)), parent(std::move(parentSource)) {}

std::shared_ptr<TZXDataSource> NewTZXDataSource(const std::string& path, SourcePtr parent) {
  return std::make_shared<TZXDataSource>(path, std::move(parent));
}

Result<SourcePtr> OpenTZX(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"TZX", "image", MaxImageBytes("TZX")}, ValidateTZX,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewTZXDataSource(path, std::move(p)); });
}

std::string TZXDataSource::GetPath() const { return parent ? parent->GetPath() : sourcePath; }

std::vector<Column> TZXDataSource::GetColumns() const {
  return {{"Block Type", 30, colors::Yellow}, {"Length", 10, colors::Yellow}, {"Details", 0, colors::Yellow}};
}

Status TZXDataSource::ensureLoaded() {
  if (!parent) return Fail("parent panel is nil");
  auto file = ReadImageFile(*parent, sourcePath, "TZX", MaxImageBytes("TZX"));
  if (!file) return std::unexpected(file.error());
  if (file->size() > 9) version = fmt::format("{}.{:02}", (*file)[8], (*file)[9]);
  auto blocks = ParseTZX(*file);
  if (!blocks) return std::unexpected(blocks.error());
  std::vector<TZXItem> list;
  list.reserve(blocks->size());
  const std::weak_ptr<DataSource> self = weak_from_this();
  for (TZXBlock& block : *blocks) {
    TZXItem item(std::move(block));
    // The item may outlive this source (an open hex editor): it keeps the parent, not us.
    item.OnWrite = [self, p = parent, path = sourcePath, index = item.Index, offset = item.BlockOffset](
                       const ListedItem& listed, ByteSpan data) -> Status {
      if (auto ok = writeBlock(*p, path, index, offset, listed, data); !ok) return ok;
      const auto src = self.lock();
      if (auto* inv = dynamic_cast<Invalidatable*>(src.get())) inv->invalidate();
      return Ok();
    };
    list.push_back(std::move(item));
  }
  // A header's data comes from the next block, which lists as the header's file.
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const auto& tape = list[i].TapeFile;
    if (tape && !tape->IsHeaderless() && tape->Data) list[i + 1].HeaderOfData = list[i].Metadata.ZX;
  }
  items = std::move(list);
  return Ok();
}

Result<std::vector<DisplayRow>> TZXDataSource::GetDisplayRows() {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<DisplayRow> rows;
  rows.reserve(items.size());
  for (const TZXItem& item : items) {
    DisplayRow row;
    row.ID = item.ID();
    row.Name = fmt::format("{} (ID {})", item.BlockType, item.BlockID);
    row.Cells = {{item.Size > 0 ? std::to_string(item.Size) : "", Align::Right, {}},
                 {item.Details, Align::Left, {}}};
    rows.push_back(std::move(row));
  }
  shown = items;
  return rows;
}

std::string TZXDataSource::GetStatusLine(int selectedCount) {
  std::int64_t total = 0;
  for (const TZXItem& item : items) total += item.DurationMs;
  const std::int64_t minutes = total / 60000;
  const std::int64_t seconds = total / 1000 - 60 * minutes;
  std::string s =
      fmt::format("TZX v{} | Blocks: {} | Time: {:02}:{:02}", version, items.size(), minutes, seconds);
  if (selectedCount > 0) s += fmt::format(" | Selected: {}", selectedCount);
  return s;
}

Result<ItemPtr> TZXDataSource::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  for (const TZXItem& item : items) {
    if (item.ID() == id) return std::make_shared<TZXItem>(item);
  }
  return Fail("item not found");
}

Result<std::vector<ItemPtr>> TZXDataSource::GetItems(const std::vector<std::string>& ids) {
  std::vector<ItemPtr> out;
  out.reserve(ids.size());
  for (const std::string& id : ids) {
    auto item = GetItem(id);
    if (!item) return std::unexpected(item.error());
    out.push_back(std::move(*item));
  }
  return out;
}

Status TZXDataSource::DeleteItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  if (auto same = CheckAllListed(shown, items, ids); !same) return same;
  const std::set<std::string> doomed(ids.begin(), ids.end());
  std::vector<TZXItem> kept;
  for (const TZXItem& item : items) {
    if (!doomed.contains(item.ID())) kept.push_back(item);
  }
  if (kept.size() == items.size()) return Ok();
  return rewriteFile(kept);
}

Status TZXDataSource::rewriteFile(const std::vector<TZXItem>& kept) {
  std::uint8_t major = 1, minor = 13;
  if (version.size() == 4 && isDigit(version[0]) && version[1] == '.' && isDigit(version[2]) &&
      isDigit(version[3])) {
    major = static_cast<std::uint8_t>(version[0] - '0');
    minor = static_cast<std::uint8_t>((version[2] - '0') * 10 + (version[3] - '0'));
  }
  Bytes out = TZXFileHeader(major, minor);
  for (const TZXItem& item : kept)
    out.insert(out.end(), item.FullBlockData.begin(), item.FullBlockData.end());
  if (auto ok = parent->WriteFile(sourcePath, out); !ok)
    return Errorf("failed to save TZX: {}", ok.error().message);
  invalidate();
  return Ok();
}

Status TZXDataSource::ImportItem(const PanelItem& item, const std::string&) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  auto blocks = TZXConverter::Convert(item);
  if (!blocks) return std::unexpected(blocks.error());
  return appendRawData(*blocks);
}

std::vector<Status> TZXDataSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  const Status ready = ensureLoaded();
  Bytes blocks;
  return RunImportBatch(
      batch, gate,
      [&](const ImportRequest& r) -> Status {
        if (!ready) return ready;
        auto converted = TZXConverter::Convert(*r.Item);
        if (!converted) return std::unexpected(converted.error());
        blocks.insert(blocks.end(), converted->begin(), converted->end());
        return Ok();
      },
      [&] { return appendRawData(blocks); });
}

Status TZXDataSource::appendRawData(ByteSpan blocks) {
  auto file = ReadImageFile(*parent, sourcePath, "TZX", MaxImageBytes("TZX"));
  if (!file) return std::unexpected(file.error());
  file->insert(file->end(), blocks.begin(), blocks.end());
  if (auto ok = parent->WriteFile(sourcePath, *file); !ok)
    return Errorf("failed to save TZX: {}", ok.error().message);
  invalidate();
  return Ok();
}

Result<Bytes> TZXDataSource::ReadFile(const std::string&, std::uint64_t) {
  return Fail("ReadFile not applicable for TZX nested blocks");
}

Status TZXDataSource::WriteFile(const std::string&, ByteSpan) {
  return Fail("WriteFile not applicable for TZX nested blocks");
}

}  // namespace tolvane
