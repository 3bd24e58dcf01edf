// What a running copy tells the one who watches it, and how it is asked to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane {

/// What to do with a file whose name turned out to be taken when it was written.
enum class ClashAnswer {
  Overwrite,     ///< replace what is there
  Skip,          ///< leave this file out
  OverwriteAll,  ///< replace, here and at every later such clash of the batch
  SkipAll,       ///< leave out this file and every later one whose name is taken
  Cancel,        ///< stop the batch here
};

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
  /// The name `name` was free when the batch was planned and is taken now that the file
  /// is written: on a drive that ignores case by another file of the batch ("a.txt" after
  /// "A.txt"), or by a file made meanwhile. Asked on the batch thread; by default the
  /// file is skipped.
  virtual ClashAnswer clash(const std::string& name) {
    (void)name;
    return ClashAnswer::Skip;
  }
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
