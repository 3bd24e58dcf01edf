// One memory region of an SNA snapshot: the RAM dump or an extra 128K bank.
#include "snapshot/sna_item.hpp"

#include "snapshot/region_metadata.hpp"

namespace tolvane {

std::string SNAItem::ID() const { return fmt::format("{}_{}", Index, Name); }

ItemMetadata SNAItem::GetMetadata() const { return SnapshotRegionMetadata(Name, Start, Length, Data); }

Result<std::unique_ptr<ByteReader>> SNAItem::GetReader() const {
  if (Data.empty()) return Fail("EOF");
  return std::unique_ptr<ByteReader>(new MemoryReader(Data));
}

Status SNAItem::Write(ByteSpan data) {
  if (data.size() != Data.size()) {
    return Errorf("data size mismatch: expected {}, got {}", Data.size(), data.size());
  }
  if (!OnWrite) return Fail("item is read-only");
  return OnWrite(ListedIdentity(*this, true), data);
}

}  // namespace tolvane
