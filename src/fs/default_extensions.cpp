// The one place that knows which extensions open as containers.
#include "fs/default_extensions.hpp"

namespace tolvane {

void RegisterDefaultExtensions(ExtensionRegistry& registry) {
  (void)registry;
}

}  // namespace tolvane
