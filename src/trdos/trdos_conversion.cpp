// Conversion rules into TR-DOS files, decided from the item's metadata.
#include "trdos/trdos_conversion.hpp"

#include <algorithm>

#include "core/zx_chars.hpp"
#include "dsk/dsk_item.hpp"
#include "formats/hobeta_parse.hpp"
#include "formats/image_limits.hpp"
#include "formats/trdos_file.hpp"
#include "fs/file_item.hpp"
#include "tape/tap_item.hpp"
#include "tape/tzx_item.hpp"
#include "trdos/trdos_item.hpp"

namespace tolvane {

namespace {

constexpr std::uint16_t kScreenStart = 16384;

void padToSectors(Bytes& data) {
  const std::size_t rest = data.size() % trdos::kSectorSize;
  if (rest != 0) data.resize(data.size() + trdos::kSectorSize - rest, 0);
}

Result<Bytes> readAll(const PanelItem& item, std::size_t limit) {
  auto reader = item.GetReader();
  if (!reader) return Errorf("failed to read source: {}", reader.error().message);
  auto data = (*reader)->ReadAll(limit);
  (*reader)->Close();
  if (!data && data.error().message == OverLimitMessage(limit)) return Fail(kErrTooLarge);
  if (!data) return Errorf("failed to read data: {}", data.error().message);
  return data;
}

// Tape type byte to TR-DOS letter: program 'B', arrays 'D', everything else 'C'.
std::uint8_t letterOfTapeType(std::uint8_t type) {
  if (type == 0) return 'B';
  if (type == 1 || type == 2) return 'D';
  return 'C';
}

// A tape header (no TR-DOS letter, type Program) keeps program + variables in Length
// and the program alone in Start; TR-DOS keeps them the other way round.
// A +3DOS header does the same; a DSK item carrying one belongs here too, though it
// has a type letter (for Hobeta exports).
bool holdsTapeStyleProgram(const PanelItem& item, const ZXMetadata& zx) {
  if (const auto* dsk = dynamic_cast<const DSKItem*>(&item)) return dsk->HasPlus3Header() && zx.FileType == 0;
  return zx.FileExt == 0 && zx.FileType == 0;
}

// The catalogue name of a host file: its base name in Spectrum characters, cut to 8.
void fillNameFromBase(std::array<std::uint8_t, 10>& name, const std::string& base) {
  name.fill(' ');
  const std::string zx = ZXNameBytes(base, 8);
  std::copy(zx.begin(), zx.end(), name.begin());
}

bool isHobetaHostFile(const ItemMetadata& md) { return md.FS && isHobetaExtension(ToLowerASCII(md.FS->Ext)); }

// What a host file's extension makes of it in a catalogue: its type letter, and the
// load address of a CODE file (a host file carries none; a screen has its own).
struct HostRule {
  std::uint8_t letter = 'C';
  std::uint16_t start = 0;
};

HostRule hostRuleFor(const std::string& ext) {
  const std::string lower = ToLowerASCII(ext);
  // The names this program gives tape files on the host.
  if (lower == ".bas" || lower == ".program") return {'B', 0};
  if (lower == ".scr") return {'C', kScreenStart};
  if (lower == ".num array" || lower == ".char array") return {'D', 0};
  // "NAME.X", the name a raw export gives a file of type X, keeps its letter.
  if (ext.size() == 2 && ext[0] == '.') {
    const auto c = static_cast<std::uint8_t>(ext[1]);
    if (c >= 'a' && c <= 'z') return {static_cast<std::uint8_t>(c - 'a' + 'A'), 0};
    if (c > ' ' && c < 0x7F) return {c, 0};
  }
  return {};
}

Result<ItemMetadata> convertHostFile(const PanelItem& item, const FSMetadata& fs, const ItemMetadata& md) {
  if (fs.IsDir) return Fail(kErrDirectoryNotAllowed);
  if (fs.Size > static_cast<std::int64_t>(trdos::kMaxFileBytes)) return Fail(kErrTooLarge);
  // The size in the listing may be older than the file: the read stops at the limit.
  auto content = readAll(item, trdos::kMaxFileBytes);
  if (!content) return std::unexpected(content.error());

  const HostRule rule = hostRuleFor(fs.Ext);
  auto zx = std::make_shared<ZXMetadata>();
  fillNameFromBase(zx->FileName, fs.BaseName);
  zx->FileExt = rule.letter;
  zx->AutostartLine = trdos::kNoAutostart;
  const std::size_t size = content->size();  // at most 65280: it fits the 16-bit fields
  if (rule.letter == 'B') {
    // A program saved by TR-DOS ends in 0x80 0xAA and its autostart line. The marker
    // stays after the program, where TR-DOS looks for it; the start field counts the
    // program and its variables, the length field the program alone. A host file does
    // not tell them apart: both count all of it.
    const bool marked = size >= 4 && (*content)[size - 4] == 0x80 && (*content)[size - 3] == 0xAA;
    const std::size_t program = marked ? size - 4 : size;
    if (marked) zx->AutostartLine = LE16(*content, size - 2);
    zx->Start = static_cast<std::uint16_t>(program);
    zx->Length = static_cast<std::uint16_t>(program);
  } else {
    zx->Start = rule.start;
    zx->Length = static_cast<std::uint16_t>(size);
  }
  padToSectors(*content);
  zx->Data = std::move(*content);

  ItemMetadata out;
  out.FS = md.FS;
  out.ZX = std::move(zx);
  return out;
}

}  // namespace

std::shared_ptr<ZXMetadata> UnpackHobeta(const FSMetadata& fs, ByteSpan content) {
  if (fs.IsDir || !isHobetaExtension(ToLowerASCII(fs.Ext))) return nullptr;
  auto parsed = hobeta::Parse(content);
  if (!parsed) return nullptr;
  auto zx = std::make_shared<ZXMetadata>();
  zx->FileName.fill(' ');
  std::copy(parsed->header.Name.begin(), parsed->header.Name.end(), zx->FileName.begin());
  zx->FileExt = parsed->header.Type;
  zx->Start = parsed->header.Start;
  zx->Length = parsed->header.Length;
  zx->Data = std::move(parsed->data);
  zx->FileType = 0;
  zx->AutostartLine = 0;
  return zx;
}

Result<ItemMetadata> ConvertToTRDOS(const PanelItem& item) {
  if (const auto* block = dynamic_cast<const TZXItem*>(&item); block && !block->HoldsData()) {
    return Fail(kErrBlockHoldsNoData);
  }
  const ItemMetadata md = item.GetMetadata();
  std::shared_ptr<ZXMetadata> zx;
  // A Hobeta header is a TR-DOS catalogue entry: its fields are taken as they are,
  // a type byte 0x00 included (it is not a tape header's Program type).
  bool fromHobeta = md.ZX != nullptr && isHobetaHostFile(md);
  if (!md.ZX) {
    if (!md.FS) return Fail(kErrUnsupportedItem);
    // An archive entry knows nothing of Hobeta: its content decides.
    constexpr auto kLargestHobeta = static_cast<std::int64_t>(hobeta::kHeaderSize + trdos::kMaxFileBytes);
    if (!isHobetaHostFile(md) || md.FS->IsDir || md.FS->Size > kLargestHobeta) {
      return convertHostFile(item, *md.FS, md);
    }
    auto content = readAll(item, static_cast<std::size_t>(kLargestHobeta));
    if (!content) return std::unexpected(content.error());
    zx = UnpackHobeta(*md.FS, *content);
    if (!zx) return convertHostFile(item, *md.FS, md);
    fromHobeta = true;
  } else {
    // Never change the item's own (shared) record.
    zx = std::make_shared<ZXMetadata>(*md.ZX);
  }

  // Sources that describe a file without holding its body (a Hobeta host file,
  // a snapshot region) give it through their stream. Tape items always hold their
  // body; a TZX block's stream is the whole block, never the file.
  const bool fromTape =
      dynamic_cast<const TAPItem*>(&item) != nullptr || dynamic_cast<const TZXItem*>(&item) != nullptr;
  if (!fromTape && zx->Data.empty() && (md.FS || zx->Length > 0)) {
    const std::uint64_t limit = isHobetaHostFile(md) ? MaxImageBytes("Hobeta") : trdos::kMaxFileBytes;
    if (md.FS && static_cast<std::uint64_t>(md.FS->Size) > limit) return Fail(kErrTooLarge);
    auto content = readAll(item, limit);
    if (content && isHobetaHostFile(md)) {
      auto parsed = hobeta::Parse(*content);
      // A host file with a Hobeta name but no valid Hobeta content is a plain file.
      if (!parsed) return convertHostFile(item, *md.FS, md);
      zx->Data = std::move(parsed->data);
    } else if (content) {
      zx->Data = std::move(*content);
    } else if (zx->Length > 0 || isHobetaHostFile(md)) {
      return std::unexpected(content.error());
    }
    // Otherwise an empty file whose source offers no stream for it: it stays empty.
  }

  // Files of TR-DOS sources and Hobeta files keep their catalogue fields as they are.
  const bool fromTRDOS = fromHobeta || dynamic_cast<const TRDOSItem*>(&item) != nullptr;
  if (!fromTRDOS && holdsTapeStyleProgram(item, *zx)) {
    const std::uint16_t total = zx->Length;
    zx->Data.resize(total, 0);
    if (zx->AutostartLine < trdos::kNoAutostart) {
      zx->Data.push_back(0x80);
      zx->Data.push_back(0xAA);
      AppendLE16(zx->Data, zx->AutostartLine);
    }
    zx->Length = zx->Start != 0 ? zx->Start : total;
    zx->Start = total;
  }
  if (!fromTRDOS && zx->FileExt == 0) zx->FileExt = letterOfTapeType(zx->FileType);
  // A catalogue entry counts at most 255 sectors; cutting the file would lose its end.
  if (zx->Data.size() > trdos::kMaxFileBytes) return Fail(kErrTooLarge);
  if (zx->Length == 0 && !zx->Data.empty()) zx->Length = static_cast<std::uint16_t>(zx->Data.size());
  padToSectors(zx->Data);

  // A first name byte 0x00 would end the TRD catalogue at this file, hiding it and
  // every file after it. A base name that starts with NUL itself (a name from a CP/M
  // directory) is no way out of that: its NULs become spaces too.
  if (zx->FileName[0] == 0x00 && md.FS && !md.FS->BaseName.empty()) fillNameFromBase(zx->FileName, md.FS->BaseName);
  if (zx->FileName[0] == 0x00) {
    std::replace(zx->FileName.begin(), zx->FileName.begin() + 8, std::uint8_t{0}, std::uint8_t{' '});
  }
  ItemMetadata out;
  out.FS = md.FS;
  out.ZX = std::move(zx);
  return out;
}

Result<std::shared_ptr<const ZXMetadata>> HobetaExportRecord(const PanelItem& item) {
  const ItemMetadata md = item.GetMetadata();
  if (md.ZX && dynamic_cast<const TRDOSItem*>(&item) != nullptr) return md.ZX;
  auto converted = ConvertToTRDOS(item);
  if (!converted) return std::unexpected(converted.error());
  return converted->ZX;
}

}  // namespace tolvane
