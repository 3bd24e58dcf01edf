// One file of a CPC/+3 disk image, described in ZX Spectrum terms.
#include "dsk/dsk_item.hpp"

#include <algorithm>

namespace tolvane {

namespace {

constexpr std::uint16_t kNoAutostart = 0x8000;

std::string trimSpace(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

ItemMetadata dskFileEntryToItem(const DSKFileEntry& file) {
  ItemMetadata md;
  std::string ext;
  for (char c : file.Ext) ext.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  md.FS = FSMetadata{file.Size, false, file.Name, ext.empty() ? "" : "." + ext};

  auto zx = std::make_shared<ZXMetadata>();
  zx->FileName.fill(' ');
  std::copy_n(file.Name.begin(), std::min<std::size_t>(file.Name.size(), 8), zx->FileName.begin());
  zx->AutostartLine = kNoAutostart;
  std::size_t bodyAt = 0;  // where the data below starts in the file
  if (file.Plus3) {
    const Plus3DOSHeader& h = *file.Plus3;
    zx->FileType = h.FileType;
    zx->FileExt = h.FileType == 0 ? 'B' : h.FileType <= 2 ? 'D' : 'C';
    zx->Length = h.FileLength;
    if (h.FileType == 0) {
      // As in a tape header: parameter 1 is the autostart line (32768 and
      // above: none), parameter 2 the length of the program without its
      // variables.
      zx->AutostartLine = h.Param1 >= kNoAutostart ? kNoAutostart : h.Param1;
      zx->Start = h.Param2;
    } else {
      zx->Start = h.Param1;
    }
    // The body after the header, up to the length the header gives: CP/M
    // sizes count whole records, so the last one may carry padding. A file
    // that is only a header has an empty body.
    const std::size_t have = file.Data.size() > 128 ? file.Data.size() - 128 : 0;
    const std::size_t body = std::min<std::size_t>(have, h.FileLength);
    zx->Data.assign(file.Data.begin() + 128, file.Data.begin() + 128 + static_cast<std::ptrdiff_t>(body));
    bodyAt = 128;
  } else if (const auto ams = ParseAmsdosHeader(file.Data)) {
    // A CPC file: its body (after the header, up to the length the header
    // gives) loads at the header's address.
    zx->FileType = 3;
    zx->FileExt = 'C';
    zx->Start = ams->LoadAddress;
    const std::size_t body = std::min<std::size_t>(file.Data.size() - kAmsdosHeaderSize, ams->Length);
    zx->Length = static_cast<std::uint16_t>(std::min<std::size_t>(body, 0xFFFF));
    zx->Data.assign(file.Data.begin() + kAmsdosHeaderSize,
                    file.Data.begin() + static_cast<std::ptrdiff_t>(kAmsdosHeaderSize + body));
    bodyAt = kAmsdosHeaderSize;
  } else {
    zx->FileType = 0;
    zx->FileExt = 'C';
    zx->Start = 0;
    // A CP/M file may be longer than a 16-bit length says; the data keeps every
    // byte and converters refuse what their destination cannot hold.
    zx->Length = static_cast<std::uint16_t>(std::min<std::int64_t>(file.Size, 0xFFFF));
    zx->Data = file.Data;
  }
  if (file.Missing > 0) {
    // On a disk image cut short the data is what the image holds of the file, up to
    // the first byte it lacks.
    const std::size_t present = file.Data.size() - std::min(file.Missing, file.Data.size());
    const std::size_t whole = zx->Data.size();
    zx->Data.resize(std::min(whole, present > bodyAt ? present - bodyAt : 0));
    md.Cut = CutShort{zx->Data.size(), whole};
  }
  md.ZX = std::move(zx);
  return md;
}

std::string DSKItem::ID() const {
  if (!Metadata.FS) return fmt::format("dsk_{}", Index);
  return fmt::format("dsk_{}_{}{}", Index, Metadata.FS->BaseName, Metadata.FS->Ext);
}

std::string DSKItem::String() const {
  if (!Metadata.FS) return "";
  return Metadata.FS->BaseName + Metadata.FS->Ext;
}

Result<std::unique_ptr<ByteReader>> DSKItem::GetReader() const {
  if (!Metadata.ZX || Metadata.ZX->Data.empty()) return Fail("EOF");
  return std::unique_ptr<ByteReader>(new MemoryReader(Metadata.ZX->Data));
}

Status DSKItem::Write(ByteSpan) { return Fail("DSK format is read-only"); }

std::string DSKItem::DisplayName() const { return Metadata.FS ? trimSpace(Metadata.FS->BaseName) : ""; }

std::string DSKItem::DisplayExt() const {
  if (!Metadata.FS || Metadata.FS->Ext.empty()) return "";
  return Metadata.FS->Ext.substr(1);
}

std::string DSKItem::Plus3TypeName() const {
  return Metadata.ZX ? dskPlus3TypeName(Metadata.ZX->FileType) : "";
}

}  // namespace tolvane
