// TRD converter: the shared TR-DOS conversion, wrapped as a TRDItem.
#include "trdos/trd_converter.hpp"

#include "trdos/trdos_conversion.hpp"

namespace tolvane {

Result<TRDItem> TRDConverter::Convert(const PanelItem& item) const {
  auto md = ConvertToTRDOS(item);
  if (!md) return std::unexpected(md.error());
  return NewTRDItem(-1, std::move(*md));
}

}  // namespace tolvane
