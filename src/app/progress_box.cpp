// The progress box of a running batch, and the sink that feeds it from the batch thread.
#include "app/progress_box.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/colors.hpp"
#include "helpers/format.hpp"
#include "ui/canvas.hpp"
#include "ui/utf8.hpp"

namespace tolvane {

namespace {

constexpr std::string_view kAbort = "[ Abort ]";
constexpr std::string_view kStopping = "Stopping...";

std::string sizeText(std::uint64_t n) { return FormatSize(static_cast<std::int64_t>(n)); }

// Prints `text` so that it ends at the right edge x + width.
void printRight(ui::Canvas& canvas, int x, int y, int width, const std::string& text, ui::Style style) {
  // The width is clipped to the space, so an over-long text starts at x. For example, "42%" in a
  // width of 60 is printed from x + 57.
  const int w = std::min(width, ui::DisplayWidth(text));
  canvas.Print(x + width - w, y, text, style, w);
}

}  // namespace

double DoneFraction(const ProgressView& v) {
  double f = 0;
  // Bytes are preferred. If neither total is known the fraction is 0, and the clamp keeps a count
  // that has passed its total at 1.
  if (v.totalBytes > 0) {
    f = static_cast<double>(v.doneBytes) / static_cast<double>(v.totalBytes);
  } else if (v.totalItems > 0) {
    f = static_cast<double>(v.doneItems) / static_cast<double>(v.totalItems);
  }
  return std::clamp(f, 0.0, 1.0);
}

std::optional<std::chrono::milliseconds> EstimateLeft(std::chrono::milliseconds elapsed, double fraction) {
  if (elapsed < std::chrono::seconds(1) || fraction < 0.01 || fraction >= 1.0) return std::nullopt;
  // The pace so far is extended to the rest of the work. For example, 10 s elapsed at 25% done
  // gives 10000 × 0.75 / 0.25 = 30000 ms left.
  const double left = static_cast<double>(elapsed.count()) * (1.0 - fraction) / fraction;
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(left)));
}

std::string FormatDuration(std::chrono::milliseconds d) {
  // Durations are cut down to whole seconds. For example, 125 s prints "2:05" and 3725 s prints
  // "1:02:05".
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (s >= 3600) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

ProgressBox::ProgressBox(std::string what, std::function<void()> onAbort, std::function<void()> tick,
                         Clock clock)
    : what_(std::move(what)), onAbort_(std::move(onAbort)), tick_(std::move(tick)), clock_(std::move(clock)) {
  // The elapsed time shown counts from this moment, not from the batch's own start.
  opened_ = clock_();
  SetBorder(true);
  SetTitle(" Progress ");
  SetBorderColor(palette::Accent);
  SetTitleColor(palette::Accent);
  SetBackgroundColor(palette::Bar);
}

ui::Rect ProgressBox::buttonRect() const {
  const ui::Rect r = GetRect();
  const int w = static_cast<int>(kAbort.size());
  // The button is centred on the last row inside the border. For example, a width of 64 and a
  // label of 9 cells put it at r.x + 27.
  return {r.x + (r.width - w) / 2, r.y + r.height - 2, w, 1};
}

void ProgressBox::Draw(ui::Canvas& canvas) {
  // A source, when one is set, replaces whatever Show last stored.
  if (source_) view_ = source_();
  DrawFrame(canvas);
  const ui::Rect r = GetRect();
  const int x = r.x + 2;
  const int width = r.width - 4;
  // A box too small for its content draws only its frame.
  if (width < 10 || r.height < kHeight) return;
  const ui::Style text(palette::Text, palette::Bar);
  const ui::Style label(palette::Accent, palette::Bar);
  int y = r.y + 1;

  canvas.Print(x, y++, what_, label, width);
  canvas.Print(x, y++, view_.name, text, width);

  // The bar, then the percentage in the last five cells.
  const double f = DoneFraction(view_);
  // Five cells are kept free, enough for "100%" after the bar.
  const int barWidth = width - 5;
  // Both the filled length and the percentage truncate, so 99.9% done reads "99%" with the bar not
  // yet full.
  const int filled = static_cast<int>(f * barWidth);
  for (int i = 0; i < barWidth; ++i) {
    canvas.Set(x + i, y, i < filled ? U'█' : U'░',
               i < filled ? label : ui::Style(palette::Muted, palette::Bar));
  }
  printRight(canvas, x, y++, width, fmt::format("{}%", static_cast<int>(f * 100)), text);

  canvas.Print(x, y, fmt::format("{} of {} files", view_.doneItems, view_.totalItems), text, width);
  printRight(canvas, x, y++, width,
             fmt::format("{} of {}", sizeText(view_.doneBytes), sizeText(view_.totalBytes)), text);

  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - opened_);
  canvas.Print(x, y, "Elapsed " + FormatDuration(elapsed), text, width);
  // The time left appears only once EstimateLeft produced a value.
  if (view_.left) printRight(canvas, x, y, width, "Left " + FormatDuration(*view_.left), text);

  const ui::Rect b = buttonRect();
  if (aborted_) {
    const int w = static_cast<int>(kStopping.size());
    canvas.Print(r.x + (r.width - w) / 2, b.y, kStopping, label, w);
  } else {
    canvas.Print(b.x, b.y, kAbort, ui::Style(palette::Background, palette::Text), b.width);
  }
  // The tick comes after drawing, so the next redraw is asked for only while the box is still
  // being drawn.
  if (tick_) tick_();
}

void ProgressBox::abort() {
  // Repeated presses or clicks call onAbort only once.
  if (aborted_) return;
  aborted_ = true;
  if (onAbort_) onAbort_();
}

bool ProgressBox::OnKey(const ui::KeyEvent& ev, ui::EventContext&) {
  if (ev.Is(ui::Key::Escape) || ev.Is(ui::Key::Enter) || ev.IsChar(U' ')) abort();
  return true;  // nothing else reacts while the batch runs
}

bool ProgressBox::OnMouse(const ui::MouseEvent& ev, ui::EventContext&) {
  if (ev.action == ui::MouseAction::LeftClick && buttonRect().Contains(ev.x, ev.y)) abort();
  // A click inside the box is consumed even off the button; clicks outside pass on.
  return InRect(ev.x, ev.y);
}

ThrottledProgress::ThrottledProgress(std::function<void(const ProgressView&)> publish,
                                     std::function<bool()> stop, Clock clock)
    : publish_(std::move(publish)), stop_(std::move(stop)), clock_(std::move(clock)) {}

void ThrottledProgress::started(std::size_t totalItems, std::uint64_t totalBytes) {
  start_ = clock_();
  // The counters reset, so a sink can be reused for a new batch.
  view_ = ProgressView{};
  view_.totalItems = totalItems;
  view_.totalBytes = totalBytes;
  // The start is always published, whatever the interval.
  publish(true);
}

// The item's size is not used; only its name is shown.
void ThrottledProgress::item(const std::string& name, std::uint64_t) {
  view_.name = name;
  publish(false);
}

void ThrottledProgress::advanced(std::size_t doneItems, std::uint64_t doneBytes) {
  view_.doneItems = doneItems;
  view_.doneBytes = doneBytes;
  publish(false);
}

ProgressView ThrottledProgress::Latest() const {
  std::lock_guard lock(mu_);
  return latest_;
}

void ThrottledProgress::publish(bool now) {
  const auto t = clock_();
  view_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(t - start_);
  view_.left = EstimateLeft(view_.elapsed, DoneFraction(view_));
  {
    std::lock_guard lock(mu_);
    // latest_ is updated on every call, even when publishing is skipped below, so Latest() always
    // sees the newest figures.
    latest_ = view_;
  }
  // With the last publish at 100 ms, a call at 130 ms is skipped and one at 150 ms is published,
  // because 50 is not below kInterval.
  if (!now && last_ && t - *last_ < kInterval) return;
  last_ = t;
  // publish_ runs outside the lock, so it may itself call Latest().
  publish_(view_);
}

}  // namespace tolvane
