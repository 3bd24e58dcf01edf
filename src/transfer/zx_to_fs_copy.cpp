// Image to host copy: the Hobeta / raw choice, target names, and writing the host files.
#include "transfer/zx_to_fs_copy.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/app.hpp"
#include "app/form_modal.hpp"
#include "app/panel.hpp"
#include "app/radio_group.hpp"
#include "formats/hobeta.hpp"
#include "formats/trdos_file.hpp"
#include "trdos/trdos_conversion.hpp"
#include "ui/form.hpp"
#include "ui/tags.hpp"

// DSK images come from their own source; their items say whether a +3DOS header is present.
#if __has_include("dsk/dsk_item.hpp")
#include "dsk/dsk_item.hpp"
// Defined only when the DSK item header can be included; Plus3HeaderOf tests it to decide whether
// DSK items can be recognised at all.
#define TOLVANE_HAVE_DSK_ITEM 1
#endif

namespace tolvane {

// Gives the DSK item's own answer on whether a +3DOS header is present. It gives nullopt, meaning
// unknown, for any other item and for every item when DSK support is not compiled in.
std::optional<bool> Plus3HeaderOf([[maybe_unused]] const PanelItem& item) {
#ifdef TOLVANE_HAVE_DSK_ITEM
  if (const auto* dsk = dynamic_cast<const DSKItem*>(&item)) return dsk->HasPlus3Header();
#endif
  return std::nullopt;
}

// Hobeta applies to an item only when it was chosen and the item is not known to lack a +3DOS
// header; unknown counts as having one. For example, with Hobeta chosen, a DSK item without a
// header gets false and is written raw.
bool ItemHobetaFlag(const PanelItem& item, bool hobeta) {
  if (!hobeta) return false;
  auto header = Plus3HeaderOf(item);
  return !header || *header;
}

// With Hobeta and ZX metadata, the host name comes from hobeta::GenerateFileName, built from the
// first eight bytes of the ZX file name and its extension byte. Otherwise it is the item's display
// name passed through SafeHostName.
std::string GetZxToFsTargetFileName(const PanelItem& item, bool hobeta) {
  ItemMetadata md = item.GetMetadata();
  if (hobeta && md.ZX) {
    std::array<std::uint8_t, 8> name{};
    std::copy_n(md.ZX->FileName.begin(), name.size(), name.begin());
    return hobeta::GenerateFileName(name, md.ZX->FileExt);
  }
  return SafeHostName(item.String());
}

// Builds one candidate per item, in item order, for PlanTargets. Items without ZX metadata get "",
// so the plan skips them. No candidate is ever a directory, so every existing name counts as a
// file to overwrite.
std::vector<TargetCandidate> ZxToFsTargets(const std::vector<ItemPtr>& items, bool hobeta) {
  std::vector<TargetCandidate> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    if (!item->GetMetadata().ZX) {
      out.push_back({"", false});
      continue;
    }
    // Uses the same per-item flag that runZxToFs computes, so the names checked for overwriting
    // are exactly the names later written.
    out.push_back({GetZxToFsTargetFileName(*item, ItemHobetaFlag(*item, hobeta)), false});
  }
  return out;
}

// For Hobeta, builds a header from the name, type, start and length and hobeta::Create wraps it
// around the data. For raw output, trdos::ExtractRawData takes the file's data out using its type,
// start and length.
Bytes ZxToFsContent(const ZXMetadata& zx, bool hobeta) {
  if (hobeta) {
    hobeta::Header h;
    std::copy_n(zx.FileName.begin(), h.Name.size(), h.Name.begin());
    h.Type = zx.FileExt;
    h.Start = zx.Start;
    h.Length = zx.Length;
    return hobeta::Create(zx.Data, h);
  }
  return trdos::ExtractRawData(zx.Data, zx.FileExt, zx.Start, zx.Length);
}

namespace {

std::shared_ptr<Panel> selfOf(Panel& p) { return std::static_pointer_cast<Panel>(p.Self()); }

// Only SCL and TRD sources always offer the Hobeta/raw choice. A DSK source offers it only when at
// least one item reports a +3DOS header. Any other kind offers none, and the handler then exports
// raw.
bool offersChoice(const Panel& src, const std::vector<ItemPtr>& items) {
  const PanelType type = src.GetType();
  if (type == "scl" || type == "trd") return true;
  if (type != "dsk") return false;
  return std::any_of(items.begin(), items.end(), [](const ItemPtr& item) {
    auto header = Plus3HeaderOf(*item);
    return header && *header;
  });
}

void runZxToFs(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
               const std::vector<ItemPtr>& items, bool hobeta, bool move, TargetPlan plan) {
  SourcePtr from = src->GetSource();
  SourcePtr to = dst->GetSource();
  const std::string dir = dst->GetPath();
  std::vector<bool> own(items.size());
  // The flags are computed once, before the batch starts, with the same rule that named the
  // targets.
  for (std::size_t i = 0; i < items.size(); ++i) own[i] = ItemHobetaFlag(*items[i], hobeta);
  App* ap = &app;
  TransferLog initial;
  // The plan's rename notes seed the log, so CompleteTransfer shows them together with any errors
  // from the run.
  initial.notes = std::move(plan.notes);
  RunTransfer(app, src, dst, items, move, std::move(initial),
              [ap, from, to, dir, own, move, names = std::move(plan.names)](
                  std::size_t i, const ItemPtr& item, TransferLog& log) {
                ItemMetadata md = item->GetMetadata();
                // Such an item was planned with the name "", so it is reported and nothing is
                // written.
                if (!md.ZX) {
                  log.errors.push_back(fmt::format("{}: not a ZX Spectrum file", item->String()));
                  return;
                }
                std::shared_ptr<const ZXMetadata> zx = md.ZX;
                // A Hobeta export writes the record returned by HobetaExportRecord instead of the
                // item's metadata. If that lookup fails, the item is logged and skipped.
                if (own[i]) {
                  auto record = HobetaExportRecord(*item);
                  if (!record) {
                    log.errors.push_back(fmt::format("{}: {}", item->String(), record.error().message));
                    return;
                  }
                  zx = std::move(*record);
                }
                const Bytes content = ZxToFsContent(*zx, own[i]);
                if (auto st = to->WriteFile(JoinHostPath(dir, names[i]), content); !st) {
                  log.errors.push_back(fmt::format("{}: {}", item->String(), st.error().message));
                  return;
                }
                // The source item is deleted only after its host file was written.
                if (move) DeleteMovedItem(*ap, *from, *item, log);
              });
}

}  // namespace

void performZxToFsCopy(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                       bool hobeta, bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  // The check looks at exactly the names the run writes.
  auto plan = PlanTargets(*dst, items, ZxToFsTargets(items, hobeta));
  // For example, a ZIP destination that cannot be listed: the error is shown and nothing is
  // copied.
  if (!plan) {
    app.ShowErrorModal(ui::EscapeTags(plan.error().message));
    return;
  }
  if (plan->existing.empty()) {
    runZxToFs(app, src, dst, items, hobeta, move, std::move(*plan));
    return;
  }
  App* ap = &app;
  // The plan is copied into the closure because the local Result is gone by the time the question
  // is answered.
  app.ShowConfirmModal(OverwriteQuestion(plan->existing), [ap, src, dst, items, hobeta, move, p = *plan] {
    runZxToFs(*ap, src, dst, items, hobeta, move, p);
  });
}

void zxToFsCopyHandler(App& app, Panel& srcPanel, Panel& dstPanel, const std::vector<ItemPtr>& items,
                       bool move) {
  auto src = selfOf(srcPanel);
  auto dst = selfOf(dstPanel);
  auto form = std::make_shared<ui::Form>();
  std::shared_ptr<RadioGroup> choice;
  if (offersChoice(srcPanel, items)) {
    choice = NewRadioGroup({"Hobeta       ", "Binary (Raw) "});
    choice->AddToForm(*form);
  }
  auto close = std::make_shared<CloseFunc>();
  App* ap = &app;
  form->AddButton("Yes", [ap, src, dst, items, move, choice, close] {
    // Without an offered choice, hobeta is false, so the export is raw.
    const bool hobeta = choice && choice->GetSelectedIndex() == 0;
    // Closing the dialog destroys this button and its closure: work from copies.
    auto s = src;
    auto d = dst;
    auto list = items;
    const bool mv = move;
    App* a = ap;
    // The dialog is closed first, so the overwrite question or the progress box that
    // performZxToFsCopy opens is not stacked under it.
    callDetached(*close);
    performZxToFsCopy(*a, *s, *d, list, hobeta, mv);
  });
  // "No" only closes the dialog; nothing is planned or written.
  form->AddButton("No", [close] { callDetached(*close); });
  // "Yes" takes the focus, so Enter confirms with Hobeta as in any other question;
  // Up or Shift+Tab reach the choice.
  form->SetFocusIndex(form->GetFormItemCount());
  *close = app.ShowFormModal(FormModalConfig{"", CopyQuestion(items, dstPanel, move), form, 0, 0, nullptr});
}

}  // namespace tolvane
