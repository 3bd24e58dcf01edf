// Panel source listing the memory pages of a Z80 snapshot.
#include "snapshot/datasource_z80.hpp"

#include <algorithm>

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

std::shared_ptr<Z80DataSource> NewZ80DataSource(std::string path, SourcePtr parent) {
  return std::make_shared<Z80DataSource>(std::move(path), std::move(parent));
}

Result<SourcePtr> Z80SourceFactory(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"Z80", "snapshot", MaxImageBytes("Z80")}, ValidateZ80,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewZ80DataSource(path, std::move(p)); });
}

std::string Z80DataSource::GetPath() const { return parent ? parent->GetPath() : sourcePath; }

std::vector<Column> Z80DataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow}, {"Start", 7, colors::Yellow}, {"Length", 7, colors::Yellow}};
}

Status Z80DataSource::ensureLoaded() {
  if (snapshot) return Ok();
  if (!parent) return Fail("parent data source is nil");
  auto data = ReadImageFile(*parent, sourcePath, "Z80", MaxImageBytes("Z80"));
  if (!data) return std::unexpected(data.error());
  auto parsed = ParseZ80(*data);
  if (!parsed) return std::unexpected(parsed.error());
  snapshot = std::move(*parsed);
  items.clear();
  // Items write back through this source while it lives; a source not held
  // by a shared_ptr gives items that refuse to write.
  std::weak_ptr<Z80DataSource> self = std::static_pointer_cast<Z80DataSource>(weak_from_this().lock());
  for (std::size_t i = 0; i < snapshot->Blocks.size(); ++i) {
    const auto& b = snapshot->Blocks[i];
    items.push_back(std::make_shared<Z80Item>(static_cast<int>(i), b.Name, b.Start,
                                              static_cast<int>(b.Data.size()), b.Data, b.IsCompressed,
                                              b.DataOffset, self));
  }
  if (auto ram = Z80MemoryView(*snapshot)) program = FindProgramItem(sourcePath, *ram);
  return Ok();
}

void Z80DataSource::invalidate() {
  items.clear();
  snapshot.reset();
  program.reset();
}

Status Z80DataSource::writePage(int index, const ListedItem& listed, ByteSpan data) {
  if (!parent) return Fail("parent data source is nil");
  auto file = ReadImageFile(*parent, sourcePath, "Z80", MaxImageBytes("Z80"));
  if (!file) return Errorf("failed to read Z80 file from parent source: {}", file.error().message);
  auto parsed = ParseZ80(*file);
  if (!parsed) return Errorf("failed to parse Z80 file: {}", parsed.error().message);
  // The page must still be there as it was listed: same place, same bytes.
  std::optional<Z80Item> fresh;
  if (index >= 0 && static_cast<std::size_t>(index) < parsed->Blocks.size()) {
    const auto& b = parsed->Blocks[static_cast<std::size_t>(index)];
    fresh.emplace(index, b.Name, b.Start, static_cast<int>(b.Data.size()), b.Data, b.IsCompressed, b.DataOffset,
                  std::weak_ptr<Z80DataSource>());
  }
  if (auto same = CheckStillListed(listed, fresh ? &*fresh : nullptr); !same) return same;
  auto updated = ReplaceZ80Page(*file, static_cast<std::size_t>(index), data);
  if (!updated) return Errorf("failed to rebuild Z80 file: {}", updated.error().message);
  if (auto ok = parent->WriteFile(sourcePath, *updated); !ok) {
    return Errorf("failed to write updated Z80 file to parent source: {}", ok.error().message);
  }
  invalidate();
  return Ok();
}

Result<std::vector<DisplayRow>> Z80DataSource::GetDisplayRows() {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<DisplayRow> rows;
  rows.reserve(items.size());
  for (const auto& item : items) {
    rows.push_back(DisplayRow{
        item->ID(),
        item->Name,
        false,
        {{std::to_string(item->Start), Align::Right, {}}, {std::to_string(item->Length), Align::Right, {}}},
        {}});
  }
  if (program) rows.push_back(program->Row());
  return rows;
}

std::string Z80DataSource::GetStatusLine(int selectedCount) {
  if (!snapshot) return "";
  const auto& s = *snapshot;
  std::string line = fmt::format("Z80 v.{} | HW: {} | Int: IM{}/{}", s.Version, s.HardwareName, s.IntMode,
                                 s.IFF1 ? "EI" : "DI");
  if (s.Is128K) line += fmt::format(" | Port 0x7FFD: 0x{:02X}", s.Port7FFD);
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

Result<Navigation> Z80DataSource::NavigateInto(const std::string&) {
  return Fail("item not navigable");
}

Result<ItemPtr> Z80DataSource::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  if (program && id == program->ID()) return ItemPtr(program);
  return FindItemByID(items, id);
}

Result<std::vector<ItemPtr>> Z80DataSource::GetItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<ItemPtr> out = ItemsWithIDs(items, ids);
  if (program && std::find(ids.begin(), ids.end(), program->ID()) != ids.end()) out.push_back(program);
  return out;
}

Status Z80DataSource::ImportItem(const PanelItem&, const std::string&) {
  return Fail("import is not supported for Z80 snapshots");
}

Status Z80DataSource::DeleteItems(const std::vector<std::string>&) {
  return Fail("delete is not supported for Z80 snapshots");
}

Result<Bytes> Z80DataSource::ReadFile(const std::string&, std::uint64_t) { return Fail("ReadFile not applicable for Z80"); }

Status Z80DataSource::WriteFile(const std::string&, ByteSpan) {
  return Fail("WriteFile not applicable for Z80");
}

}  // namespace tolvane
