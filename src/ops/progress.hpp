// What a running copy tells the one who watches it, and how it is asked to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane {

/// Receives the progress of a copy or move. Called on the thread that runs it.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  /// Once, before the first item: how many items and bytes the batch holds.
  virtual void started(std::size_t totalItems, std::uint64_t totalBytes) = 0;
  /// An item begins: its name and size.
  virtual void item(const std::string& name, std::uint64_t bytes) = 0;
  /// Items finished and bytes moved so far, after each item and between chunks of a large file.
  virtual void advanced(std::size_t doneItems, std::uint64_t doneBytes) = 0;
  /// Polled between items and between chunks; true stops the batch there.
  virtual bool cancelled() = 0;
};

/// A sink that shows nothing and never stops the run: for callers with no one to tell.
class QuietProgress : public ProgressSink {
 public:
  void started(std::size_t, std::uint64_t) override {}
  void item(const std::string&, std::uint64_t) override {}
  void advanced(std::size_t, std::uint64_t) override {}
  bool cancelled() override { return false; }
};

}  // namespace tolvane
