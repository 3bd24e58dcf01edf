// A TRD disk image as a panel source.
#pragma once

#include "formats/trd.hpp"
#include "sources/extension_registry.hpp"
#include "trdos/trdos_image_source.hpp"

namespace tolvane {

/// Lists the catalogue of one TRD image held by the parent source; every change is
/// made to the image in place (only the bytes it needs) and the image is written
/// back through the parent.
class TRDDataSource : public TRDOSImageSource {
 public:
  TRDDataSource(std::string path, SourcePtr parentSource);

  PanelType GetType() const override { return "trd"; }
  /// "Title: %-8s | Files: %d | Free: %d | Del: %d" of the last successful load.
  std::string GetStatusLine(int selectedCount) override;

  /// The disk header of the last load.
  const TRDMetadata& Meta() const { return meta; }

 protected:
  Result<std::vector<trdos::File>> parseImage(ByteSpan image) override;
  Result<Bytes> changedImage(ByteSpan image, const Change& change) override;
  TRDOSRoom roomIn(ByteSpan image) const override;
  /// The file goes in place at the first free sector (`TRDAddFile`).
  Status takeInPlace(Bytes& image, const trdos::File& file, std::size_t, bool&) const override {
    return TRDAddFile(image, file);
  }
  Result<std::shared_ptr<TRDOSItem>> convertItem(const PanelItem& item) const override;
  std::shared_ptr<TRDOSItem> newItem(int index, ItemMetadata md) const override;

 private:
  TRDMetadata meta;
};

std::shared_ptr<TRDDataSource> NewTRDDataSource(const std::string& path, SourcePtr parent);

/// Registry factory for ".trd": reads the entry through the parent, checks it with
/// ValidateTRD ("invalid TRD image: %v") and opens it.
Result<SourcePtr> TRDFactory(const std::string& id, SourcePtr parent);

}  // namespace tolvane
