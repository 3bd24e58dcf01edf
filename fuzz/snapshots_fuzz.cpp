// SNA, Z80 and DSK sources over hostile images: the first byte picks the kind, the
// rest is the image, held by an in-memory parent. Listing and reading every item must
// not crash; writing an item back either succeeds, leaving an image its parser
// accepts and that reads the item back as written, or fails and leaves the image as
// it was.
#include "fuzz_check.hpp"
#include "image_kinds.hpp"

using namespace tolvane;
using namespace tolvane::fuzz;

TOLVANE_FUZZ_TARGET(snapshots) {
  if (size < 1) return 0;
  static const FuzzImage* const kinds[] = {&kSNA, &kZ80, &kDSK};
  const FuzzImage& kind = *kinds[data[0] % 3];
  const Bytes image(data + 1, data + size);
  MemImage mem(kind, image);
  DataSource& src = *mem.source;

  auto rows = src.GetDisplayRows();
  (void)src.GetStatusLine(1);
  if (!rows) return 0;
  FUZZ_CHECK(kind.parses(image));

  std::vector<std::string> ids;
  for (const DisplayRow& row : *rows) ids.push_back(row.ID);
  auto items = src.GetItems(ids);
  if (!items) return 0;
  for (const ItemPtr& item : *items) {
    (void)item->String();
    (void)item->GetMetadata();
    auto bytes = ReadItemBytes(*item, 64 << 20);
    if (!bytes || bytes->empty()) continue;
    Bytes edited = *bytes;
    edited.front() ^= 0x5A;
    edited.back() ^= 0xFF;
    const std::string id = item->ID();
    auto written = item->Write(edited);
    if (!written) {
      FUZZ_CHECK(mem.Image() == image);
      continue;
    }
    FUZZ_CHECK(kind.parses(mem.Image()));
    // A fresh source over the written image reads the edit back.
    MemImage again(kind, mem.Image());
    auto back = again.source->GetItem(id);
    FUZZ_CHECK(back.has_value());
    auto backBytes = ReadItemBytes(**back, 64 << 20);
    FUZZ_CHECK(backBytes.has_value() && *backBytes == edited);
    mem.Image() = image;
    if (auto* inv = dynamic_cast<Invalidatable*>(&src)) inv->invalidate();
  }
  return 0;
}
