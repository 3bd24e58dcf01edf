// Panel source listing the memory pages of a Z80 snapshot.
#include "snapshot/datasource_z80.hpp"

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

Z80DataSource::Z80DataSource(std::string path, SourcePtr parentSource)
    : SnapshotSource(std::move(path), std::move(parentSource), "Z80", MaxImageBytes("Z80")) {}

std::shared_ptr<Z80DataSource> NewZ80DataSource(std::string path, SourcePtr parent) {
  return std::make_shared<Z80DataSource>(std::move(path), std::move(parent));
}

Result<SourcePtr> Z80SourceFactory(const std::string& id, SourcePtr parent) {
  // ValidateZ80 checks the file against the Z80 size limit first.
  return OpenValidatedImage(id, std::move(parent), ImageKind{"Z80", "snapshot", MaxImageBytes("Z80")}, ValidateZ80,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewZ80DataSource(path, std::move(p)); });
}

Result<std::vector<std::shared_ptr<MemoryRegionItem>>> Z80DataSource::parseItems(ByteSpan bytes) {
  auto parsed = ParseZ80(bytes);
  if (!parsed) return std::unexpected(parsed.error());
  snapshot = std::move(*parsed);
  cutTail = snapshot->Cut;
  // Only the last page of a snapshot cut short can lack all of its bytes and stay
  // out, so each listed page's position still names its block.
  std::vector<std::shared_ptr<MemoryRegionItem>> pages;
  // Each block becomes a page in parse order, with its name and start address; withItemData hands
  // the page's Index to ReplaceZ80Page as that block's number.
  for (const auto& b : snapshot->Blocks) addRegion(pages, b.Name, b.Start, b.Data, b.Missing);
  program.reset();
  if (snapshot->Cut) return pages;
  // The BASIC program is looked for only in a whole snapshot, and only when Z80MemoryView gives a
  // view of its memory.
  if (auto ram = Z80MemoryView(*snapshot)) findProgram(*ram);
  return pages;
}

Result<Bytes> Z80DataSource::withItemData(const MemoryRegionItem& fresh, ByteSpan data) {
  // The page is replaced in the stored file bytes, not rebuilt from the parsed snapshot;
  // wholeRegion gives the full page to put there.
  auto updated = ReplaceZ80Page(imageBytes, static_cast<std::size_t>(fresh.Index), wholeRegion(fresh, data));
  if (!updated) return Errorf("failed to rebuild Z80 file: {}", updated.error().message);
  return updated;
}

void Z80DataSource::invalidate() {
  SnapshotSource::invalidate();
  snapshot.reset();
}

std::string Z80DataSource::GetStatusLine(int selectedCount) {
  if (!snapshot) return "";
  const auto& s = *snapshot;
  // The interrupt state shown is IFF1, and the paging port is added only for 128K machines.
  std::string line = fmt::format("Z80 v.{} | HW: {} | Int: IM{}/{}", s.Version, s.HardwareName, s.IntMode,
                                 s.IFF1 ? "EI" : "DI");
  if (s.Is128K) line += fmt::format(" | Port 0x7FFD: 0x{:02X}", s.Port7FFD);
  line += cutStatus();
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

}  // namespace tolvane
