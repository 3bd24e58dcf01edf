// The viewer registry: converters that turn an item's bytes into a listing the viewer shows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// Turns an item's bytes into listing text (UTF-8) when it recognises the
/// item; nothing otherwise.
using ViewerConverter = std::function<std::optional<std::string>(const PanelItem& item, ByteSpan data)>;

class ViewerRegistry {
 public:
  void Register(ViewerConverter converter) { converters.push_back(std::move(converter)); }
  /// The result of the first converter, in registration order, that recognises the item.
  std::optional<std::string> Convert(const PanelItem& item, ByteSpan data) const;

  std::vector<ViewerConverter> converters;
};

/// Adds the ZX BASIC converter.
void RegisterDefaultViewers(ViewerRegistry& registry);

/// The ZX BASIC converter: BASIC programs by their ZX metadata ('B' files,
/// tape Programs), else Hobeta files of type 'B' by their header; the listing
/// comes from ConvertZXBasic of the program bytes.
std::optional<std::string> ConvertZXBasicItem(const PanelItem& item, ByteSpan data);

/// True for ZX metadata of a BASIC program: TR-DOS type 'B', or a tape
/// Program (type and extension both 0).
bool IsBasicProgram(const ZXMetadata& zx);

}  // namespace tolvane
