// The copy registry, its handlers and questions, and the batch run with its completion step.
#include "app/copy_registry.hpp"

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "app/radio_group.hpp"
#include "ops/host_to_image.hpp"
#include "ops/image_to_host.hpp"
#include "ui/form.hpp"
#include "ui/tags.hpp"

namespace tolvane {

// Only the first registration of a route adds it to order_, so registering the same route again
// swaps the handler but keeps the route's original place in Routes(); for example, registering
// ("dsk", "trd") twice leaves one entry.
void CopyRegistry::Register(const PanelType& src, const PanelType& dst, CopyHandler handler) {
  CopyRoute route{src, dst};
  if (!handlers.contains(route)) order_.push_back(route);
  handlers[route] = std::move(handler);
}

// Both a missing route and a route registered with an empty function fall back to
// defaultCopyHandler, so the caller always gets something it can call.
CopyHandler CopyRegistry::Get(const PanelType& src, const PanelType& dst) const {
  auto it = handlers.find(CopyRoute{src, dst});
  if (it == handlers.end() || !it->second) return defaultCopyHandler;
  return it->second;
}

std::shared_ptr<CopyRegistry> NewCopyRegistry() { return std::make_shared<CopyRegistry>(); }

// Routes given defaultCopyHandler explicitly behave the same as unregistered ones through Get, but
// unlike those they are listed by Routes().
void RegisterDefaultCopyHandlers(CopyRegistry& r) {
  r.Register("filesystem", "scl", fsToZxCopyHandler);
  r.Register("filesystem", "trd", fsToZxCopyHandler);
  r.Register("filesystem", "tap", fsToZxCopyHandler);
  r.Register("filesystem", "tzx", fsToZxCopyHandler);
  r.Register("scl", "filesystem", zxToFsCopyHandler);
  r.Register("trd", "filesystem", zxToFsCopyHandler);
  r.Register("tap", "filesystem", zxToFsCopyHandler);
  r.Register("tzx", "filesystem", zxToFsCopyHandler);
  r.Register("sna", "filesystem", defaultCopyHandler);
  r.Register("z80", "filesystem", defaultCopyHandler);
  r.Register("dsk", "filesystem", zxToFsCopyHandler);
  r.Register("dsk", "trd", defaultCopyHandler);
  r.Register("dsk", "scl", defaultCopyHandler);
}

std::string TransferVerb(bool move) { return move ? "Move" : "Copy"; }

// The path and the single item name are escaped because the dialog reads colour tags. Any count
// other than one uses the counting form; for example, three items with move set give "Move 3 items
// to <path>?", and an empty list gives "Copy 0 items to <path>?".
std::string CopyQuestion(const std::vector<ItemPtr>& items, const Panel& dst, bool move) {
  const std::string where = ui::EscapeTags(dst.GetPath());
  if (items.size() == 1) {
    return fmt::format("{} {} to {}?", TransferVerb(move), ui::EscapeTags(items.front()->String()), where);
  }
  return fmt::format("{} {} items to {}?", TransferVerb(move), items.size(), where);
}

// One name gives a one-line question; otherwise every name gets its own "- " line, with no cap on
// how many are listed.
std::string OverwriteQuestion(const std::vector<std::string>& names) {
  if (names.size() == 1) {
    return fmt::format("File {} already exists in destination. Overwrite?", ui::EscapeTags(names.front()));
  }
  std::string text = fmt::format("The following {} files already exist in destination:\n", names.size());
  for (const auto& n : names) text += fmt::format("- {}\n", ui::EscapeTags(n));
  text += "Overwrite them?";
  return text;
}

// The items, the seed log and the step are moved into the batch closure. The src and dst shared
// pointers keep both panels alive until the completion step has run.
void RunTransfer(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                 std::vector<ItemPtr> items, bool move, TransferLog initial, TransferStep step) {
  // The progress total is the item count; each step reports i + 1, so the last report equals the
  // total.
  const int total = static_cast<int>(items.size());
  App* ap = &app;
  ui::Application* loop = app.Application.get();
  app.RunBatchTask(move ? "Moving files" : "Copying files", total,
                   [ap, loop, src, dst, items = std::move(items), move, initial = std::move(initial),
                    step = std::move(step)](const std::function<void(int)>& progress) {
                     // Starting from a copy of the seed log keeps the notes from planning, so they
                     // are shown together with the errors from the run.
                     TransferLog log = initial;
                     // A step reports failure only through the log and cannot stop the loop, so
                     // one bad item never stops the rest.
                     for (std::size_t i = 0; i < items.size(); ++i) {
                       step(i, items[i], log);
                       progress(static_cast<int>(i + 1));
                     }
                     // Panels and dialogs belong to the UI thread; the runner closes the
                     // progress box only after this has run.
                     loop->QueueUpdateDraw([ap, src, dst, move, log = std::move(log)] {
                       // The log is moved into the queued closure, so the UI thread reads it only
                       // after the batch loop has finished writing it.
                       CompleteTransfer(*ap, *src, *dst, move, log);
                     });
                   });
}

void CompleteTransfer(App& app, Panel& src, Panel& dst, bool move, const TransferLog& log) {
  // The source keeps its cursor row and scrolling, so a long list does not jump to the top.
  // The column scroll survives a refresh by itself.
  ui::Table& table = *src.GetTable();
  // The row and offset are read before the marks are cleared and the refresh runs.
  const int row = table.GetSelectedRow();
  const int offset = table.GetOffset();
  src.ClearSelection();
  (void)src.Refresh();
  // The saved row is put back by index, so if the refresh removed entries above the cursor, the
  // cursor lands on whatever entry now sits at that index.
  table.Select(row);
  table.SetOffset(offset);

  (void)dst.Refresh();
  // Both syncs run only after both panels have refreshed, so other panels reload after both
  // listings are up to date.
  src.syncOtherPanels();
  dst.syncOtherPanels();

  // Notes and errors each get a dialog of their own, and both can appear after one run. The whole
  // text is escaped because item names can contain tag brackets.
  if (!log.notes.empty()) {
    app.ShowErrorModal(
        ui::EscapeTags("Saved under other names:\n" + CappedLines(log.notes, "renamed items")));
  }
  // ErrorSummary is given move so the summary can word the failed operation.
  if (!log.errors.empty()) app.ShowErrorModal(ui::EscapeTags(ErrorSummary(log.errors, move)));
}

namespace {

// This relies on Self() returning the panel itself. Shared ownership lets the queued closures keep
// the panel alive after the handler returns.
std::shared_ptr<Panel> selfOf(Panel& p) { return std::static_pointer_cast<Panel>(p.Self()); }

// The checks run in this order for each item: directory into itself, image into itself, then
// import, then the delete on a move. Each of the first three stops that item with an error, so a
// source item is deleted only after its import succeeded.
void performDefaultCopy(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                        const std::vector<ItemPtr>& items, bool move, TargetPlan plan) {
  SourcePtr from = src->GetSource();
  SourcePtr to = dst->GetSource();
  // Decided here on the UI thread; the batch thread only reads them.
  std::vector<bool> nested(items.size());
  // The container check applies only to a move, for example moving an image file into a panel that
  // shows the inside of that same image.
  std::vector<bool> container(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    nested[i] = IsDirectoryIntoItself(*from, *to, *items[i]);
    container[i] = move && IsContainerOf(to, *from, *items[i]);
  }
  TransferLog initial;
  initial.notes = std::move(plan.notes);
  RunTransfer(
      app, src, dst, items, move, std::move(initial),
      [from, to, move, nested, container, names = std::move(plan.names)](std::size_t i, const ItemPtr& item,
                                                                         TransferLog& log) {
        if (nested[i]) {
          log.errors.push_back(fmt::format("{}: cannot copy a directory into itself", item->String()));
          return;
        }
        if (container[i]) {
          log.errors.push_back(fmt::format("{}: cannot move an image into itself", item->String()));
          return;
        }
        // An empty planned name means the item keeps its own name.
        const std::string& name = names[i].empty() ? item->String() : names[i];
        if (auto st = to->ImportItem(*item, name); !st) {
          log.errors.push_back(fmt::format("{}: {}", item->String(), st.error().message));
          return;
        }
        if (move) DeleteMovedItem(*from, *item, log);
      });
}

// This path has no planned names, no notes and no directory-into-itself check, so the run starts
// from an empty log and importFsItemToZx chooses how each item lands in the image.
void performFsToZxCopy(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                       const std::vector<ItemPtr>& items, bool move) {
  SourcePtr from = src->GetSource();
  SourcePtr to = dst->GetSource();
  // Moving the very image file the destination lives in would delete what was just written.
  std::vector<bool> container(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) container[i] = move && IsContainerOf(to, *from, *items[i]);
  RunTransfer(app, src, dst, items, move, {},
              [from, to, move, container](std::size_t i, const ItemPtr& item, TransferLog& log) {
                if (container[i]) {
                  log.errors.push_back(fmt::format("{}: cannot move an image into itself", item->String()));
                  return;
                }
                if (auto st = importFsItemToZx(*to, *item); !st) {
                  log.errors.push_back(fmt::format("{}: {}", item->String(), st.error().message));
                  return;
                }
                if (move) DeleteMovedItem(*from, *item, log);
              });
}

// Unlike the default path, names[i] is used as it stands, with no fallback to the item's own name.
// The destination path is read once, before the run, so every file goes to the directory shown
// when the copy started.
void runZxToFs(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
               const std::vector<ItemPtr>& items, bool hobeta, bool move, TargetPlan plan) {
  SourcePtr from = src->GetSource();
  SourcePtr to = dst->GetSource();
  const std::string dir = dst->GetPath();
  std::vector<bool> own(items.size());
  // Each item's export form comes from ItemHobetaFlag combined with the dialog's choice, worked
  // out up front on the UI thread.
  for (std::size_t i = 0; i < items.size(); ++i) own[i] = ItemHobetaFlag(*items[i], hobeta);
  TransferLog initial;
  initial.notes = std::move(plan.notes);
  RunTransfer(app, src, dst, items, move, std::move(initial),
              [from, to, dir, own, move, names = std::move(plan.names)](std::size_t i, const ItemPtr& item,
                                                                        TransferLog& log) {
                ItemMetadata md = item->GetMetadata();
                // An item without ZX metadata cannot be converted, so it becomes an error and, on
                // a move, is not deleted.
                if (!md.ZX) {
                  log.errors.push_back(fmt::format("{}: not a ZX Spectrum file", item->String()));
                  return;
                }
                const Bytes content = ZxToFsContent(*md.ZX, own[i]);
                if (auto st = to->WriteFile(JoinHostPath(dir, names[i]), content); !st) {
                  log.errors.push_back(fmt::format("{}: {}", item->String(), st.error().message));
                  return;
                }
                if (move) DeleteMovedItem(*from, *item, log);
              });
}

}  // namespace

// The flow is: the copy question, then the same-place check, then planning with the items' own
// names, then either a direct run or a second question when names already exist. A planning
// failure ends the flow with an error dialog and writes nothing.
void defaultCopyHandler(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                        bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  App* ap = &app;
  app.ShowConfirmModal(CopyQuestion(items, dstPanel, move), [ap, src, dst, items, move] {
    if (SamePlace(*src->GetSource(), *dst->GetSource())) {
      ap->ShowErrorModal(fmt::format("Cannot {} items to the same directory", move ? "move" : "copy"));
      return;
    }
    auto plan = PlanTargets(*dst->GetSource(), items, OwnNames(items));
    if (!plan) {
      ap->ShowErrorModal(ui::EscapeTags(plan.error().message));
      return;
    }
    if (plan->existing.empty()) {
      performDefaultCopy(*ap, src, dst, items, move, std::move(*plan));
      return;
    }
    // The plan is copied into the closure because the local plan ends when the outer closure
    // returns, long before the overwrite button is pressed.
    ap->ShowConfirmModal(OverwriteQuestion(plan->existing), [ap, src, dst, items, move, p = *plan] {
      performDefaultCopy(*ap, src, dst, items, move, p);
    });
  });
}

void fsToZxCopyHandler(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                       bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  App* ap = &app;
  // No same-place check (the kinds differ) and no overwrite check: an image may hold
  // several files of one name.
  app.ShowConfirmModal(CopyQuestion(items, dstPanel, move),
                       [ap, src, dst, items, move] { performFsToZxCopy(*ap, src, dst, items, move); });
}

// Unlike the other handlers, this one asks no copy question of its own; it expects
// zxToFsCopyHandler to have asked already.
void performZxToFsCopy(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                       bool hobeta, bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  // The check looks at exactly the names the run writes.
  auto plan = PlanTargets(*dst->GetSource(), items, ZxToFsTargets(items, hobeta));
  if (!plan) {
    app.ShowErrorModal(ui::EscapeTags(plan.error().message));
    return;
  }
  // With no clash the run starts at once; otherwise the run waits for the overwrite answer, and
  // "No" ends it without writing anything.
  if (plan->existing.empty()) {
    runZxToFs(app, src, dst, items, hobeta, move, std::move(*plan));
    return;
  }
  App* ap = &app;
  app.ShowConfirmModal(OverwriteQuestion(plan->existing), [ap, src, dst, items, hobeta, move, p = *plan] {
    runZxToFs(*ap, src, dst, items, hobeta, move, p);
  });
}

void zxToFsCopyHandler(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                       bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  // close is filled only after ShowFormModal returns, but the buttons must capture it before that,
  // so it is shared through a pointer.
  auto form = std::make_shared<ui::Form>();
  std::shared_ptr<RadioGroup> choice;
  // Without a choice the radio group stays null.
  if (OffersExportChoice(srcPanel.GetType(), items)) {
    choice = NewRadioGroup({"Hobeta       ", "Binary (Raw) "});
    choice->AddToForm(*form);
  }
  auto close = std::make_shared<CloseFunc>();
  App* ap = &app;
  form->AddButton("Yes", [ap, src, dst, items, move, choice, close] {
    // Index 0 is Hobeta. With index 1, or with no choice shown, hobeta is false and files are
    // exported raw.
    const bool hobeta = choice && choice->GetSelectedIndex() == 0;
    // Closing the dialog destroys this button and its closure: work from copies.
    auto s = src;
    auto d = dst;
    auto list = items;
    const bool mv = move;
    App* a = ap;
    // The dialog is closed before the copy starts, so any overwrite or error dialog the copy opens
    // is not stacked on this form.
    callDetached(*close);
    performZxToFsCopy(*a, *s, *d, list, hobeta, mv);
  });
  form->AddButton("No", [close] { callDetached(*close); });
  // "Yes" takes the focus, so Enter confirms with Hobeta as in any other question;
  // Up or Shift+Tab reach the choice.
  form->SetFocusIndex(form->GetFormItemCount());
  *close = app.ShowFormModal(FormModalConfig{"", CopyQuestion(items, dstPanel, move), form, 0, 0, nullptr});
}

// Only the names that clash are returned, and planning errors are passed through unchanged.
// Without useZXNames the hobeta flag has no effect.
Result<std::vector<std::string>> CheckExistingFiles(const Panel& dst, const std::vector<ItemPtr>& items,
                                                    bool hobeta, bool useZXNames) {
  auto plan =
      PlanTargets(*dst.GetSource(), items, useZXNames ? ZxToFsTargets(items, hobeta) : OwnNames(items));
  if (!plan) return std::unexpected(plan.error());
  return std::move(plan->existing);
}

}  // namespace tolvane
