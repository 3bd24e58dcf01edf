// Panel source listing the memory regions of an SNA snapshot.
#include "snapshot/datasource_sna.hpp"

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

SNADataSource::SNADataSource(std::string path, SourcePtr parentSource)
    : SnapshotSource(std::move(path), std::move(parentSource), "SNA", MaxImageBytes("SNA")) {}

std::shared_ptr<SNADataSource> NewSNADataSource(std::string path, SourcePtr parent) {
  return std::make_shared<SNADataSource>(std::move(path), std::move(parent));
}

Result<SourcePtr> SNASourceFactory(const std::string& id, SourcePtr parent) {
  // ValidateSNA checks the file against the SNA size limit before a source is made for it.
  return OpenValidatedImage(id, std::move(parent), ImageKind{"SNA", "snapshot", MaxImageBytes("SNA")}, ValidateSNA,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewSNADataSource(path, std::move(p)); });
}

Result<std::vector<std::shared_ptr<MemoryRegionItem>>> SNADataSource::parseItems(ByteSpan bytes) {
  auto parsed = ParseSNA(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  snapshot = std::move(*parsed);
  // cutTail records whether the snapshot was cut short, as the parser reports it.
  cutTail = snapshot->Cut;
  // A snapshot cut short lacks the end of its layout: the regions it lacks all of come
  // last, so each listed region's position still names its place in the snapshot.
  std::vector<std::shared_ptr<MemoryRegionItem>> regions;
  // The RAM dump is listed first, at 16384, so it is region 0; each extra bank follows at 49152 in
  // file order, and withItemData maps a region's Index back to bank Index - 1.
  addRegion(regions, "RAM dump", 16384, snapshot->RAMDump, snapshot->RAMDumpMissing);
  for (const auto& bank : snapshot->ExtraBanks) {
    addRegion(regions, fmt::format("RAM bank {}", bank.Number), 49152, bank.Data, bank.Missing);
  }
  program.reset();
  // A cut snapshot lists no program, since the program was reset just before and the search runs
  // only over a whole snapshot.
  if (!snapshot->Cut) findProgram(snapshot->RAMDump);
  return regions;
}

Result<Bytes> SNADataSource::withItemData(const MemoryRegionItem& fresh, ByteSpan listed) {
  const Bytes edited = wholeRegion(fresh, listed);
  // Edits go into a copy, so the parsed snapshot stays as it was when the merge, the size check or
  // the rebuild fails.
  SNASnapshot snap = *snapshot;
  if (fresh.Index == 0) {
    auto merged = MergeSNARAMDumpEdit(snap, edited);
    if (!merged) return std::unexpected(merged.error());
    snap.RAMDump = std::move(*merged);
  } else {
    const auto bank = static_cast<std::size_t>(fresh.Index - 1);
    // A bank must come back exactly kSNABankSize bytes long; at() then rejects an Index with no
    // such bank.
    if (edited.size() != kSNABankSize) {
      return Errorf("bank data size mismatch: expected {}, got {}", kSNABankSize, edited.size());
    }
    snap.ExtraBanks.at(bank).Data.assign(edited.begin(), edited.end());
  }
  auto built = BuildSNA(snap);
  if (!built) return Errorf("failed to rebuild SNA: {}", built.error().message);
  return built;
}

void SNADataSource::invalidate() {
  SnapshotSource::invalidate();
  // With the snapshot gone, GetStatusLine gives an empty line until it is parsed again.
  snapshot.reset();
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
  line += cutStatus();
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

}  // namespace tolvane
