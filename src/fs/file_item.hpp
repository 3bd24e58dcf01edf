// A host directory entry as a panel item.
#pragma once

#include <cstdint>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

/// A plain value describing one entry of a listed host directory.
class FileItem : public PanelItem {
 public:
  FileItem() = default;
  FileItem(std::string name, std::int64_t size, bool isDir, std::string fullPath)
      : Name(std::move(name)), Size(size), IsDir(isDir), FullPath(std::move(fullPath)) {}

  std::string ID() const override { return FullPath; }
  std::string String() const override { return Name; }
  ItemMetadata GetMetadata() const override;
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  Status Write(ByteSpan data) override;

  std::string Name;
  std::int64_t Size = 0;
  bool IsDir = false;
  std::string FullPath;
};

/// True for extensions such as ".$b" or ".$C": a dot, a dollar sign and one more character.
bool isHobetaExtension(const std::string& ext);

/// A reader over an open host file; closes it on Close or destruction. Only regular
/// files open (see OpenRegularFile).
class HostFileReader : public ByteReader {
 public:
  static Result<std::unique_ptr<ByteReader>> Open(const std::string& path);
  ~HostFileReader() override;
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override;
  void Close() override;

 private:
  HostFileReader(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

}  // namespace tolvane
