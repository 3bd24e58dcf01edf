// Host files into TRD, SCL, TAP and TZX images, with Hobeta host files unpacked on the way.
#pragma once

#include <string>
#include <vector>

#include "sources/datasource.hpp"

namespace tolvane {

/// Carries an unpacked Hobeta file to the destination: the host file's name and
/// host metadata beside the TR-DOS file its header describes.
class hobetaPanelItem : public PanelItem {
 public:
  hobetaPanelItem(std::string itemName, ItemMetadata itemMetadata)
      : name(std::move(itemName)), metadata(std::move(itemMetadata)) {}
  std::string ID() const override { return name; }
  std::string String() const override { return name; }
  ItemMetadata GetMetadata() const override { return metadata; }
  /// The data travels in the ZX metadata.
  Result<std::unique_ptr<ByteReader>> GetReader() const override { return Fail("use ZX metadata"); }
  Status Write(ByteSpan) override { return Fail("read-only"); }

 private:
  std::string name;
  ItemMetadata metadata;
};

/// What a host item becomes on its way into an image: a valid Hobeta host file (.$X)
/// the TR-DOS file inside it, any other file itself; a host directory is refused.
Result<ItemPtr> HostItemForImage(const ItemPtr& item);

/// Imports one item into the destination source as HostItemForImage makes it.
Status importFsItemToZx(DataSource& dst, const ItemPtr& item);

}  // namespace tolvane
