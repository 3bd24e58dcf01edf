// disasmPanelItem: a disassembly listing handed to a destination's ImportItem as a read-only file.
#pragma once

#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

class disasmPanelItem : public PanelItem {
 public:
  disasmPanelItem(std::string fileName, Bytes listing)
      : name(std::move(fileName)), data(std::move(listing)) {}

  std::string ID() const override { return name; }
  std::string String() const override { return name; }
  /// Only a host-file part: the listing's size and the name split at its extension.
  ItemMetadata GetMetadata() const override;
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  Status Write(ByteSpan data) override;

  std::string name;
  Bytes data;
};

}  // namespace tolvane
