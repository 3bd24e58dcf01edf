// One file of a CPC/+3 disk image, described in ZX Spectrum terms.
#pragma once

#include <optional>
#include <string>

#include "formats/amsdos.hpp"
#include "formats/dsk.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

class DSKItem : public PanelItem {
 public:
  DSKItem(int index, ItemMetadata metadata, std::optional<Plus3DOSHeader> plus3,
          std::optional<AmsdosHeader> amsdos = std::nullopt)
      : Index(index), HasHeader(plus3.has_value()), Metadata(std::move(metadata)), Plus3(plus3), Amsdos(amsdos) {}

  std::string ID() const override;
  std::string String() const override;
  ItemMetadata GetMetadata() const override { return Metadata; }
  /// The file's bytes, without its +3DOS header.
  Result<std::unique_ptr<ByteReader>> GetReader() const override;
  Status Write(ByteSpan data) override;

  bool HasPlus3Header() const { return HasHeader; }
  std::string DisplayName() const;
  std::string DisplayExt() const;
  std::string Plus3TypeName() const;

  int Index;
  bool HasHeader;
  ItemMetadata Metadata;
  /// The header as stored; the Start column shows its first parameter.
  std::optional<Plus3DOSHeader> Plus3;
  /// The CPC header of a file without a +3DOS one, when it has a valid one.
  std::optional<AmsdosHeader> Amsdos;
};

/// Item metadata of one file: host name and size, and the ZX view (type
/// letter, start, length, autostart line and body) from its +3DOS header, or
/// from its AMSDOS header (a CODE file at the load address) when it has one.
ItemMetadata dskFileEntryToItem(const DSKFileEntry& file);

}  // namespace tolvane
