// TRD source: disk header, status line, ParseTRD and in-place change hooks, and the registry factory.
#include "trdos/datasource_trd.hpp"

#include <fmt/format.h>

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

#include "trdos/trd_converter.hpp"

namespace tolvane {

TRDDataSource::TRDDataSource(std::string path, SourcePtr parentSource)
    : TRDOSImageSource(std::move(path), std::move(parentSource), "TRD") {}

std::string TRDDataSource::GetStatusLine(int selectedCount) {
  (void)ensureLoaded();  // on failure the last successful load is shown
  // A cut disk says so first: the rest of this long line is cut off in a narrow panel.
  const std::string cut = cutStatus();
  std::string line = cut.empty() ? std::string() : cut.substr(3) + " | ";
  line += fmt::format("Title: {:<8} | Files: {} | Free: {} | Del: {}", meta.Title, meta.NumFiles, meta.FreeSectors,
                      meta.NumDeleted);
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

Result<std::vector<trdos::File>> TRDDataSource::parseImage(ByteSpan image) {
  auto parsed = ParseTRD(image);
  if (!parsed) return std::unexpected(parsed.error());
  meta = parsed->Meta;
  return std::move(parsed->Files);
}

Result<Bytes> TRDDataSource::changedImage(ByteSpan image, const Change& change) {
  Bytes out(image.begin(), image.end());
  Status done = Ok();
  switch (change.kind) {
    case Change::Kind::Rename:
      done = TRDRenameFile(out, change.index, std::span<const std::uint8_t, 8>(change.file.FileName.data(), 8),
                           change.file.FileExt);
      break;
    case Change::Kind::Write:
      done = TRDWriteFileData(out, change.index, change.data);
      break;
    case Change::Kind::Add:
      // Files that give way to new ones of their name go first, so their room is free.
      if (!change.removed.empty()) done = TRDRemoveFiles(out, change.removed);
      for (std::size_t i = 0; done && i < change.added.size(); ++i) done = TRDAddFile(out, change.added[i]);
      break;
    case Change::Kind::Remove:
      done = TRDRemoveFiles(out, change.removed);
      break;
  }
  if (!done) return std::unexpected(done.error());
  return out;
}

TRDOSRoom TRDDataSource::roomIn(ByteSpan image) const {
  const TRDRoom room = TRDFreeRoom(image);
  TRDOSRoom out;
  out.entries = room.entries;
  out.sectors = room.sectors;
  return out;
}

Result<std::shared_ptr<TRDOSItem>> TRDDataSource::convertItem(const PanelItem& item) const {
  auto converted = TRDConverter{}.Convert(item);
  if (!converted) return std::unexpected(converted.error());
  return std::make_shared<TRDItem>(std::move(*converted));
}

std::shared_ptr<TRDOSItem> TRDDataSource::newItem(int index, ItemMetadata md) const {
  return std::make_shared<TRDItem>(index, std::move(md));
}

std::shared_ptr<TRDDataSource> NewTRDDataSource(const std::string& path, SourcePtr parent) {
  return std::make_shared<TRDDataSource>(path, std::move(parent));
}

Result<SourcePtr> TRDFactory(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"TRD", "image", MaxImageBytes("TRD")}, ValidateTRD,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewTRDDataSource(path, std::move(p)); });
}

}  // namespace tolvane
