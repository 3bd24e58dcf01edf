// Items of a hostile image imported into every writable kind. The first byte picks
// the source kind (TRD, SCL, TAP, TZX, SNA, Z80, DSK, ZIP), the second the
// destination (TRD, SCL, TAP, TZX, ZIP), the rest is the source image. The
// destination starts as an empty image; after each import that succeeds its own
// parser must accept it (and a TR-DOS or tape image must hold more items than
// before), and an import that fails must leave it unchanged.
#include <algorithm>

#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "fuzz_check.hpp"
#include "image_kinds.hpp"
#include "zip/datasource_zip.hpp"
#include "zip/zip.hpp"

using namespace tolvane;
using namespace tolvane::fuzz;

namespace {

constexpr std::size_t kMaxItems = 12;
const Bytes kEmptyZip = [] {
  Bytes b(22, 0);
  b[0] = 0x50;
  b[1] = 0x4B;
  b[2] = 0x05;
  b[3] = 0x06;
  return b;
}();

// The destination: an image in memory, or an archive on disk.
struct Destination {
  const FuzzImage* kind = nullptr;  // null for ZIP
  std::unique_ptr<MemImage> mem;
  std::string archive;
  SourcePtr source;

  Bytes Bytes_() const { return kind ? mem->parent->Files[kImagePath] : ReadHostFile(archive); }
  bool Parses() const { return kind ? kind->parses(Bytes_()) : ReadZIP(archive, "").has_value(); }
  std::size_t Count() const {
    auto rows = source->GetDisplayRows();
    return rows ? rows->size() : 0;
  }
};

Destination makeDestination(std::uint8_t pick) {
  Destination d;
  switch (pick % 5) {
    case 0:
      d.kind = &kTRD;
      d.mem = std::make_unique<MemImage>(kTRD, fixtures::MakeTRD({}, fixtures::DiskSpec(0x16, "DEST")));
      break;
    case 1:
      d.kind = &kSCL;
      d.mem = std::make_unique<MemImage>(kSCL, fixtures::MakeSCL({}));
      break;
    case 2:
      d.kind = &kTAP;
      d.mem = std::make_unique<MemImage>(kTAP, Bytes{});
      break;
    case 3:
      d.kind = &kTZX;
      d.mem = std::make_unique<MemImage>(kTZX, fixtures::TzxFile(1, 20, {}));
      break;
    default:
      d.archive = ScratchDir() + "/dest.zip";
      WriteHostFile(d.archive, kEmptyZip);
      d.source = NewZIPDataSource(d.archive, "", nullptr, nullptr);
      return d;
  }
  d.source = d.mem->source;
  return d;
}

}  // namespace

TOLVANE_FUZZ_TARGET(import) {
  if (size < 2) return 0;
  static const FuzzImage* const kinds[] = {&kTRD, &kSCL, &kTAP, &kTZX, &kSNA, &kZ80, &kDSK};
  const std::uint8_t from = data[0] % 8;
  const Bytes image(data + 2, data + size);

  std::unique_ptr<MemImage> mem;
  SourcePtr src;
  if (from < 7) {
    mem = std::make_unique<MemImage>(*kinds[from], image);
    src = mem->source;
  } else {
    const std::string archive = ScratchDir() + "/source.zip";
    WriteHostFile(archive, image);
    src = NewZIPDataSource(archive, "", nullptr, nullptr);
  }
  auto rows = src->GetDisplayRows();
  if (!rows) return 0;
  std::vector<std::string> ids;
  for (const DisplayRow& row : *rows) ids.push_back(row.ID);
  if (ids.size() > kMaxItems) ids.resize(kMaxItems);
  auto items = src->GetItems(ids);
  if (!items) return 0;

  Destination dst = makeDestination(data[1]);
  for (const ItemPtr& item : *items) {
    const Bytes before = dst.Bytes_();
    const std::size_t count = dst.Count();
    auto st = dst.source->ImportItem(*item);
    if (!st) {
      FUZZ_CHECK(dst.Bytes_() == before);
      continue;
    }
    FUZZ_CHECK(dst.Parses());
    if (dst.kind) FUZZ_CHECK(dst.Count() > count);
  }
  return 0;
}
