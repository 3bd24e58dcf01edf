// One entry of one directory level of a ZIP archive, as a panel item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

/// A file or directory of a listed archive level. Items are plain values; the only
/// link back to the source is `OnWrite`.
class ZIPItem : public PanelItem {
 public:
  /// The entry path; a folder's ends in "/", so a file and a folder of one name differ.
  std::string ID() const override { return IsDir ? FullPath + "/" : FullPath; }
  std::string String() const override { return Name; }
  ItemMetadata GetMetadata() const override;
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  Status Write(ByteSpan data) override;

  /// False for an entry whose name is absolute or holds an empty, "." or ".."
  /// component: such an entry is listed whole at the archive root and never
  /// extracted, so it cannot reach outside the directory it is copied to.
  bool HasSafeName() const;

  std::string Name;      ///< name at this level (the whole entry name for an unsafe entry)
  std::string FullPath;  ///< path inside the archive, without a trailing "/"
  std::int64_t Size = 0;
  std::int64_t CompressedSize = 0;
  bool IsDir = false;
  bool UnsafeName = false;  ///< listed whole for its unsafe entry name (FullPath may look safe)
  std::int64_t MTime = -1;  ///< modification time in seconds since 1970; -1 when unknown
  std::string Method;  ///< "Store", "Deflate", "Other"; empty for a directory
  std::string ArchivePath;
  std::function<Status(ByteSpan)> OnWrite;
};

}  // namespace tolvane
