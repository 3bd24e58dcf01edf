// One listed file of a TAP image as a panel item.
#include "tape/tap_item.hpp"

#include <fmt/format.h>

#include "helpers/format.hpp"

namespace tolvane {

// Any type byte other than the four named ones, 255 included, gives "Unknown".
std::string TapeTypeName(std::uint8_t fileType) {
  switch (fileType) {
    case kTapeProgram:
      return "Program";
    case kTapeNumArray:
      return "Num Array";
    case kTapeCharArray:
      return "Char Array";
    case kTapeBytes:
      return "Bytes";
    default:
      return "Unknown";
  }
}

// A string made only of these whitespace characters, or an empty one, gives "".
std::string TrimSpace(const std::string& s) {
  constexpr const char* kSpace = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// HasData records whether the entry came with a data block. An entry without one keeps empty Data
// in its metadata.
TAPItem::TAPItem(const TAPEntry& entry, int index)
    : Index(index), HasData(entry.Data.has_value()), HasHeader(entry.HasHeader), Flag(entry.Flag),
      Param2(entry.Param2), Checksum(entry.Checksum) {
  auto zx = std::make_shared<ZXMetadata>();
  zx->FileName = entry.FileName;
  zx->FileType = entry.FileType;
  zx->Start = entry.Start;
  zx->Length = entry.Length;
  zx->AutostartLine = entry.AutostartLine;
  if (entry.Data) zx->Data = *entry.Data;
  // Example: 100 bytes held and 20 missing give the cut range {100, 120}.
  if (entry.Missing > 0) Metadata.Cut = CutShort{zx->Data.size(), zx->Data.size() + entry.Missing};
  FSMetadata fs;
  // A headerless block reports the size of the data it holds. A header reports its length field,
  // even when its data block is absent.
  fs.Size = entry.IsHeaderless() ? static_cast<std::int64_t>(zx->Data.size()) : entry.Length;
  Metadata.FS = fs;
  Metadata.ZX = std::move(zx);
}

std::string TAPItem::NameString() const {
  // An item without ZX metadata shows no name.
  if (!Metadata.ZX) return "";
  return ZXBytesToString(Metadata.ZX->FileName);
}

std::string TAPItem::TypeString() const {
  if (!Metadata.ZX) return "???";
  return HasHeader ? TapeTypeName(Metadata.ZX->FileType) : "Raw Data";
}

std::string TAPItem::String() const {
  std::string name = TrimSpace(NameString());
  if (name.empty()) name = "unnamed";
  return name + "." + TypeString();
}

std::string TAPItem::ID() const {
  if (!Metadata.ZX) return fmt::format("{}_{}", Index, String());
  const ZXMetadata& zx = *Metadata.ZX;
  // The list position leads the ID, so two identical files at different places get different IDs.
  return fmt::format("{}_{}_{}_{}_{}", Index, NameString(), zx.FileType, zx.Start, zx.Length);
}

Result<std::unique_ptr<ByteReader>> TAPItem::GetReader() const {
  // Without ZX metadata there is nothing to read, and the reader fails with "EOF".
  if (!Metadata.ZX) return Fail("EOF");
  return std::unique_ptr<ByteReader>(new MemoryReader(Metadata.ZX->Data));
}

Status TAPItem::Write(ByteSpan data) {
  if (!Metadata.ZX) return Fail("no ZX metadata");
  const std::size_t current = Metadata.ZX->Data.size();
  // The new data must be exactly as long as the current data. For example, a 6912-byte file takes
  // only 6912 bytes.
  if (data.size() != current) return Errorf("data size mismatch: expected {}, got {}", current, data.size());
  return Writer.Write(*this, data);
}

std::optional<TAPEntry> TAPItem::TapeEntry() const {
  if (!Metadata.ZX) return std::nullopt;
  const ZXMetadata& zx = *Metadata.ZX;
  TAPEntry e;
  e.FileName = zx.FileName;
  e.FileType = zx.FileType;
  e.HasHeader = HasHeader;
  e.Start = zx.Start;
  e.Length = zx.Length;
  e.AutostartLine = zx.AutostartLine;
  // A header with no data block goes out without Data, so a rebuild writes only the header. A
  // headerless block always carries its data.
  if (HasData || e.IsHeaderless()) e.Data = zx.Data;
  e.Flag = Flag;
  e.Param2 = Param2;
  e.Checksum = Checksum;
  return e;
}

}  // namespace tolvane
