// Maps a lower-case file extension to the factory that opens such a file as a source.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "sources/datasource.hpp"

namespace tolvane {

/// Opens the entry `id` of `parent` as a nested source whose parent is `parent`.
using DataSourceFactory =
    std::function<Result<SourcePtr>(const std::string& id, SourcePtr parent)>;

class ExtensionRegistry {
 public:
  /// Stores the factory under the key (a dot and the lower-case extension), replacing any other.
  void Register(const std::string& ext, DataSourceFactory factory);
  /// The factory for an already lower-cased extension, or null.
  const DataSourceFactory* Get(const std::string& ext) const;
  /// True when a file with this name (any case) opens as a container.
  bool IsContainerName(const std::string& name) const;

 private:
  std::map<std::string, DataSourceFactory> factories;
};

std::shared_ptr<ExtensionRegistry> NewExtensionRegistry();

/// The steps every image factory shares: read the entry through the parent (no more
/// than `maxBytes`, the largest valid `format` image; see ReadImageFile), check the
/// bytes with `validate` (its error comes back as "invalid <format> <kind>: <error>",
/// e.g. "invalid TRD image: ..."), then build the source; the bytes read here are
/// dropped, the new source reads its container again on first use.
struct ImageKind {
  std::string_view Format;  ///< "TRD"
  std::string_view Noun;    ///< "image", "snapshot"
  std::uint64_t MaxBytes;
};
Result<SourcePtr> OpenValidatedImage(const std::string& id, SourcePtr parent, const ImageKind& kind,
                                     Status (*validate)(ByteSpan),
                                     const std::function<SourcePtr(const std::string&, SourcePtr)>& make);

}  // namespace tolvane
