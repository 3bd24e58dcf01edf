// The one place that knows which extensions open as containers.
#include "app/default_extensions.hpp"

#include "dsk/datasource_dsk.hpp"
#include "snapshot/datasource_sna.hpp"
#include "snapshot/datasource_z80.hpp"
#include "tape/datasource_tap.hpp"
#include "tape/datasource_tzx.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"
#include "zip/datasource_zip.hpp"

namespace tolvane {

// Each key includes the leading dot. Every format here maps an extension to one factory, and ZIP
// sits among the ZX formats, so archives open as containers too.
void RegisterDefaultExtensions(ExtensionRegistry& registry) {
  registry.Register(".zip", OpenZIPArchive);
  registry.Register(".scl", SCLFactory);
  registry.Register(".trd", TRDFactory);
  registry.Register(".tap", OpenTAP);
  registry.Register(".tzx", OpenTZX);
  registry.Register(".sna", SNASourceFactory);
  registry.Register(".z80", Z80SourceFactory);
  registry.Register(".dsk", DSKSourceFactory);
}

}  // namespace tolvane
