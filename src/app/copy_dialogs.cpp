// The copy and move dialogs over the copy engine.
#include "app/copy_dialogs.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "app/radio_group.hpp"
#include "ops/copy_plan.hpp"
#include "ops/image_to_host.hpp"
#include "ui/form.hpp"
#include "ui/tags.hpp"

namespace tolvane {

std::string TransferVerb(bool move) { return move ? "Move" : "Copy"; }

std::string CopyQuestion(const std::vector<ItemPtr>& items, const Panel& dst, bool move) {
  const std::string where = ui::EscapeTags(dst.LocationText());
  if (items.size() == 1) {
    return fmt::format("{} {} to {}?", TransferVerb(move), ui::EscapeTags(items.front()->String()), where);
  }
  return fmt::format("{} {} items to {}?", TransferVerb(move), items.size(), where);
}

std::string OverwriteQuestion(const std::vector<std::string>& names) {
  if (names.size() == 1) {
    return fmt::format("File {} already exists in destination. Overwrite?", ui::EscapeTags(names.front()));
  }
  std::string text = fmt::format("The following {} files already exist in destination:\n", names.size());
  for (const auto& n : names) text += fmt::format("- {}\n", ui::EscapeTags(n));
  text += "Overwrite them?";
  return text;
}

Result<std::vector<std::string>> CheckExistingFiles(const Panel& dst, const std::vector<ItemPtr>& items) {
  auto plan = PlanTargets(*dst.GetSource(), items, OwnNames(items));
  if (!plan) return std::unexpected(plan.error());
  return std::move(plan->existing);
}

namespace {

std::shared_ptr<Panel> selfOf(Panel& p) { return std::static_pointer_cast<Panel>(p.Self()); }

// Reports the batch's progress to the runner's box.
class BatchSink : public ProgressSink {
 public:
  explicit BatchSink(const std::function<void(int)>& progress) : progress_(progress) {}
  void started(std::size_t, std::uint64_t) override {}
  void item(const std::string&, std::uint64_t) override {}
  void advanced(std::size_t doneItems, std::uint64_t) override { progress_(static_cast<int>(doneItems)); }
  bool cancelled() override { return false; }

 private:
  const std::function<void(int)>& progress_;
};

// Plans the copy and asks about the files it would replace.
void planAndRun(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                const std::vector<ItemPtr>& items, bool move, bool hobeta) {
  auto plan = PlanCopy(src->GetSource(), dst->GetSource(), items, move, hobeta);
  if (!plan) {
    app.ShowErrorModal(ui::EscapeTags(plan.error().message));
    return;
  }
  if (plan->existing.empty()) {
    RunPlannedCopy(app, *src, *dst, std::move(*plan));
    return;
  }
  App* ap = &app;
  const std::string question = OverwriteQuestion(plan->existing);
  app.ShowConfirmModal(question,
                       [ap, src, dst, p = std::move(*plan)] { RunPlannedCopy(*ap, *src, *dst, p); });
}

}  // namespace

void RunPlannedCopy(App& app, Panel& srcPanel, Panel& dstPanel, CopyPlan plan) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  const int total = static_cast<int>(plan.steps.size());
  const bool move = plan.move;
  App* ap = &app;
  ui::Application* loop = app.Application.get();
  // The batch thread holds the plan (sources and items) only; panels stay on the UI thread.
  app.RunBatchTask(
      move ? "Moving files" : "Copying files", total,
      [ap, loop, src, dst, move, plan = std::move(plan)](const std::function<void(int)>& progress) {
        BatchSink sink(progress);
        CopyOutcome outcome = RunCopy(plan, sink);
        // The runner closes the progress box only after this has run.
        loop->QueueUpdateDraw([ap, src, dst, move, outcome = std::move(outcome)] {
          CompleteCopy(*ap, *src, *dst, move, outcome);
        });
      });
}

void CompleteCopy(App& app, Panel& src, Panel& dst, bool move, const CopyOutcome& outcome) {
  // The source keeps its cursor row and scrolling, so a long list does not jump to the top.
  // The column scroll survives a refresh by itself.
  ui::Table& table = *src.GetTable();
  const int row = table.GetSelectedRow();
  const int offset = table.GetOffset();
  src.ClearSelection();
  (void)src.Refresh();
  table.Select(row);
  table.SetOffset(offset);

  (void)dst.Refresh();
  src.syncOtherPanels();
  dst.syncOtherPanels();

  if (!outcome.notes.empty()) {
    app.ShowErrorModal(
        ui::EscapeTags("Saved under other names:\n" + CappedLines(outcome.notes, "renamed items")));
  }
  if (!outcome.errors.empty()) app.ShowErrorModal(ui::EscapeTags(ErrorSummary(outcome.errors, move)));
}

void StartCopy(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items, bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  App* ap = &app;
  const bool choice = RouteFor(srcPanel.GetType(), dstPanel.GetType()) == RouteKind::ImageToHost &&
                      OffersExportChoice(srcPanel.GetType(), items);
  if (!choice) {
    app.ShowConfirmModal(CopyQuestion(items, dstPanel, move),
                         [ap, src, dst, items, move] { planAndRun(*ap, src, dst, items, move, false); });
    return;
  }
  auto form = std::make_shared<ui::Form>();
  std::shared_ptr<RadioGroup> form_choice = NewRadioGroup({"Hobeta       ", "Binary (Raw) "});
  form_choice->AddToForm(*form);
  auto close = std::make_shared<CloseFunc>();
  form->AddButton("Yes", [ap, src, dst, items, move, form_choice, close] {
    const bool hobeta = form_choice->GetSelectedIndex() == 0;
    // Closing the dialog destroys this button and its closure: work from copies.
    auto s = src;
    auto d = dst;
    auto list = items;
    const bool mv = move;
    App* a = ap;
    callDetached(*close);
    planAndRun(*a, s, d, list, mv, hobeta);
  });
  form->AddButton("No", [close] { callDetached(*close); });
  // "Yes" takes the focus, so Enter confirms with Hobeta as in any other question;
  // Up or Shift+Tab reach the choice.
  form->SetFocusIndex(form->GetFormItemCount());
  *close = app.ShowFormModal(FormModalConfig{"", CopyQuestion(items, dstPanel, move), form, 0, 0, nullptr});
}

}  // namespace tolvane
