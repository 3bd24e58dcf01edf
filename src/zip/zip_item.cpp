// ZIP entries as panel items: metadata, reading through libzip, writing through the source.
#include "zip/zip_item.hpp"

#include <fmt/format.h>

#include "zip/zip.hpp"

namespace tolvane {

ItemMetadata ZIPItem::GetMetadata() const {
  ItemMetadata md;
  FSMetadata fs;
  fs.Size = Size;
  fs.IsDir = IsDir;
  fs.Ext = ExtensionOf(Name);
  // BaseName is Name minus as many trailing characters as Ext has. For example, Name "notes.txt"
  // with Ext ".txt" gives "notes".
  fs.BaseName = Name.substr(0, Name.size() - fs.Ext.size());
  md.FS = fs;
  // An MTime of -1 marks an unknown time, so ModTime stays unset instead of showing 1970.
  if (MTime >= 0) md.ModTime = MTime;
  return md;
}

Result<std::unique_ptr<ByteReader>> ZIPItem::GetReader() const {
  if (IsDir) return Fail("invalid argument");
  return OpenZIPEntryReader(ArchivePath, FullPath);
}

Status ZIPItem::Write(ByteSpan data) {
  if (IsDir) return Fail("cannot write to a directory");
  return Writer.Write(*this, data);
}

std::string ZIPItem::ContentStamp() const {
  if (IsDir) return "";
  // The stamp changes when size, compressed size, CRC or time changes. Size 10, CompressedSize 8,
  // CRC 0xab and MTime 5 give "10_8_000000ab_5".
  return fmt::format("{}_{}_{:08x}_{}", Size, CompressedSize, CRC, MTime);
}

// An item listed whole for its unsafe name stays unsafe, even when FullPath alone would pass the
// check.
bool ZIPItem::HasSafeName() const { return !UnsafeName && IsSafeEntryName(FullPath); }

}  // namespace tolvane
