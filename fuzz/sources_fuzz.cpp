// Container sources over hostile images: the first byte picks the kind (TRD, SCL, TAP,
// TZX), the rest is the image, held by an in-memory parent. Listing, reading every
// item, deleting, importing, renaming and editing must not crash; a change that
// succeeds must leave an image its own parser accepts, and one that fails must leave
// the image as it was.
#include <memory>

#include "fixtures/mem_source.hpp"
#include "formats/scl.hpp"
#include "formats/tap.hpp"
#include "formats/trd.hpp"
#include "formats/tzx.hpp"
#include "fuzz_check.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

using namespace tolvane;

namespace {

constexpr const char* kPath = "/mem/image";

// Every edit makes the source read and parse the whole image again, so editing each
// of a few thousand tiny blocks costs the square of their number: a few items show
// what an edit does, the rest are only read.
constexpr std::size_t kMaxEdits = 32;

struct Kind {
  std::shared_ptr<DataSource> (*open)(SourcePtr parent);
  bool (*parses)(ByteSpan image);
  /// Items are whole raw blocks (TZX): an edit may rewrite a length field, which is
  /// the user's business, so only a failed edit is checked.
  bool rawBlocks = false;
};

const Kind kKinds[] = {
    {[](SourcePtr p) -> SourcePtr { return NewTRDDataSource(kPath, std::move(p)); },
     [](ByteSpan b) { return ParseTRD(b).has_value(); }},
    {[](SourcePtr p) -> SourcePtr { return NewSCLDataSource(kPath, std::move(p)); },
     [](ByteSpan b) { return ParseSCL(b).has_value(); }},
    {[](SourcePtr p) -> SourcePtr { return NewTAPDataSource(kPath, std::move(p)); },
     [](ByteSpan b) { return ParseTAP(b).has_value(); }},
    {[](SourcePtr p) -> SourcePtr { return NewTZXDataSource(kPath, std::move(p)); },
     [](ByteSpan b) { return ParseTZX(b).has_value(); }, true},
};

// Checks what a change left behind, then puts the original image back.
void checkChange(const Status& result, fixtures::MemSource& parent, const Kind& kind, const Bytes& before,
                 bool mustParse = true) {
  Bytes& now = parent.Files[kPath];
  if (result) {
    if (mustParse) FUZZ_CHECK(kind.parses(now));
  } else {
    FUZZ_CHECK(now == before);
  }
  now = before;
}

}  // namespace

TOLVANE_FUZZ_TARGET(sources) {
  if (size < 1) return 0;
  const Kind& kind = kKinds[data[0] % 4];
  const Bytes image(data + 1, data + size);
  auto parent = std::make_shared<fixtures::MemSource>();
  parent->Files[kPath] = image;
  auto src = kind.open(parent);

  auto rows = src->GetDisplayRows();
  (void)src->GetStatusLine(1);
  if (!rows) return 0;
  FUZZ_CHECK(kind.parses(image));
  // Writes into an image cut short are refused until the loss is accepted; accepted
  // here, so that they are tried too.
  if (auto* cut = dynamic_cast<CutShortImage*>(src.get())) cut->AcceptLoss();

  std::vector<std::string> ids;
  for (const DisplayRow& row : *rows) ids.push_back(row.ID);
  auto items = src->GetItems(ids);
  if (items) {
    std::size_t edits = 0;
    for (const ItemPtr& item : *items) {
      (void)item->String();
      (void)item->GetMetadata();
      auto bytes = ReadItemBytes(*item, 64 << 20);
      if (bytes && !bytes->empty() && edits++ < kMaxEdits) {
        Bytes edited = *bytes;
        edited.back() ^= 0xFF;
        checkChange(item->Write(edited), *parent, kind, image, !kind.rawBlocks);
      }
    }
  }
  if (!ids.empty()) {
    checkChange(src->DeleteItems({ids.front()}), *parent, kind, image);
    if (auto* zx = dynamic_cast<ZXRenamer*>(src.get())) {
      checkChange(zx->RenameZX(ids.back(), {'N', 'E', 'W', ' ', ' ', ' ', ' ', ' '}, 'C'), *parent, kind,
                  image);
    }
    if (auto* str = dynamic_cast<StringRenamer*>(src.get())) {
      checkChange(str->RenameItem(ids.back(), "renamed"), *parent, kind, image);
    }
  }
  ItemMetadata md;
  md.FS = FSMetadata{300, false, "new", ".scr"};
  checkChange(src->ImportItem(fixtures::MemItem("new.scr", Bytes(300, 0x5A), md)), *parent, kind, image);
  return 0;
}
