// Watching and stopping long reads on a worker thread without a token in every call between.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolvane {

/// What the thread that reads shares with the one that waits for it: a stop
/// request, and the bytes read so far.
struct ReadWatch {
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> bytes{0};
};

/// Makes `watch` the current thread's watch for as long as the scope lives; the
/// previous one (usually none) comes back after it. Reads on other threads never
/// see it.
class ScopedReadWatch {
 public:
  explicit ScopedReadWatch(ReadWatch& watch);
  ~ScopedReadWatch();
  ScopedReadWatch(const ScopedReadWatch&) = delete;
  ScopedReadWatch& operator=(const ScopedReadWatch&) = delete;

 private:
  ReadWatch* previous_;
};

/// Called by every chunked read loop after a chunk of `bytes`: counts them on the
/// thread's watch and says whether to go on. Always true on a thread without a watch.
bool KeepReading(std::size_t bytes);

/// How a read stopped by its watch fails.
inline constexpr std::string_view kReadStoppedMessage = "read stopped";
/// How a file replacement stopped by its watch fails; the file is as it was.
inline constexpr std::string_view kWriteStoppedMessage = "stopped before the file was replaced; nothing was written";

}  // namespace tolvane
