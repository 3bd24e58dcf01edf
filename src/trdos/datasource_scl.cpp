// SCL source: status line, converter hook and the registry factory.
#include "trdos/datasource_scl.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

#include "trdos/scl_converter.hpp"

namespace tolvane {

// "SCL" is the kind name handed to the shared TR-DOS image base.
SCLDataSource::SCLDataSource(std::string path, SourcePtr parentSource)
    : TRDOSImageSource(std::move(path), std::move(parentSource), "SCL") {}

std::string SCLDataSource::GetStatusLine(int selectedCount) {
  // Counts the files of the last load and adds cutStatus's text; the selected count is appended
  // only when it is positive.
  std::string line = fmt::format("Files: {}", items.size()) + cutStatus();
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

Result<std::vector<trdos::File>> SCLDataSource::parseImage(ByteSpan image) {
  // Cut short with every file whole: only the checksum is gone.
  cutTail = SCLIsCut(image);
  return ParseSCL(image);
}

TRDOSRoom SCLDataSource::roomIn(ByteSpan) const {
  TRDOSRoom out;
  const auto held = items.size();
  // Free entries are kSCLMaxFiles minus the files held, clamped at zero so a full archive cannot
  // wrap the unsigned count.
  out.entries = held < static_cast<std::size_t>(kSCLMaxFiles) ? kSCLMaxFiles - held : 0;
  out.sectors = SIZE_MAX;  // an archive grows as far as its files need
  return out;
}

Result<std::shared_ptr<TRDOSItem>> SCLDataSource::convertItem(const PanelItem& item) const {
  auto converted = SCLConverter{}.Convert(item);
  // A conversion failure is passed on unchanged.
  if (!converted) return std::unexpected(converted.error());
  return std::make_shared<SCLItem>(std::move(*converted));
}

std::shared_ptr<TRDOSItem> SCLDataSource::newItem(int index, ItemMetadata md) const {
  return std::make_shared<SCLItem>(index, std::move(md));
}

std::shared_ptr<SCLDataSource> NewSCLDataSource(const std::string& path, SourcePtr parent) {
  return std::make_shared<SCLDataSource>(path, std::move(parent));
}

Result<SourcePtr> SCLFactory(const std::string& id, SourcePtr parent) {
  // The entry is checked against the SCL size limit and ValidateSCL before NewSCLDataSource opens
  // it.
  return OpenValidatedImage(id, std::move(parent), ImageKind{"SCL", "image", MaxImageBytes("SCL")}, ValidateSCL,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewSCLDataSource(path, std::move(p)); });
}

}  // namespace tolvane
