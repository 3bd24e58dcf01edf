// Names, clashes and room of a copy into an image, and the answers to the questions about them.
#include "ops/plan_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "core/zx_chars.hpp"
#include "formats/trdos_file.hpp"
#include "ops/host_to_image.hpp"
#include "tape/tap_converter.hpp"
#include "tape/tzx_item.hpp"
#include "trdos/trdos_conversion.hpp"
#include "trdos/trdos_image_source.hpp"

namespace tolvane {

namespace {

std::string trimmedRight(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Whether the image holds the item's name other than the item gives it: cut, or with a
// character it cannot show. A host file's name is its base name; a Spectrum file's is
// its own name field. A name the converter took from elsewhere (the header of a Hobeta
// file inside an archive) is no change of the item's name.
bool nameChanged(const ItemMetadata& md, ByteSpan stored) {
  const std::string held = trimmedRight(ZXBytesToString(stored));
  if (md.ZX) return trimmedRight(ZXBytesToString(md.ZX->FileName)) != held;
  if (!md.FS) return false;
  const std::string fromBase = ZXNameBytes(md.FS->BaseName, stored.size());
  if (!std::equal(stored.begin(), stored.end(), fromBase.begin())) return false;
  return trimmedRight(md.FS->BaseName) != held;
}

// The item as the destination's converter meets it: on the host-to-image route a Hobeta
// host file is the TR-DOS file inside it, as in the run.
Result<ItemPtr> asConverted(const CopyPlan& plan, const ItemPtr& item) {
  if (plan.route == RouteKind::HostToImage) return HostItemForImage(item);
  return item;
}

bool sameTRDOSFile(const ZXMetadata& a, const ZXMetadata& b) {
  return a.FileExt == b.FileExt && std::equal(a.FileName.begin(), a.FileName.begin() + 8, b.FileName.begin());
}

Status planTRDOS(CopyPlan& plan, TRDOSImageSource& dst) {
  auto room = dst.Room();
  if (!room) return std::unexpected(room.error());
  ImageRoom held;
  held.entries = room->entries;
  held.sectors = room->sectors;
  for (const auto& f : room->files) held.fileSectors.push_back(static_cast<std::size_t>(f->Sectors()));
  plan.room = std::move(held);

  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    CopyStep& step = plan.steps[i];
    if (!step.refusal.empty()) continue;
    auto item = asConverted(plan, step.item);
    if (!item) continue;
    // An item that cannot be converted fails in the run with its own message.
    auto converted = ConvertToTRDOS(**item);
    if (!converted || !converted->ZX) continue;
    const ZXMetadata& zx = *converted->ZX;
    step.sectors = static_cast<std::size_t>(trdos::SectorCount(zx.Data.size()));
    // The catalogue keeps eight bytes of the name.
    trdos::File file;
    std::copy_n(zx.FileName.begin(), 8, file.FileName.begin());
    file.FileExt = zx.FileExt;
    const std::string shown = trdos::DisplayName(file);
    if (nameChanged((*item)->GetMetadata(), ByteSpan(zx.FileName).first(8))) {
      step.shortened = fmt::format("{}: saved as {}", step.item->String(), shown);
    }
    for (std::size_t j = 0; j < room->files.size(); ++j) {
      if (room->files[j]->ZX && sameTRDOSFile(*room->files[j]->ZX, zx)) step.replaces.push_back(j);
    }
    if (!step.replaces.empty()) {
      step.clash = true;
      plan.clashes.push_back(i);
      plan.existing.push_back(shown);
    }
  }
  return Ok();
}

// A turbo or pure data block of a TZX, or a header whose data comes from one: a TAP
// keeps its bytes but not its timings.
bool hasOwnTimings(const PanelItem& item) {
  const auto* block = dynamic_cast<const TZXItem*>(&item);
  return block && block->HoldsData() && block->BlockID != 0x10;
}

void planTape(CopyPlan& plan) {
  const bool tap = plan.dst->GetType() == "tap";
  for (CopyStep& step : plan.steps) {
    if (!step.refusal.empty()) continue;
    step.standardTimings = tap && hasOwnTimings(*step.item);
    auto item = asConverted(plan, step.item);
    if (!item) continue;
    auto converted = TAPConverter::Convert(**item);
    if (!converted) continue;
    const auto entry = converted->TapeEntry();
    // A block without a header keeps no name at all.
    if (!entry || !entry->HasHeader) continue;
    if (nameChanged((*item)->GetMetadata(), entry->FileName)) {
      step.shortened =
          fmt::format("{}: saved as {}", step.item->String(), trimmedRight(ZXBytesToString(entry->FileName)));
    }
  }
}

// Keeps the steps `drop` does not pick, in order; `drop` sees each step once, in order.
template <class Drop>
void dropSteps(CopyPlan& plan, Drop drop) {
  std::vector<CopyStep> kept;
  kept.reserve(plan.steps.size());
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    if (!drop(i, plan.steps[i])) kept.push_back(std::move(plan.steps[i]));
  }
  plan.steps = std::move(kept);
}

}  // namespace

Status PlanImageTargets(CopyPlan& plan) {
  const PanelType type = plan.dst->GetType();
  if (type == "tap" || type == "tzx") {
    planTape(plan);
    return Ok();
  }
  if (auto* trdos = dynamic_cast<TRDOSImageSource*>(plan.dst.get())) return planTRDOS(plan, *trdos);
  return Ok();
}

void ResolveClashes(CopyPlan& plan, const std::vector<bool>& overwrite) {
  std::vector<bool> dropped(plan.steps.size(), false);
  for (std::size_t k = 0; k < plan.clashes.size() && k < overwrite.size(); ++k) {
    const std::size_t i = plan.clashes[k];
    if (overwrite[k]) {
      plan.steps[i].replace = true;
    } else {
      dropped[i] = true;
    }
  }
  dropSteps(plan, [&](std::size_t i, const CopyStep&) { return dropped[i]; });
  plan.clashes.clear();
  plan.existing.clear();
}

FitCheck CheckFit(const CopyPlan& plan) {
  FitCheck out;
  for (const auto& step : plan.steps) {
    if (step.sectors) ++out.total;
  }
  if (!plan.room) {
    out.fit = out.total;
    return out;
  }
  const ImageRoom& room = *plan.room;
  std::size_t entries = room.entries;
  std::size_t sectors = room.sectors;
  std::set<std::size_t> freed;
  for (const auto& step : plan.steps) {
    if (!step.sectors) continue;
    if (step.replace) {
      for (std::size_t j : step.replaces) {
        if (!freed.insert(j).second) continue;
        ++entries;
        if (sectors != SIZE_MAX && j < room.fileSectors.size()) sectors += room.fileSectors[j];
      }
    }
    if (entries == 0 || *step.sectors > sectors) break;
    --entries;
    if (sectors != SIZE_MAX) sectors -= *step.sectors;
    ++out.fit;
  }
  return out;
}

void KeepFitting(CopyPlan& plan, std::size_t fit) {
  std::size_t taken = 0;
  dropSteps(plan, [&](std::size_t, const CopyStep& step) { return step.sectors && taken++ >= fit; });
}

}  // namespace tolvane
