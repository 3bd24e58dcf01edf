// RunStoppable: a long read or parse off the UI thread, with a box that shows late and Escape that abandons.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "app/app.hpp"
#include "app/dynamic_border_wrapper.hpp"
#include "app/mouse_blocker.hpp"
#include "core/read_watch.hpp"
#include "helpers/format.hpp"
#include "ui/flex.hpp"
#include "ui/tags.hpp"
#include "ui/text_view.hpp"

namespace tolvane {

namespace {

using Clock = std::chrono::steady_clock;

// How often the count of bytes read is redrawn while the box shows.
constexpr std::chrono::milliseconds kCountInterval{100};

// What the UI thread knows of one task. Touched on the UI thread only.
struct TaskState {
  bool ended = false;  // finished or abandoned: the page is gone
  std::vector<ui::KeyEvent> typedAhead;
  CloseFunc close;
};

std::string boxText(const std::string& name, std::uint64_t bytes, StopMode mode, bool stopping) {
  // A job whose box waits may write as well as read.
  const char* done = mode == StopMode::Abandon ? " read" : " processed";
  const std::string count = bytes > 0 ? FormatSize(static_cast<std::int64_t>(bytes)) + done : "";
  return fmt::format("\n{}\n\n[yellow]{}[white]\n\n{}", ui::EscapeTags(name), count,
                     stopping ? "Stopping..." : "Esc to stop");
}

// The page of a running task. It draws nothing until `showAt`, so work that ends
// sooner never flickers; keys typed before then wait for the work, later ones are
// dropped, and Escape abandons the work at any time, or for a save asks it to stop.
class stoppableBox : public ui::Wrapper {
 public:
  stoppableBox(std::shared_ptr<ui::Widget> inner, std::shared_ptr<ui::TextView> text, std::string name,
               std::shared_ptr<ReadWatch> watch, std::shared_ptr<TaskState> state, std::function<void()> abandon,
               ui::Application* loop, Clock::time_point showAt, StopMode mode)
      : ui::Wrapper(std::move(inner)),
        text_(std::move(text)),
        name_(std::move(name)),
        watch_(std::move(watch)),
        state_(std::move(state)),
        abandon_(std::move(abandon)),
        loop_(loop),
        showAt_(showAt),
        mode_(mode) {}

  void Draw(ui::Canvas& canvas) override {
    const auto now = Clock::now();
    if (now < showAt_) {
      // An earlier redraw may have taken the place of the one asked for at the start.
      loop_->RedrawAfter(std::chrono::ceil<std::chrono::milliseconds>(showAt_ - now));
      return;
    }
    text_->SetText(boxText(name_, watch_->bytes.load(std::memory_order_relaxed), mode_,
                           watch_->stop.load(std::memory_order_relaxed)));
    ui::Wrapper::Draw(canvas);
    loop_->RedrawAfter(kCountInterval);
  }

  bool OnKey(const ui::KeyEvent& ev, ui::EventContext&) override {
    if (ev.Is(ui::Key::Escape)) {
      if (mode_ == StopMode::FinishWrites) {
        watch_->stop.store(true);
        showAt_ = std::min(showAt_, Clock::now());  // "Stopping..." shows at once
        return true;
      }
      auto abandon = abandon_;  // abandoning removes this page
      abandon();
    } else if (Clock::now() < showAt_) {
      state_->typedAhead.push_back(ev);
    }
    return true;
  }

 private:
  std::shared_ptr<ui::TextView> text_;
  std::string name_;
  std::shared_ptr<ReadWatch> watch_;
  std::shared_ptr<TaskState> state_;
  std::function<void()> abandon_;
  ui::Application* loop_;
  Clock::time_point showAt_;
  StopMode mode_;
};

}  // namespace

void App::RunStoppable(const std::string& title, const std::string& name, StoppableWork work, StopMode mode) {
  auto text = std::make_shared<ui::TextView>();
  text->SetBorder(true);
  text->SetTitle(" " + title + " ");
  text->SetDynamicColors(true);
  text->SetTextAlign(ui::Align::Center);
  text->SetFocusable(false);

  auto bordered = std::make_shared<dynamicBorderWrapper>(text, text);
  // The centring layouts are transparent: the screen stays visible around the box.
  auto column = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  column->SetBackgroundColor(Color::Default());
  column->AddItem(nullptr, 0, 1, false);
  column->AddItem(bordered, 8, 0, false);
  column->AddItem(nullptr, 0, 1, false);
  auto centre = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  centre->SetBackgroundColor(Color::Default());
  centre->AddItem(nullptr, 0, 1, false);
  centre->AddItem(column, 40, 0, false);
  centre->AddItem(nullptr, 0, 1, false);

  auto watch = std::make_shared<ReadWatch>();
  auto state = std::make_shared<TaskState>();
  App* app = this;
  auto end = [app, state] {
    if (state->ended) return false;
    state->ended = true;
    --app->stoppablesShown_;
    callDetached(state->close);
    return true;
  };
  auto abandon = [end, watch] {
    watch->stop.store(true);
    end();
  };

  const Clock::time_point showAt = Clock::now() + kStoppableBoxDelay;
  auto page = std::make_shared<stoppableBox>(std::make_shared<mouseBlocker>(centre, [] {}), text, name, watch,
                                             state, abandon, Application.get(), showAt, mode);
  ++stoppablesShown_;
  state->close = ShowModal(page, centre);
  Application->RedrawAfter(kStoppableBoxDelay);

  ui::Application* loop = Application.get();
  startThread(
      [loop, watch, state, end, mode, work = std::move(work)]() mutable {
        std::function<void()> finish;
        {
          ScopedReadWatch scope(*watch);
          // The job goes before its result is handed over: what it held is let go
          // here, while the UI thread still holds the pages it may refer to.
          StoppableWork job = std::move(work);
          finish = job();
        }
        // An abandoned read's result is dropped; a save's is always told.
        if (mode == StopMode::Abandon && watch->stop.load()) return;
        loop->QueueUpdate([loop, state, end, finish = std::move(finish)] {
          if (!end()) return;  // Escape came first
          if (finish) finish();
          // Keys typed while the box was not yet shown act on what the work made, as
          // they would have had it finished at once.
          for (const auto& key : state->typedAhead) loop->HandleEvent(key);
        });
      },
      watch);
}

void App::RunQuietly(StoppableWork work) {
  auto watch = std::make_shared<ReadWatch>();
  ++quietRunning_;
  App* app = this;
  ui::Application* loop = Application.get();
  startThread(
      [app, loop, watch, work = std::move(work)]() mutable {
        std::function<void()> finish;
        {
          ScopedReadWatch scope(*watch);
          StoppableWork job = std::move(work);  // let go of here, as in RunStoppable
          finish = job();
        }
        loop->QueueUpdate([app, finish = std::move(finish)] {
          --app->quietRunning_;
          if (finish) finish();
        });
      },
      watch);
}

std::function<void()> App::ErrorDialogLater(std::string message) {
  App* app = this;
  return [app, message = std::move(message)] { app->ShowErrorModal(message); };
}

}  // namespace tolvane
