// Turns an item of any source into a tape file ready to append to a TAP.
#include "tape/tap_converter.hpp"

#include <algorithm>
#include <map>

#include "core/zx_chars.hpp"
#include "dsk/dsk_item.hpp"
#include "formats/trdos_file.hpp"
#include "tape/tzx_item.hpp"
#include "trdos/trdos_conversion.hpp"

namespace tolvane {

namespace {

constexpr std::uint8_t kMarker0 = 0x80;  // autostart marker of TR-DOS programs: 0x80 0xAA, then the line
constexpr std::uint8_t kMarker1 = 0xAA;

// Metadata of sources other than tapes says "no header" by type 255.
TAPEntry fromMetadata(const ZXMetadata& zx) {
  TAPEntry e;
  e.FileName = zx.FileName;
  e.FileType = zx.FileType;
  e.HasHeader = zx.FileType != kTapeHeaderless;
  e.Start = zx.Start;
  e.Length = zx.Length;
  e.AutostartLine = zx.AutostartLine;
  e.Data = zx.Data;
  return e;
}

// A file of a TR-DOS catalogue (or a Hobeta file). For a BASIC file the catalogue holds
// program + variables in the start field and the program alone in the length field, and
// the autostart line follows the whole as a 4-byte marker.
TAPEntry fromTRDOS(const ZXMetadata& zx) {
  TAPEntry e = fromMetadata(zx);
  std::replace(e.FileName.begin(), e.FileName.end(), std::uint8_t{0x00}, std::uint8_t{0x20});
  const std::uint8_t letter = zx.FileExt;
  e.HasHeader = true;
  e.FileType = (letter == 'B' || letter == 'b')   ? kTapeProgram
               : (letter == 'D' || letter == 'd') ? kTapeNumArray
                                                  : kTapeBytes;
  const Bytes& data = zx.Data;
  const std::size_t d = data.size();
  if (e.FileType != kTapeProgram) {
    if (e.Length == 0 && d != 0) e.Length = static_cast<std::uint16_t>(d);  // the caller checked d
    e.AutostartLine = kNoAutostart;
    if (e.Length < d) e.Data = Bytes(data.begin(), data.begin() + e.Length);
    return e;
  }
  std::size_t total = trdos::ProgramExtent('B', zx.Start, zx.Length);
  std::uint16_t programOnly = zx.Length;
  if (total == 0 && d != 0) {
    total = d;
    programOnly = static_cast<std::uint16_t>(total);
  }
  // The marker stays on the disk: on tape the autostart line lives in the header.
  e.AutostartLine = trdos::FindAutostartLine(data, 'B', zx.Start, zx.Length);
  if (d != 0 && d < total) total = d;
  e.Length = static_cast<std::uint16_t>(total);
  e.Start = std::min<std::uint16_t>(programOnly, e.Length);
  e.Data = Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(total, d)));
  return e;
}

struct ExtRule {
  std::uint8_t type;
  std::uint16_t start;
};

ExtRule ruleFor(const std::string& ext) {
  static const std::map<std::string, ExtRule> rules = {
      {".scr", {kTapeBytes, 16384}},        {".bas", {kTapeProgram, 0}},
      {".program", {kTapeProgram, 0}},      {".bytes", {kTapeBytes, 0}},
      {".code", {kTapeBytes, 0}},           {".num array", {kTapeNumArray, 0}},
      {".char array", {kTapeCharArray, 0}}, {".raw data", {kTapeHeaderless, 0}},
  };
  const auto it = rules.find(ToLowerASCII(ext));
  return it != rules.end() ? it->second : ExtRule{kTapeBytes, 0};
}

Result<TAPEntry> fromHostFile(const PanelItem& item, const FSMetadata& fs) {
  if (fs.IsDir) return Fail(kErrDirectoryNotAllowed);
  if (fs.Size > kMaxHostFileOnTape) return Fail(kErrTooLarge);
  auto reader = item.GetReader();
  if (!reader) return Errorf("failed to read source: {}", reader.error().message);
  // The size in the listing may be older than the file: the read stops at the limit.
  auto data = (*reader)->ReadAll(kMaxHostFileOnTape);
  (*reader)->Close();
  if (!data && data.error().message == OverLimitMessage(kMaxHostFileOnTape)) return Fail(kErrTooLarge);
  if (!data) return Errorf("failed to read data: {}", data.error().message);
  // A Hobeta file (on the host or in an archive) carries a TR-DOS file.
  if (const auto zx = UnpackHobeta(fs, *data)) return fromTRDOS(*zx);

  const ExtRule rule = ruleFor(fs.Ext);
  TAPEntry e;
  const std::string name = ZXNameBytes(fs.BaseName, e.FileName.size());
  std::copy(name.begin(), name.end(), e.FileName.begin());
  e.FileType = rule.type;
  e.HasHeader = rule.type != kTapeHeaderless;
  const std::size_t size = data->size();
  if (rule.type == kTapeProgram) {
    const bool marked = size >= 4 && (*data)[size - 4] == kMarker0 && (*data)[size - 3] == kMarker1;
    e.AutostartLine = marked ? LE16(*data, size - 2) : kNoAutostart;
    if (marked) data->resize(size - 4);  // the marker belongs to TR-DOS, not to the program
    e.Length = static_cast<std::uint16_t>(data->size());
    e.Start = e.Length;
  } else {
    e.Length = static_cast<std::uint16_t>(size);
    e.Start = rule.start;
    e.AutostartLine = kNoAutostart;
  }
  e.Data = std::move(*data);
  return e;
}

// Tape items, and items whose metadata already follows the tape header (no TR-DOS
// type letter: +3DOS files, snapshot pages), keep their fields.
std::optional<TAPEntry> tapeStyleEntry(const PanelItem& item, const ZXMetadata& zx) {
  if (const auto* tap = dynamic_cast<const TAPItem*>(&item)) return tap->TapeEntry();
  if (const auto* tzx = dynamic_cast<const TZXItem*>(&item)) return tzx->TapeEntry();
  // A +3DOS header mirrors the tape header; the DSK item's type letter is for Hobeta.
  const auto* dsk = dynamic_cast<const DSKItem*>(&item);
  if (zx.FileExt != 0 && !(dsk && dsk->HasPlus3Header())) return std::nullopt;
  TAPEntry e = fromMetadata(zx);
  if (e.Length == 0 && !zx.Data.empty() && !e.IsHeaderless()) {
    e.Length = static_cast<std::uint16_t>(zx.Data.size());  // Convert checked the size
  }
  return e;
}

}  // namespace

Result<TAPItem> TAPConverter::Convert(const PanelItem& item) {
  // Info, control and signal blocks of a TZX are no files: they are never made into one.
  if (const auto* block = dynamic_cast<const TZXItem*>(&item); block && !block->HoldsData()) {
    return Fail(kErrBlockHoldsNoData);
  }
  const ItemMetadata md = item.GetMetadata();
  TAPEntry entry;
  if (md.ZX) {
    if (md.FS && md.FS->IsDir) return Fail(kErrDirectoryNotAllowed);
    // The 16-bit fields below cannot say more; a longer file (a big DSK file) is
    // refused before any of them is narrowed.
    if (md.ZX->Data.size() > kMaxTapeBlockData) return Fail(kErrTooLarge);
    auto tape = tapeStyleEntry(item, *md.ZX);
    entry = tape ? std::move(*tape) : fromTRDOS(*md.ZX);
  } else if (md.FS) {
    auto host = fromHostFile(item, *md.FS);
    if (!host) return std::unexpected(host.error());
    entry = std::move(*host);
  } else {
    return Fail(kErrUnsupportedItem);
  }
  if (entry.Data && entry.Data->size() > kMaxTapeBlockData) return Fail(kErrTooLarge);
  TAPItem out(entry, -1);
  out.Metadata.FS = md.FS;
  return out;
}

}  // namespace tolvane
