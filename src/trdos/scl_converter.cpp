// SCL converter: the shared TR-DOS conversion, wrapped as a SCLItem.
#include "trdos/scl_converter.hpp"

#include "trdos/trdos_conversion.hpp"

namespace tolvane {

Result<SCLItem> SCLConverter::Convert(const PanelItem& item) const {
  auto md = ConvertToTRDOS(item);
  if (!md) return std::unexpected(md.error());
  return NewSCLItem(-1, std::move(*md));
}

}  // namespace tolvane
