// One memory page of a Z80 snapshot.
#include "snapshot/z80_item.hpp"

#include "snapshot/datasource_z80.hpp"
#include "snapshot/region_metadata.hpp"

namespace tolvane {

std::string Z80Item::ID() const { return fmt::format("{}_{}", Index, Name); }

ItemMetadata Z80Item::GetMetadata() const { return SnapshotRegionMetadata(Name, Start, Length, Data); }

Result<std::unique_ptr<ByteReader>> Z80Item::GetReader() const {
  if (Data.empty()) return Fail("EOF");
  return std::unique_ptr<ByteReader>(new MemoryReader(Data));
}

Status Z80Item::Write(ByteSpan data) {
  auto owner = source.lock();
  if (!owner) return Fail("no data source attached");
  // An editor changes bytes, never the size of a page.
  if (data.size() != Data.size()) {
    return Errorf("data size mismatch: expected {}, got {}", Data.size(), data.size());
  }
  return owner->writePage(Index, ListedIdentity(*this, true), data);
}

}  // namespace tolvane
