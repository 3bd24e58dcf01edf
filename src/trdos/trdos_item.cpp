// Shared PanelItem behaviour of TR-DOS catalogue files.
#include "trdos/trdos_item.hpp"

#include <fmt/format.h>

#include "helpers/format.hpp"

namespace tolvane {

std::string TRDOSItem::NameString() const {
  if (!ZX) return "";
  return ZXBytesToString(ZX->FileName);
}

std::string TRDOSItem::TypeString() const {
  if (!ZX) return "";
  return ZXCharToString(ZX->FileExt);
}

int TRDOSItem::Sectors() const {
  // A cut file's sector count comes from Cut->Whole, the size before trimming, so it matches what
  // the catalogue entry claims rather than the bytes actually held.
  if (Cut) return trdos::SectorCount(static_cast<std::size_t>(Cut->Whole));
  return ZX ? trdos::SectorCount(ZX->Data.size()) : 0;
}

std::string TRDOSItem::ID() const {
  // Without ZX metadata NameString and TypeString are empty, so String() gives "." and index 3
  // yields "3_.".
  if (!ZX) return fmt::format("{}_{}", Index, String());
  // The untrimmed name is used, so names that differ only in trailing spaces still give different
  // IDs.
  return fmt::format("{}_{}_{}_{}_{}", Index, NameString(), ZX->FileExt, ZX->Start, ZX->Length);
}

std::string TRDOSItem::String() const {
  std::string name = NameString();
  const auto first = name.find_first_not_of(' ');
  // An all-space name leaves first at npos and becomes empty. "GAME      " trims to "GAME", and
  // type B makes "GAME.B".
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
  return name + "." + TypeString();
}

Result<std::unique_ptr<ByteReader>> TRDOSItem::GetReader() const {
  if (!ZX) return Fail("EOF");
  return std::unique_ptr<ByteReader>(new MemoryReader(ZX->Data));
}

Status TRDOSItem::Write(ByteSpan data) {
  if (!ZX) return Fail("no ZX metadata");
  // For a cut file ZX->Data holds only the present part, so the replacement must match that
  // shorter size.
  if (data.size() != ZX->Data.size()) {
    return Errorf("data size mismatch: expected {}, got {}", ZX->Data.size(), data.size());
  }
  return Writer.Write(*this, data);
}

ItemMetadata MetadataOfTRDOSFile(trdos::File file) {
  ItemMetadata md;
  auto zx = std::make_shared<ZXMetadata>();
  zx->FileName = file.FileName;
  zx->FileType = 0;
  zx->FileExt = file.FileExt;
  zx->Start = file.Start;
  zx->Length = file.Length;
  zx->AutostartLine = file.AutostartLine;
  if (file.Missing > 0) {
    // Only what a cut image holds is the file's data; the zeros in place of the rest are not.
    const std::size_t whole = file.Data.size();
    // std::min keeps the subtraction from wrapping when Missing exceeds the size. With 768 bytes
    // and Missing 256 the data becomes 512 and Cut is {512, 768}; with Missing 1000 the data
    // becomes empty.
    file.Data.resize(whole - std::min(file.Missing, whole));
    md.Cut = CutShort{file.Data.size(), whole};
  }
  zx->Data = std::move(file.Data);
  md.ZX = std::move(zx);
  return md;
}

trdos::File TRDOSFileOfItem(const TRDOSItem& item) {
  trdos::File f;
  // ZX is dereferenced without a check, so callers must ensure it is set.
  const ZXMetadata& zx = *item.ZX;
  f.FileName = zx.FileName;
  f.FileExt = zx.FileExt;
  f.Start = zx.Start;
  f.Length = zx.Length;
  f.AutostartLine = zx.AutostartLine;
  f.Data = zx.Data;
  return f;
}

}  // namespace tolvane
