// Panel source listing the memory regions of an SNA snapshot.
#include "snapshot/datasource_sna.hpp"

#include <algorithm>

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

std::shared_ptr<SNADataSource> NewSNADataSource(std::string path, SourcePtr parent) {
  return std::make_shared<SNADataSource>(std::move(path), std::move(parent));
}

Result<SourcePtr> SNASourceFactory(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"SNA", "snapshot", MaxImageBytes("SNA")}, ValidateSNA,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewSNADataSource(path, std::move(p)); });
}

std::string SNADataSource::GetPath() const { return parent ? parent->GetPath() : sourcePath; }

std::vector<Column> SNADataSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow}, {"Start", 7, colors::Yellow}, {"Length", 7, colors::Yellow}};
}

Status SNADataSource::ensureLoaded() {
  if (snapshot) return Ok();
  if (!parent) return Fail("parent data source is nil");
  auto data = ReadImageFile(*parent, sourcePath, "SNA", MaxImageBytes("SNA"));
  if (!data) return std::unexpected(data.error());
  auto parsed = ParseSNA(*data);
  if (!parsed) return std::unexpected(parsed.error());
  snapshot = std::move(*parsed);
  items.clear();
  for (int index = 0; index <= static_cast<int>(snapshot->ExtraBanks.size()); ++index) {
    items.push_back(std::make_shared<SNAItem>(*regionItem(*snapshot, index, makeWriteHandler(index))));
  }
  program = FindProgramItem(sourcePath, snapshot->RAMDump);
  return Ok();
}

std::optional<SNAItem> SNADataSource::regionItem(const SNASnapshot& snap, int index, SNAItem::WriteHandler onWrite) {
  if (index == 0) {
    return SNAItem(0, "RAM dump", 16384, static_cast<int>(snap.RAMDump.size()), snap.RAMDump, std::move(onWrite));
  }
  const auto bank = static_cast<std::size_t>(index - 1);
  if (index < 0 || bank >= snap.ExtraBanks.size()) return std::nullopt;
  const auto& b = snap.ExtraBanks[bank];
  return SNAItem(index, fmt::format("RAM bank {}", b.Number), 49152, static_cast<int>(b.Data.size()), b.Data,
                 std::move(onWrite));
}

SNAItem::WriteHandler SNADataSource::makeWriteHandler(int index) {
  // An editor may keep the item after this source is gone: the handler holds
  // the parent and path itself and only a weak link back for invalidation.
  std::weak_ptr<DataSource> self = weak_from_this();
  return [index, path = sourcePath, parentSource = parent, self](const ListedItem& listed,
                                                                  ByteSpan edited) -> Status {
    auto data = ReadImageFile(*parentSource, path, "SNA", MaxImageBytes("SNA"));
    if (!data) return Errorf("failed to read SNA file: {}", data.error().message);
    auto snap = ParseSNA(*data);
    if (!snap) return Errorf("failed to parse SNA file: {}", snap.error().message);
    const auto fresh = regionItem(*snap, index, nullptr);
    if (auto same = CheckStillListed(listed, fresh ? &*fresh : nullptr); !same) return same;
    if (index == 0) {
      // A bank stored twice in the dump keeps both copies equal.
      auto merged = MergeSNARAMDumpEdit(*snap, edited);
      if (!merged) return std::unexpected(merged.error());
      snap->RAMDump = std::move(*merged);
    } else {
      const auto bank = static_cast<std::size_t>(index - 1);
      if (bank >= snap->ExtraBanks.size()) {
        return Errorf("bank index {} out of range (have {} extra banks)", bank, snap->ExtraBanks.size());
      }
      if (edited.size() != kSNABankSize) {
        return Errorf("bank data size mismatch: expected {}, got {}", kSNABankSize, edited.size());
      }
      snap->ExtraBanks[bank].Data.assign(edited.begin(), edited.end());
    }
    auto built = BuildSNA(*snap);
    if (!built) return Errorf("failed to rebuild SNA: {}", built.error().message);
    if (auto ok = parentSource->WriteFile(path, *built); !ok) {
      return Errorf("failed to save SNA: {}", ok.error().message);
    }
    if (auto source = std::dynamic_pointer_cast<SNADataSource>(self.lock())) source->invalidate();
    return Ok();
  };
}

void SNADataSource::invalidate() {
  items.clear();
  snapshot.reset();
  program.reset();
}

Result<std::vector<DisplayRow>> SNADataSource::GetDisplayRows() {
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

std::string SNADataSource::GetStatusLine(int selectedCount) {
  if (!snapshot) return "";
  const auto& s = *snapshot;
  std::string line =
      fmt::format("Type: {} | Int: IM{}/{}", s.Is128K ? "128K" : "48K", s.IntMode, s.IFF2 ? "EI" : "DI");
  if (s.Is128K) {
    line += fmt::format(" | Port 0x7FFD: 0x{:02X} | TR-DOS ROM: {} | PC: {:04X}", s.Port7FFD,
                        s.TRDOSPaged != 0 ? "On" : "Off", s.PC);
  }
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

Result<Navigation> SNADataSource::NavigateInto(const std::string&) {
  return Fail("item not navigable");
}

Result<ItemPtr> SNADataSource::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  if (program && id == program->ID()) return ItemPtr(program);
  return FindItemByID(items, id);
}

Result<std::vector<ItemPtr>> SNADataSource::GetItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<ItemPtr> out = ItemsWithIDs(items, ids);
  if (program && std::find(ids.begin(), ids.end(), program->ID()) != ids.end()) out.push_back(program);
  return out;
}

Status SNADataSource::ImportItem(const PanelItem&, const std::string&) {
  return Fail("import is not supported for SNA snapshots");
}

Status SNADataSource::DeleteItems(const std::vector<std::string>&) {
  return Fail("delete is not supported for SNA snapshots");
}

Result<Bytes> SNADataSource::ReadFile(const std::string&, std::uint64_t) { return Fail("ReadFile not applicable for SNA"); }

Status SNADataSource::WriteFile(const std::string&, ByteSpan) {
  return Fail("WriteFile not applicable for SNA");
}

}  // namespace tolvane
