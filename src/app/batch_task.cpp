// RunBatchTask: a background job under a progress box that swallows input until it ends.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/mouse_blocker.hpp"
#include "app/progress_box.hpp"
#include "ui/flex.hpp"

namespace tolvane {

void App::RunBatchTask(const std::string& name, BatchTask task) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  ui::Application* loop = Application.get();
  auto box = std::make_shared<ProgressBox>(
      name, [stop] { *stop = true; }, [loop] { loop->RedrawAfter(std::chrono::seconds(1)); });

  // The centring layouts are transparent: the screen stays visible around the box.
  auto column = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  column->SetBackgroundColor(Color::Default());
  column->AddItem(nullptr, 0, 1, false);
  column->AddItem(box, ProgressBox::kHeight, 0, false);
  column->AddItem(nullptr, 0, 1, false);
  auto centre = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  centre->SetBackgroundColor(Color::Default());
  centre->AddItem(nullptr, 0, 1, false);
  centre->AddItem(column, ProgressBox::kWidth, 0, false);
  centre->AddItem(nullptr, 0, 1, false);

  // The box takes every key: Escape and Enter abort, the rest reach nothing.
  CloseFunc close = ShowModal(std::make_shared<mouseBlocker>(centre, [] {}), box);

  ++batchesRunning_;
  std::atomic<int>* running = &batchesRunning_;
  const std::atomic<bool>* ending = &ending_;
  // The box reads the sink's figures whenever it is drawn; the sink asks for a draw
  // at most every 50 ms, without waiting for it.
  auto sink = std::make_shared<ThrottledProgress>([loop](const ProgressView&) { loop->QueueUpdate([] {}); },
                                                  [stop, ending] { return stop->load() || ending->load(); });
  box->SetSource([sink] { return sink->Latest(); });
  startThread([loop, sink, task = std::move(task), close, running] {
    task(*sink);
    // Closures the task queued run first, so a dialog they open lies above the box.
    loop->QueueUpdateDraw([close, running] {
      close();
      --*running;
    });
  });
}

}  // namespace tolvane
