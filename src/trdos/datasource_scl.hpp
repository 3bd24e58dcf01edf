// An SCL archive as a panel source.
#pragma once

#include "formats/scl.hpp"
#include "sources/extension_registry.hpp"
#include "trdos/trdos_image_source.hpp"

namespace tolvane {

/// Lists the files of one SCL archive held by the parent source; every change
/// rebuilds the whole archive with BuildSCL and writes it through the parent.
class SCLDataSource : public TRDOSImageSource {
 public:
  SCLDataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "scl"; }
  /// "Files: %d" of the last load; does not read the archive.
  std::string GetStatusLine(int selectedCount) override;

 protected:
  Result<std::vector<trdos::File>> parseImage(ByteSpan image) override;
  /// An SCL archive has no free space to change in place: it is rebuilt whole.
  Result<Bytes> changedImage(ByteSpan, const Change& change) override { return BuildSCL(changedFiles(change)); }
  TRDOSRoom roomIn(ByteSpan image) const override;
  /// Only the count is checked; the archive is built once, at the end of the batch.
  Status takeInPlace(Bytes&, const trdos::File&, std::size_t filesAfter, bool& stale) const override {
    stale = true;
    return CheckSCLFileCount(filesAfter);
  }
  Result<std::shared_ptr<TRDOSItem>> convertItem(const PanelItem& item) const override;
  std::shared_ptr<TRDOSItem> newItem(int index, ItemMetadata md) const override;
};

std::shared_ptr<SCLDataSource> NewSCLDataSource(const std::string& path, SourcePtr parent);

/// Registry factory for ".scl": reads the entry through the parent, checks it with
/// ValidateSCL ("invalid SCL image: %v") and opens it.
Result<SourcePtr> SCLFactory(const std::string& id, SourcePtr parent);

}  // namespace tolvane
