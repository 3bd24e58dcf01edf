// A file of a TR-DOS image or archive as a panel item; TRDItem and SCLItem share it.
#pragma once

#include <string>

#include "formats/trdos_file.hpp"
#include "sources/datasource.hpp"
#include "sources/image_source.hpp"

namespace tolvane {

/// One catalogue file: its position, its metadata (the ZX part holds the catalogue
/// fields and the sectors) and the write-back its source installs.
class TRDOSItem : public PanelItem, public ItemMetadata {
 public:
  TRDOSItem() = default;
  TRDOSItem(int index, ItemMetadata md) : ItemMetadata(std::move(md)), Index(index) {}

  /// "%d_%s_%d_%d_%d": index, untrimmed name, type letter as a number, start, length.
  std::string ID() const override;
  /// Trimmed name, ".", type letter (GAME.B).
  std::string String() const override;
  ItemMetadata GetMetadata() const override { return static_cast<const ItemMetadata&>(*this); }
  /// The whole data, sector padding included.
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  /// Same-size replacement of the data through its source.
  Status Write(ByteSpan data) override;

  /// The 10 name bytes as Spectrum text; empty without ZX metadata.
  std::string NameString() const;
  /// The type letter as Spectrum text; empty without ZX metadata.
  std::string TypeString() const;
  /// Whole sectors of the data, at most 255; of a cut file, the sectors its entry gives.
  int Sectors() const;

  int Index = 0;
  WriteBackLink Writer;
};

/// Item metadata for a parsed file: the ZX part, and for a file that reaches past the
/// end of a cut image what is present (the data is then only that part).
ItemMetadata MetadataOfTRDOSFile(trdos::File file);

/// The catalogue record of an item (FileType and host parts are not kept).
/// The item must carry ZX metadata.
trdos::File TRDOSFileOfItem(const TRDOSItem& item);

}  // namespace tolvane
