// RunBatchTask: a background job with a progress box that swallows input until it ends.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/dynamic_border_wrapper.hpp"
#include "app/mouse_blocker.hpp"
#include "ui/flex.hpp"
#include "ui/tags.hpp"
#include "ui/text_view.hpp"

namespace tolvane {

namespace {

std::string progressText(const std::string& name, int done, int total) {
  return fmt::format("\n{}\n\n[yellow]{} of {}[white]", ui::EscapeTags(name), done, total);
}

}  // namespace

void App::RunBatchTask(const std::string& name, int total, BatchTask task) {
  auto box = std::make_shared<ui::TextView>();
  box->SetBorder(true);
  box->SetTitle(" Progress ");
  box->SetDynamicColors(true);
  box->SetTextAlign(ui::Align::Center);
  box->SetFocusable(false);
  box->SetText(progressText(name, 0, total));

  auto bordered = std::make_shared<dynamicBorderWrapper>(box, box);
  // The centring layouts are transparent: the screen stays visible around the box.
  auto column = std::make_shared<ui::Flex>(ui::Direction::Vertical);
  column->SetBackgroundColor(Color::Default());
  column->AddItem(nullptr, 0, 1, false);
  column->AddItem(bordered, 7, 0, false);
  column->AddItem(nullptr, 0, 1, false);
  auto centre = std::make_shared<ui::Flex>(ui::Direction::Horizontal);
  centre->SetBackgroundColor(Color::Default());
  centre->AddItem(nullptr, 0, 1, false);
  centre->AddItem(column, 40, 0, false);
  centre->AddItem(nullptr, 0, 1, false);

  // The centring layout itself takes the focus, so keys reach nothing that reacts.
  CloseFunc close = ShowModal(std::make_shared<mouseBlocker>(centre, [] {}), centre);

  ui::Application* loop = Application.get();
  ++batchesRunning_;
  std::atomic<int>* running = &batchesRunning_;
  startThread([loop, box, name, total, task = std::move(task), close, running] {
    auto progress = [loop, box, name, total](int done) {
      loop->QueueUpdateDraw([box, name, done, total] { box->SetText(progressText(name, done, total)); });
    };
    task(progress);
    // Closures the task queued run first, so a dialog they open lies above the box.
    loop->QueueUpdateDraw([close, running] {
      close();
      --*running;
    });
  });
}

}  // namespace tolvane
