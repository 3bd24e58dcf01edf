// Maps a lower-case file extension to the factory that opens such a file as a source.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

/// Opens the entry `id` of `parent` as a nested source whose parent is `parent`.
using DataSourceFactory =
    std::function<Result<SourcePtr>(App* app, const std::string& id, SourcePtr parent)>;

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

}  // namespace tolvane
