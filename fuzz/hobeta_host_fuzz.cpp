// Hobeta host files from arbitrary bytes: the first byte picks the type letter of
// the name ("f.$B", "f.$C", ...), the rest is the file. The host item's metadata
// calls the file Hobeta exactly when the Hobeta parser accepts it, and its ZX fields
// are the header's. Importing the file into a TRD, SCL, TAP and TZX image as a copy
// from a host folder does: success leaves an image its parser accepts with one more
// item (for a TR-DOS image, the header's name and type; the host name when the
// header's name starts with 0x00), failure leaves it unchanged.
#include <algorithm>
#include <memory>
#include <string>

#include "fixtures/tape_fixtures.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "formats/hobeta.hpp"
#include "formats/hobeta_parse.hpp"
#include "fs/file_item.hpp"
#include "fuzz_check.hpp"
#include "image_kinds.hpp"
#include "ops/host_to_image.hpp"

using namespace tolvane;
using namespace tolvane::fuzz;

TOLVANE_FUZZ_TARGET(hobeta_host) {
  if (size < 1) return 0;
  static const char kLetters[] = "BCD#bcdx";
  const std::string name = std::string("f.$") + kLetters[data[0] % 8];
  const std::string path = ScratchDir() + "/" + name;
  const ByteSpan file(data + 1, size - 1);
  WriteHostFile(path, file);
  const auto item = std::make_shared<FileItem>(name, static_cast<std::int64_t>(file.size()), false, path);

  const ItemMetadata md = item->GetMetadata();
  const auto parsed = hobeta::Parse(file);
  FUZZ_CHECK((md.ZX != nullptr) == parsed.has_value());
  if (parsed) {
    FUZZ_CHECK(std::equal(parsed->header.Name.begin(), parsed->header.Name.end(), md.ZX->FileName.begin()));
    FUZZ_CHECK(md.ZX->FileExt == parsed->header.Type && md.ZX->Start == parsed->header.Start &&
               md.ZX->Length == parsed->header.Length);
  }

  const std::pair<const FuzzImage*, Bytes> destinations[] = {
      {&kTRD, fixtures::MakeTRD({}, fixtures::DiskSpec(0x16, "DEST"))},
      {&kSCL, fixtures::MakeSCL({})},
      {&kTAP, Bytes{}},
      {&kTZX, fixtures::TzxFile(1, 20, {})},
  };
  for (const auto& [kind, empty] : destinations) {
    MemImage dst(*kind, empty);
    auto st = importFsItemToZx(*dst.source, item);
    if (!st) {
      FUZZ_CHECK(dst.Image() == empty);
      continue;
    }
    FUZZ_CHECK(kind->parses(dst.Image()));
    auto rows = dst.source->GetDisplayRows();
    FUZZ_CHECK(rows.has_value() && !rows->empty());
    if (parsed && (kind == &kTRD || kind == &kSCL)) {
      FUZZ_CHECK(rows->size() == 1);
      auto added = dst.source->GetItem(rows->front().ID);
      FUZZ_CHECK(added.has_value());
      const auto zx = (*added)->GetMetadata().ZX;
      FUZZ_CHECK(zx && zx->FileExt == parsed->header.Type);
      // A first name byte 0x00 would end a TR-DOS catalogue: the host name stands in.
      if (parsed->header.Name[0] == 0x00) {
        FUZZ_CHECK(std::string(zx->FileName.begin(), zx->FileName.begin() + 8) == "f       ");
      } else {
        FUZZ_CHECK(std::equal(parsed->header.Name.begin(), parsed->header.Name.end(), zx->FileName.begin()));
      }
    }
  }
  return 0;
}
