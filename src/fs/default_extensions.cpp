// The one place that knows which extensions open as containers.
#include "fs/default_extensions.hpp"

#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {

void RegisterDefaultExtensions(ExtensionRegistry& registry) {
  registry.Register(".trd", TRDFactory);
  registry.Register(".scl", SCLFactory);
}

}  // namespace tolvane
