// The one place that knows which extensions open as containers.
#include "fs/default_extensions.hpp"

#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"

namespace tolvane {

void RegisterDefaultExtensions(ExtensionRegistry& registry) {
  registry.Register(".tap", OpenTAP);
  registry.Register(".tzx", OpenTZX);
}

}  // namespace tolvane
