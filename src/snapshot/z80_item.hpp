// One memory page of a Z80 snapshot.
#pragma once

#include <memory>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

class Z80DataSource;

class Z80Item : public PanelItem {
 public:
  Z80Item(int index, std::string name, int start, int length, Bytes data, bool isCompressed, int dataOffset,
          std::weak_ptr<Z80DataSource> owner)
      : Index(index),
        Name(std::move(name)),
        Start(start),
        Length(length),
        Data(std::move(data)),
        IsCompressed(isCompressed),
        DataOffset(dataOffset),
        source(std::move(owner)) {}

  std::string ID() const override;
  std::string String() const override { return Name; }
  ItemMetadata GetMetadata() const override;
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  /// Writes the page back: in place when stored uncompressed, compressed
  /// again otherwise. Writes of another length than the page's are refused.
  Status Write(ByteSpan data) override;

  int Index;
  std::string Name;
  int Start;
  int Length;
  Bytes Data;
  bool IsCompressed;
  int DataOffset;

 private:
  std::weak_ptr<Z80DataSource> source;
};

}  // namespace tolvane
