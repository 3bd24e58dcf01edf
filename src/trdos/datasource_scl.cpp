// SCL source: status line, converter hook and the registry factory.
#include "trdos/datasource_scl.hpp"

#include <fmt/format.h>

#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

#include "trdos/scl_converter.hpp"

namespace tolvane {

SCLDataSource::SCLDataSource(std::string path, SourcePtr parentSource)
    : TRDOSImageSource(std::move(path), std::move(parentSource), "SCL") {}

std::string SCLDataSource::GetStatusLine(int selectedCount) {
  std::string line = fmt::format("Files: {}", items.size());
  if (selectedCount > 0) line += fmt::format(" | Selected: {}", selectedCount);
  return line;
}

std::unique_ptr<TRDOSImageSource::Additions> SCLDataSource::startAdditions() {
  class Listed : public Additions {
   public:
    explicit Listed(std::vector<trdos::File> files) : files_(std::move(files)) {}
    Status add(const trdos::File& file) override {
      if (auto room = CheckSCLFileCount(files_.size() + 1); !room) return room;
      files_.push_back(file);
      return Ok();
    }
    Result<Bytes> image() override { return BuildSCL(files_); }

   private:
    std::vector<trdos::File> files_;
  };
  return std::make_unique<Listed>(loadedFiles());
}

Result<std::shared_ptr<TRDOSItem>> SCLDataSource::convertItem(const PanelItem& item) const {
  auto converted = SCLConverter{}.Convert(item);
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
  return OpenValidatedImage(id, std::move(parent), ImageKind{"SCL", "image", MaxImageBytes("SCL")}, ValidateSCL,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewSCLDataSource(path, std::move(p)); });
}

}  // namespace tolvane
