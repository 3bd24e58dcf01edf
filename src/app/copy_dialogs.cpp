// The copy and move dialogs over the copy engine.
#include "app/copy_dialogs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "app/radio_group.hpp"
#include "core/read_watch.hpp"
#include "ops/copy_plan.hpp"
#include "ops/image_to_host.hpp"
#include "ops/plan_checks.hpp"
#include "ui/form.hpp"
#include "ui/tags.hpp"
#include "ui/utf8.hpp"

namespace tolvane {

std::string TransferVerb(bool move) { return move ? "Move" : "Copy"; }

std::string CopyQuestion(const std::vector<ItemPtr>& items, const Panel& dst, bool move) {
  const std::string where = ui::EscapeTags(dst.LocationText());
  if (items.size() == 1) {
    return fmt::format("{} {} to {}?", TransferVerb(move), ui::EscapeTags(items.front()->String()), where);
  }
  return fmt::format("{} {} items to {}?", TransferVerb(move), items.size(), where);
}

std::string FitForDialog(const std::string& line) { return ui::FitText(line, kDialogLineCells); }

std::string OverwriteQuestion(const std::vector<std::string>& names) {
  if (names.size() == 1) {
    return fmt::format("File {} already exists in destination. Overwrite?",
                       ui::EscapeTags(FitForDialog(names.front())));
  }
  std::string text = fmt::format("The following {} files already exist in destination:\n", names.size());
  const std::size_t shown = std::min(names.size(), kMaxListedErrors);
  for (std::size_t i = 0; i < shown; ++i)
    text += fmt::format("- {}\n", ui::EscapeTags(FitForDialog(names[i])));
  if (names.size() > shown) text += fmt::format("... and {} more\n", names.size() - shown);
  text += fmt::format("Overwrite {}?", ui::EscapeTags(FitForDialog(names.front())));
  return text;
}

std::string ShortenedSummary(const std::vector<std::string>& lines) {
  std::vector<std::string> fitted;
  fitted.reserve(std::min(lines.size(), kMaxListedErrors));
  for (std::size_t i = 0; i < lines.size() && i < kMaxListedErrors; ++i)
    fitted.push_back(FitForDialog(lines[i]));
  fitted.resize(lines.size());  // the rest are only counted
  const std::string head =
      lines.size() == 1 ? "1 name was shortened:" : fmt::format("{} names were shortened:", lines.size());
  return ui::EscapeTags(head + "\n" + CappedLines(fitted, "names"));
}

Result<std::vector<std::string>> CheckExistingFiles(const Panel& dst, const std::vector<ItemPtr>& items) {
  auto plan = PlanTargets(*dst.GetSource(), items, OwnNames(items));
  if (!plan) return std::unexpected(plan.error());
  return std::move(plan->existing);
}

namespace {

std::shared_ptr<Panel> selfOf(Panel& p) { return std::static_pointer_cast<Panel>(p.Self()); }

// The overwrite question's buttons fit side by side only in a wider box than a message
// alone would get; 72 columns still leave the panels' edges visible at 80.
constexpr int kOverwriteWidth = 72;

// A planned copy waiting for its questions, and the answers given so far.
struct PendingCopy {
  App* app = nullptr;
  std::shared_ptr<Panel> src;
  std::shared_ptr<Panel> dst;
  CopyPlan plan;
  std::vector<bool> answers;  // one per clash, in order
};
using PendingPtr = std::shared_ptr<PendingCopy>;

// The name the image file has in its own parent ("disk.trd").
std::string imageName(const CopyPlan& plan) {
  const std::string where = plan.dst->GetVirtualDir();
  const auto slash = where.find_last_of('/');
  return slash == std::string::npos ? where : where.substr(slash + 1);
}

// Runs the batch, after saying which files an image cannot take and asking whether the
// others should go.
void checkRoomAndRun(const PendingPtr& p) {
  App& app = *p->app;
  const FitCheck fit = CheckFit(p->plan);
  if (fit.all()) {
    RunPlannedCopy(app, *p->src, *p->dst, std::move(p->plan));
    return;
  }
  const std::string text = ui::EscapeTags(
      fmt::format("only {} of {} files fit on {}", fit.fit, fit.total, FitForDialog(imageName(p->plan))));
  if (fit.fit == 0) {
    app.ShowErrorModal(text);
    return;
  }
  auto form = std::make_shared<ui::Form>();
  auto close = std::make_shared<CloseFunc>();
  form->AddButton(fmt::format("{} {}", TransferVerb(p->plan.move), fit.fit), [p, close, fit] {
    PendingPtr keep = p;  // the button and this closure go away with the dialog
    const std::size_t n = fit.fit;
    callDetached(*close);
    KeepFitting(keep->plan, n);
    RunPlannedCopy(*keep->app, *keep->src, *keep->dst, std::move(keep->plan));
  });
  form->AddButton("Cancel", [close] { callDetached(*close); });
  *close = app.ShowFormModal(FormModalConfig{"", text, form, 0, 0, nullptr});
}

// Asks about the first clash not yet answered; every answer given, checks the room and runs.
void askOverwrite(const PendingPtr& p) {
  const std::size_t next = p->answers.size();
  if (next == p->plan.clashes.size()) {
    ResolveClashes(p->plan, p->answers);
    checkRoomAndRun(p);
    return;
  }
  const std::vector<std::string> rest(p->plan.existing.begin() + static_cast<std::ptrdiff_t>(next),
                                      p->plan.existing.end());
  auto form = std::make_shared<ui::Form>();
  auto close = std::make_shared<CloseFunc>();
  // Each answer decides this file, or this one and every one after it, then goes on.
  auto answer = [p, close](bool overwrite, bool all) {
    return [p, close, overwrite, all] {
      PendingPtr keep = p;
      callDetached(*close);
      const std::size_t count = all ? keep->plan.clashes.size() - keep->answers.size() : 1;
      keep->answers.insert(keep->answers.end(), count, overwrite);
      askOverwrite(keep);
    };
  };
  form->AddButton("Overwrite", answer(true, false));
  form->AddButton("Skip", answer(false, false));
  form->AddButton("Overwrite all", answer(true, true));
  form->AddButton("Skip all", answer(false, true));
  form->AddButton("Cancel", [close] { callDetached(*close); });
  *close =
      p->app->ShowFormModal(FormModalConfig{"", OverwriteQuestion(rest), form, kOverwriteWidth, 0, nullptr});
}

// Plans the copy, asks about the files it would replace and the room it needs, and runs it.
// Planning reads the destination and converts every item to learn its name and size
// there (a few thousand files into a tape): it runs off the UI thread, and Escape
// stops it at the next read, with nothing written.
void planAndRun(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                const std::vector<ItemPtr>& items, bool move, bool hobeta) {
  SourcePtr from = src->GetSource();
  SourcePtr to = dst->GetSource();
  std::weak_ptr<Panel> weakSrc = src;  // the work's thread holds no widget
  std::weak_ptr<Panel> weakDst = dst;
  App* a = &app;
  const std::string shown = items.size() == 1 ? items.front()->String() : fmt::format("{} items", items.size());
  // The box waits for the planning to end, so the sources are never used by two threads.
  app.RunStoppable(
      "Preparing", shown,
      [a, from, to, weakSrc, weakDst, items, move, hobeta]() -> std::function<void()> {
        auto plan = PlanCopy(from, to, items, move, hobeta);
        if (!KeepReading(0)) return {};  // stopped: the user asked for nothing more
        if (!plan) return a->ErrorDialogLater(ui::EscapeTags(plan.error().message));
        return [a, weakSrc, weakDst, from, to, plan = std::move(*plan)]() mutable {
          auto srcPanel = weakSrc.lock();
          auto dstPanel = weakDst.lock();
          if (!srcPanel || !dstPanel || srcPanel->GetSource() != from || dstPanel->GetSource() != to) return;
          auto pending = std::make_shared<PendingCopy>();
          pending->app = a;
          pending->src = srcPanel;
          pending->dst = dstPanel;
          pending->plan = std::move(plan);
          // Writes into an image cut short are asked about first: the destination, and a move's source.
          a->ConfirmWriteInto(to, [a, from, pending] {
            a->ConfirmWriteInto(pending->plan.move ? from : nullptr, [pending] { askOverwrite(pending); });
          });
        };
      },
      StopMode::FinishWrites);
}

// The batch thread's sink with the overwrite question: a file whose name turns out to be
// taken only as it is written (a drive that ignores case, where "a.txt" of the batch
// meets its "A.txt") gets the same question as the clashes found when planning, while
// the batch waits. Everything else goes to the progress box's sink.
class AskingSink : public ProgressSink {
 public:
  AskingSink(ProgressSink& inner, App& app) : inner_(inner), app_(app) {}
  void started(std::size_t items, std::uint64_t bytes) override { inner_.started(items, bytes); }
  void item(const std::string& name, std::uint64_t bytes) override { inner_.item(name, bytes); }
  void advanced(std::size_t items, std::uint64_t bytes) override { inner_.advanced(items, bytes); }
  bool cancelled() override { return inner_.cancelled(); }

  ClashAnswer clash(const std::string& name) override {
    // Set on the UI thread only: whether the question was answered or withdrawn.
    struct Pending {
      std::promise<ClashAnswer> answer;
      CloseFunc close;
      bool settled = false;
    };
    auto pending = std::make_shared<Pending>();
    std::future<ClashAnswer> answer = pending->answer.get_future();
    App* app = &app_;
    app->Application->QueueUpdate([app, pending, name] {
      auto give = [pending](ClashAnswer a) {
        return [pending, a] {
          if (pending->settled) return;
          pending->settled = true;
          pending->answer.set_value(a);
          callDetached(pending->close);
        };
      };
      auto form = std::make_shared<ui::Form>();
      form->AddButton("Overwrite", give(ClashAnswer::Overwrite));
      form->AddButton("Skip", give(ClashAnswer::Skip));
      form->AddButton("Overwrite all", give(ClashAnswer::OverwriteAll));
      form->AddButton("Skip all", give(ClashAnswer::SkipAll));
      form->AddButton("Cancel", give(ClashAnswer::Cancel));
      pending->close = app->ShowFormModal(
          FormModalConfig{"", OverwriteQuestion({name}), form, kOverwriteWidth, 0, give(ClashAnswer::Cancel)});
    });
    // The program may be told to end while the question waits: the batch stops then.
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (!inner_.cancelled()) continue;
      app->Application->QueueUpdate([pending] {
        if (pending->settled) return;
        pending->settled = true;
        if (pending->close) callDetached(pending->close);
      });
      return ClashAnswer::Cancel;
    }
    return answer.get();
  }

 private:
  ProgressSink& inner_;
  App& app_;
};

}  // namespace

void RunPlannedCopy(App& app, Panel& srcPanel, Panel& dstPanel, CopyPlan plan) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  const bool move = plan.move;
  App* ap = &app;
  ui::Application* loop = app.Application.get();
  // The batch thread holds the plan (sources and items) only; panels stay on the UI thread.
  app.RunBatchTask(
      move ? "Moving files" : "Copying files",
      [ap, loop, src, dst, move, plan = std::move(plan)](ProgressSink& sink) {
        AskingSink asking(sink, *ap);
        CopyOutcome outcome = RunCopy(plan, asking);
        // Both sides are listed again here, so a large container or folder is not
        // read on the UI thread.
        CopyListings listings{plan.src, plan.dst, ReadListing(*plan.src), std::nullopt};
        if (plan.dst != plan.src) listings.dstListing = ReadListing(*plan.dst);
        // The runner closes the progress box only after this has run.
        loop->QueueUpdateDraw([ap, src, dst, move, outcome = std::move(outcome),
                               listings = std::move(listings)]() mutable {
          CompleteCopy(*ap, *src, *dst, move, outcome, std::move(listings));
        });
      });
}

void CompleteCopy(App& app, Panel& src, Panel& dst, bool move, const CopyOutcome& outcome,
                  CopyListings listings) {
  // Both keep their cursor row and scrolling, so a long list does not jump to the top.
  // The column scroll survives a reload by itself.
  src.ClearSelection();
  (void)src.ReloadAfterChange(listings.src, std::move(listings.srcListing));
  if (&dst != &src) (void)dst.ReloadAfterChange(listings.dst, std::move(listings.dstListing));
  src.syncOtherPanels();
  dst.syncOtherPanels();

  if (!outcome.losses.empty()) app.ShowErrorModal(ui::EscapeTags(CappedLines(outcome.losses, "lines")));
  if (!outcome.shortened.empty()) app.ShowErrorModal(ShortenedSummary(outcome.shortened));
  if (!outcome.cut.empty()) app.ShowErrorModal(ui::EscapeTags(CappedLines(outcome.cut, "items cut short")));
  if (!outcome.notes.empty()) {
    app.ShowErrorModal(
        ui::EscapeTags("Saved under other names:\n" + CappedLines(outcome.notes, "renamed items")));
  }
  if (!outcome.errors.empty()) app.ShowErrorModal(ui::EscapeTags(ErrorSummary(outcome.errors, move)));
  // Shown last, so that it is the first box the user sees.
  if (outcome.stopped) app.ShowErrorModal(fmt::format("Stopped after {} of {}", outcome.done, outcome.total));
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
