// Bounded reading of item bytes.
#include "viewers/item_reading.hpp"

#include <vector>

namespace tolvane {

ItemBytes ReadItemUpTo(const PanelItem& item, std::size_t limit) {
  ItemBytes out;
  auto reader = item.GetReader();
  if (!reader) {
    out.step = ReadStep::Open;
    out.error = reader.error().message;
    return out;
  }
  ByteReader& r = **reader;
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    auto n = r.Read(buf);
    if (!n) {
      out.step = ReadStep::Read;
      out.error = n.error().message;
      out.data.clear();
      break;
    }
    if (*n == 0) break;
    out.data.insert(out.data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    if (out.data.size() > limit) {
      out.step = ReadStep::TooLarge;
      out.data.clear();
      break;
    }
  }
  r.Close();
  return out;
}

std::int64_t MetadataSize(const ItemMetadata& md) {
  if (md.FS) return md.FS->Size;
  if (md.ZX) return static_cast<std::int64_t>(md.ZX->Data.size());
  return 0;
}

}  // namespace tolvane
