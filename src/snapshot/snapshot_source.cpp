// Memory regions of a snapshot as items, and the listing SNA and Z80 sources share.
#include "snapshot/snapshot_source.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tolvane {

std::string MemoryRegionItem::ID() const { return fmt::format("{}_{}", Index, Name); }

// The ZX name is the first 10 bytes of Name, space-padded, and Start and Length are clamped into
// 0..0xFFFF, so a start of -5 gives 0 and a 70000-byte length gives 65535. AutostartLine 0x8000
// marks that there is no autostart line. Cut is passed on, so the metadata tells that Data holds
// only the present part.
ItemMetadata MemoryRegionItem::GetMetadata() const {
  ItemMetadata md;
  md.FS = FSMetadata{Length(), false, Name, ""};
  auto zx = std::make_shared<ZXMetadata>();
  zx->FileName.fill(' ');
  std::copy_n(Name.begin(), std::min<std::size_t>(Name.size(), zx->FileName.size()), zx->FileName.begin());
  zx->FileType = 3;
  zx->Start = static_cast<std::uint16_t>(std::clamp(Start, 0, 0xFFFF));
  zx->Length = static_cast<std::uint16_t>(std::clamp(Length(), 0, 0xFFFF));
  zx->AutostartLine = 0x8000;
  zx->Data = Data;
  md.ZX = std::move(zx);
  md.Cut = Cut;
  return md;
}

Result<std::unique_ptr<ByteReader>> MemoryRegionItem::GetReader() const {
  if (Data.empty()) return Fail("EOF");
  return std::unique_ptr<ByteReader>(new MemoryReader(Data));
}

// The length is checked here, before Writer is reached, so a write of another size never touches
// the snapshot file.
Status MemoryRegionItem::Write(ByteSpan data) {
  // An editor changes bytes, never the size of a region.
  if (data.size() != Data.size()) {
    return Errorf("data size mismatch: expected {}, got {}", Data.size(), data.size());
  }
  return Writer.Write(*this, data);
}

std::vector<Column> SnapshotSource::GetColumns() const {
  return {{"Name", 0, colors::Yellow}, {"Start", 7, colors::Yellow}, {"Length", 7, colors::Yellow}};
}

// Start is shown in decimal. Length() counts only the bytes present, so a region cut short shows
// fewer bytes than it should hold.
DisplayRow SnapshotSource::rowOf(const MemoryRegionItem& item) const {
  return DisplayRow{item.ID(),
                    item.Name,
                    false,
                    {{std::to_string(item.Start), Align::Right, {}}, {std::to_string(item.Length()), Align::Right, {}}},
                    {}};
}

void SnapshotSource::findProgram(ByteSpan ram) { program = FindProgramItem(sourcePath, ram); }

void SnapshotSource::addRegion(std::vector<std::shared_ptr<MemoryRegionItem>>& regions, std::string name, int start,
                               const Bytes& data, std::size_t missing) {
  // Missing is floored at the data size: 16384 bytes with 1000 missing keeps 15384 and records
  // Cut{15384, 16384}. With 16384 or more missing, no item is added.
  const std::size_t present = data.size() - std::min(missing, data.size());
  if (present == 0) return;
  // The index is the count of regions already added, so IDs such as "0_name" and "1_name" follow
  // the order of the addRegion calls.
  auto region = std::make_shared<MemoryRegionItem>(static_cast<int>(regions.size()), std::move(name), start,
                                                   Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(present)));
  if (missing > 0) region->Cut = CutShort{present, data.size()};
  regions.push_back(std::move(region));
}

Bytes SnapshotSource::wholeRegion(const MemoryRegionItem& fresh, ByteSpan edited) {
  Bytes out(edited.begin(), edited.end());
  // Pads only when shorter than the whole region: 15384 edited bytes of a 16384-byte region become
  // 16384, with 1000 zero bytes at the end.
  if (fresh.Cut && out.size() < fresh.Cut->Whole) out.resize(static_cast<std::size_t>(fresh.Cut->Whole), 0);
  return out;
}

void SnapshotSource::invalidate() {
  ImageSource::invalidate();
  // Dropping the program with the regions keeps the last load's program from being listed or
  // handed out after the container changes.
  program.reset();
}

Result<std::vector<DisplayRow>> SnapshotSource::GetDisplayRows() {
  auto rows = ImageSource::GetDisplayRows();
  // The program row comes after every region row, and only when the base listing succeeded.
  if (rows && program) rows->push_back(program->Row());
  return rows;
}

Result<ItemPtr> SnapshotSource::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  // The program is checked before the regions and returned as is. Only regions go through handOut.
  if (program && id == program->ID()) return ItemPtr(program);
  if (auto item = findLoaded(id)) return handOut(item);
  return std::unexpected(missingItem(id));
}

Result<std::vector<ItemPtr>> SnapshotSource::GetItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  // The program's ID is taken out, so checkListed and ItemsWithIDs see region IDs only. The
  // program is appended last, whatever its place in ids.
  const bool withProgram = program && std::find(ids.begin(), ids.end(), program->ID()) != ids.end();
  std::vector<std::string> regions = ids;
  if (withProgram) std::erase(regions, program->ID());
  if (auto same = checkListed(regions); !same) return std::unexpected(same.error());
  std::vector<ItemPtr> out = ItemsWithIDs(items, regions);
  // The cast holds because this source's loaded items are MemoryRegionItems.
  for (auto& item : out) item = handOut(std::static_pointer_cast<MemoryRegionItem>(item));
  if (withProgram) out.push_back(program);
  return out;
}

// `format` names the snapshot kind in the refusal. DeleteItems below refuses the same way.
Status SnapshotSource::ImportItem(const PanelItem&, const std::string&) {
  return Errorf("import is not supported for {} snapshots", format);
}

Status SnapshotSource::DeleteItems(const std::vector<std::string>&) {
  return Errorf("delete is not supported for {} snapshots", format);
}

}  // namespace tolvane
