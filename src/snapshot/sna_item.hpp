// One memory region of an SNA snapshot: the RAM dump or an extra 128K bank.
#pragma once

#include <functional>
#include <string>

#include "sources/datasource.hpp"
#include "sources/listed_check.hpp"

namespace tolvane {

class SNAItem : public PanelItem {
 public:
  /// Called with the region as listed (its bytes included) and its new bytes.
  using WriteHandler = std::function<Status(const ListedItem&, ByteSpan)>;

  SNAItem(int index, std::string name, int start, int length, Bytes data, WriteHandler onWrite)
      : Index(index),
        Name(std::move(name)),
        Start(start),
        Length(length),
        Data(std::move(data)),
        OnWrite(std::move(onWrite)) {}

  std::string ID() const override;
  std::string String() const override { return Name; }
  ItemMetadata GetMetadata() const override;
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  /// Only same-length writes; they rewrite the region inside the snapshot file.
  Status Write(ByteSpan data) override;

  int Index;
  std::string Name;
  int Start;  // Z80 address
  int Length;
  Bytes Data;
  WriteHandler OnWrite;
};

}  // namespace tolvane
