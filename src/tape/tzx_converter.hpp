// Turns an item of any source into TZX blocks ready to append.
#pragma once

#include "sources/datasource.hpp"

namespace tolvane {

/// The pause written after every block this program appends to a TZX.
inline constexpr std::uint16_t kTZXImportPauseMs = 1000;

class TZXConverter {
 public:
  /// A TZX block as it is (a header with the data block it takes its data from), timings
  /// and pauses included. Any other item: the blocks a TAP would get for it (a header
  /// block when the file has one, then its data block), each as a Standard Data block
  /// with a 1000 ms pause.
  static Result<Bytes> Convert(const PanelItem& item);
};

}  // namespace tolvane
