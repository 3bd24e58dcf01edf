// Reading an item's bytes for a viewer, editor or listing, never more than a limit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/bytes.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// The largest item the viewer and the hex editor open (4 MiB).
inline constexpr std::size_t kMaxViewSize = 4194304;

/// Where reading an item stopped.
enum class ReadStep { Done, Open, Read, TooLarge };

struct ItemBytes {
  ReadStep step = ReadStep::Done;
  Bytes data;         ///< the bytes, when step is Done
  std::string error;  ///< the reader's message for Open and Read
};

/// Opens the item's reader and reads everything, closing the reader in every
/// case. Reading stops as soon as more than `limit` bytes have come (TooLarge),
/// so an item whose metadata understates its size cannot fill the memory.
ItemBytes ReadItemUpTo(const PanelItem& item, std::size_t limit);

/// The size the item's metadata gives: the host size, else the length of the
/// ZX data, else 0.
std::int64_t MetadataSize(const ItemMetadata& md);

class App;

/// Reads at most kMaxViewSize bytes of the item for a viewer or an editor, off the
/// UI thread (App::RunStoppable: Escape abandons), then hands them to `show` on the
/// UI thread. A failure goes to an error dialog instead: `tooLarge` for an item
/// larger than the limit.
void ReadItemForView(App& app, const ItemPtr& item, const std::string& tooLarge,
                     std::function<void(Bytes)> show);

}  // namespace tolvane
