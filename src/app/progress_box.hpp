// The progress box of a running batch, and the sink that feeds it from the batch thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ops/progress.hpp"
#include "ui/widget.hpp"

namespace tolvane {

/// The batch's counters at one moment, as the box shows them.
struct ProgressView {
  std::size_t totalItems = 0;
  std::size_t doneItems = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t doneBytes = 0;
  std::string name;  ///< the item being copied
  std::chrono::milliseconds elapsed{0};
  /// The estimate of the time left; empty until it means something.
  std::optional<std::chrono::milliseconds> left;
};

/// The share of the work done, 0..1: by bytes when the batch has any, else by items.
double DoneFraction(const ProgressView& v);

/// The time left, guessed from the pace so far. Nothing before a second has passed
/// or while less than 1% is done: an early guess jumps about and misleads.
std::optional<std::chrono::milliseconds> EstimateLeft(std::chrono::milliseconds elapsed, double fraction);

/// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatDuration(std::chrono::milliseconds d);

/// A box of fixed height: what runs, the current name, a bar with the percentage,
/// items and bytes done of their totals, the time since the box opened and the time
/// left, and an "Abort" button. Escape, Enter or a click on the button call
/// `onAbort` once; the button then reads "Stopping..." until the batch ends.
/// Each draw first takes the latest figures from the source, when one is set, and
/// then calls `tick`, which is to ask for the next draw a second later: the clock
/// and the figures go on even while one long item sends nothing.
class ProgressBox : public ui::Widget {
 public:
  static constexpr int kHeight = 9;
  static constexpr int kWidth = 64;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ProgressBox(std::string what, std::function<void()> onAbort, std::function<void()> tick = nullptr,
              Clock clock = std::chrono::steady_clock::now);

  void Show(const ProgressView& v) { view_ = v; }
  void SetSource(std::function<ProgressView()> source) { source_ = std::move(source); }
  [[nodiscard]] bool Aborted() const { return aborted_; }

  void Draw(ui::Canvas& canvas) override;
  bool OnKey(const ui::KeyEvent& ev, ui::EventContext& ctx) override;
  bool OnMouse(const ui::MouseEvent& ev, ui::EventContext& ctx) override;

 private:
  void abort();
  [[nodiscard]] ui::Rect buttonRect() const;

  std::string what_;
  std::function<void()> onAbort_;
  std::function<void()> tick_;
  Clock clock_;
  std::chrono::steady_clock::time_point opened_;
  std::function<ProgressView()> source_;
  ProgressView view_;
  bool aborted_ = false;
};

/// The batch thread's sink for a ProgressBox. It keeps the counters, readable from
/// any thread through Latest(), and hands a snapshot to `publish` when the batch
/// starts and then at most once per kInterval, so the screen is redrawn a few times
/// a second however fast items go by. `stop` is polled for cancelled().
class ThrottledProgress : public ProgressSink {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::milliseconds kInterval{50};

  ThrottledProgress(std::function<void(const ProgressView&)> publish, std::function<bool()> stop,
                    Clock clock = std::chrono::steady_clock::now);

  void started(std::size_t totalItems, std::uint64_t totalBytes) override;
  void item(const std::string& name, std::uint64_t bytes) override;
  void advanced(std::size_t doneItems, std::uint64_t doneBytes) override;
  bool cancelled() override { return stop_(); }
  /// The figures as of the last call; any thread.
  [[nodiscard]] ProgressView Latest() const;

 private:
  void publish(bool now);
  void keep();

  std::function<void(const ProgressView&)> publish_;
  std::function<bool()> stop_;
  Clock clock_;
  ProgressView view_;
  std::chrono::steady_clock::time_point start_{};
  std::optional<std::chrono::steady_clock::time_point> last_;
  mutable std::mutex mu_;
  ProgressView latest_;  // under mu_
};

}  // namespace tolvane
