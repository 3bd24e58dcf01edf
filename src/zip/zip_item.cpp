// ZIP entries as panel items: metadata, reading through libzip, writing through the source.
#include "zip/zip_item.hpp"

#include "zip/zip.hpp"

namespace tolvane {

ItemMetadata ZIPItem::GetMetadata() const {
  ItemMetadata md;
  FSMetadata fs;
  fs.Size = Size;
  fs.IsDir = IsDir;
  fs.Ext = ExtensionOf(Name);
  fs.BaseName = Name.substr(0, Name.size() - fs.Ext.size());
  md.FS = fs;
  return md;
}

Result<std::unique_ptr<ByteReader>> ZIPItem::GetReader() const {
  if (IsDir) return Fail("invalid argument");
  return OpenZIPEntryReader(ArchivePath, FullPath);
}

Status ZIPItem::Write(ByteSpan data) {
  if (IsDir) return Fail("cannot write to a directory");
  if (!OnWrite) return Fail("writing to ZIP archive is not supported for this item");
  return OnWrite(data);
}

bool ZIPItem::HasSafeName() const { return !UnsafeName && IsSafeEntryName(FullPath); }

}  // namespace tolvane
