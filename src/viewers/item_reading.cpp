// Bounded reading of item bytes.
#include "viewers/item_reading.hpp"

#include <fmt/format.h>

#include <vector>

#include "app/app.hpp"
#include "core/read_watch.hpp"
#include "ui/tags.hpp"

namespace tolvane {

// Reads 64 KiB at a time; an error, an over-limit total or a stop clears whatever was collected,
// so only Done carries bytes.
ItemBytes ReadItemUpTo(const PanelItem& item, std::size_t limit) {
  ItemBytes out;
  auto reader = item.GetReader();
  if (!reader) {
    out.step = ReadStep::Open;
    out.error = reader.error().message;
    return out;
  }
  ByteReader& r = **reader;
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    auto n = r.Read(buf);
    if (!n) {
      out.step = ReadStep::Read;
      out.error = n.error().message;
      out.data.clear();
      break;
    }
    if (*n == 0) break;
    out.data.insert(out.data.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    // Checked after appending: up to limit plus one chunk may be held briefly, and exactly `limit`
    // bytes still pass.
    if (out.data.size() > limit) {
      out.step = ReadStep::TooLarge;
      out.data.clear();
      break;
    }
    // A stop is reported as a failed read carrying kReadStoppedMessage.
    if (!KeepReading(*n)) {
      out.step = ReadStep::Read;
      out.error = kReadStoppedMessage;
      out.data.clear();
      break;
    }
  }
  r.Close();
  return out;
}

std::int64_t MetadataSize(const ItemMetadata& md) {
  if (md.FS) return md.FS->Size;
  if (md.ZX) return static_cast<std::int64_t>(md.ZX->Data.size());
  return 0;
}

void ReadItemForView(App& app, const ItemPtr& item, const std::string& tooLarge,
                     std::function<void(Bytes)> show) {
  App* a = &app;
  app.RunStoppable("Reading", item->String(),
                   [a, item, tooLarge, show = std::move(show)]() -> std::function<void()> {
                     // Runs off the UI thread; it only returns what the UI thread should do next.
                     ItemBytes read = ReadItemUpTo(*item, kMaxViewSize);
                     std::string failed;
                     switch (read.step) {
                       case ReadStep::Open:
                         failed = fmt::format("Failed to open item: {}", ui::EscapeTags(read.error));
                         break;
                       case ReadStep::Read:
                         failed = fmt::format("Failed to read data: {}", ui::EscapeTags(read.error));
                         break;
                       case ReadStep::TooLarge:
                         failed = tooLarge;
                         break;
                       case ReadStep::Done:
                         // Only Done hands over bytes, moved into the closure that calls `show` on
                         // the UI thread.
                         return [show, data = std::move(read.data)]() mutable { show(std::move(data)); };
                     }
                     return a->ErrorDialogLater(failed);
                   });
}

}  // namespace tolvane
