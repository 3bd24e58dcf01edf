// The thread's current read watch.
#include "core/read_watch.hpp"

namespace tolvane {

namespace {

// One pointer per thread, so a watch set on a worker never reaches reads on other threads.
thread_local ReadWatch* current = nullptr;

}  // namespace

ScopedReadWatch::ScopedReadWatch(ReadWatch& watch) : previous_(current) { current = &watch; }

ScopedReadWatch::~ScopedReadWatch() { current = previous_; }

// The chunk is counted even when a stop is pending, so the total includes the last chunk read.
bool KeepReading(std::size_t bytes) {
  if (current == nullptr) return true;
  current->bytes.fetch_add(bytes, std::memory_order_relaxed);
  return !current->stop.load(std::memory_order_relaxed);
}

}  // namespace tolvane
