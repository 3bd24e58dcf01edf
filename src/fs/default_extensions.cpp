// The one place that knows which extensions open as containers.
#include "fs/default_extensions.hpp"

#include "zip/datasource_zip.hpp"

namespace tolvane {

void RegisterDefaultExtensions(ExtensionRegistry& registry) {
  registry.Register(".zip", OpenZIPArchive);
}

}  // namespace tolvane
