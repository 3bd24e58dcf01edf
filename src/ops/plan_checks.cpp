// Names, clashes and room of a copy into an image, and the answers to the questions about them.
#include "ops/plan_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>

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

// Where one step lands in an image with short names: the name field there, the type it
// is told apart by (a TR-DOS letter, a tape header's type), whether that name is the
// item's own, and the name it was cut from.
struct Landing {
  std::size_t step = 0;
  std::string name;  // exactly the width of the destination's name field
  std::uint8_t type = 0;
  bool own = true;
  std::string whole;  // the name before the cut, trailing spaces dropped
};

using NameKey = std::pair<std::string, std::uint8_t>;

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// The name an item brings, as Spectrum bytes: its own name field, or a host file's base name.
std::string wholeNameOf(const ItemMetadata& md) {
  if (md.ZX) return trimmedRight(std::string(md.ZX->FileName.begin(), md.ZX->FileName.end()));
  if (md.FS) return trimmedRight(ZXNameBytes(md.FS->BaseName, md.FS->BaseName.size()));
  return "";
}

Landing landingOf(std::size_t step, const PanelItem& item, ByteSpan stored, std::uint8_t type) {
  const ItemMetadata md = item.GetMetadata();
  Landing l;
  l.step = step;
  l.name.assign(stored.begin(), stored.end());
  l.type = type;
  l.own = !nameChanged(md, stored);
  l.whole = l.own ? trimmedRight(l.name) : wholeNameOf(md);
  return l;
}

// The forms a name may take to stand apart: the cut name ending in the last character of
// the whole name ("longname1" gives "longnam1"), then the name ending in 1, 2, 3 ...
std::string distinctForm(const Landing& l, std::size_t width, std::size_t& tries) {
  const std::size_t attempt = tries++;
  const bool cut = l.whole.size() > width;
  if (cut && attempt == 0) return l.whole.substr(0, width - 1) + l.whole.back();
  const std::string number = std::to_string(cut ? attempt : attempt + 1);
  const std::string base = trimmedRight(l.name).substr(0, width - number.size());
  return padded(base + number, width);
}

// Two files of one batch never land under one name and type. Where they would, the
// names the conversion made (cut, or taken from a host name) take a distinct form; a
// name that is the item's own stays, once in a TR-DOS catalogue (where the name finds
// the file) and as often as it comes on a tape (where names may repeat). A new form is
// free of every name of the batch and of `taken` (the files already there). Returns the
// landings whose name changed.
std::vector<std::size_t> giveDistinctNames(std::vector<Landing>& landings, std::size_t width,
                                           std::set<NameKey> taken, bool ownNamesRepeat) {
  std::map<NameKey, std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < landings.size(); ++k) groups[{landings[k].name, landings[k].type}].push_back(k);
  std::vector<bool> renamed(landings.size(), false);
  for (const auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    bool kept = false;
    for (std::size_t k : members) {
      if (landings[k].own && (ownNamesRepeat || !kept)) {
        kept = true;
      } else {
        renamed[k] = true;
      }
    }
  }
  for (std::size_t k = 0; k < landings.size(); ++k) {
    if (!renamed[k]) taken.insert({landings[k].name, landings[k].type});
  }
  std::vector<std::size_t> changed;
  for (std::size_t k = 0; k < landings.size(); ++k) {
    if (!renamed[k]) continue;
    Landing& l = landings[k];
    std::size_t tries = 0;
    std::string form = distinctForm(l, width, tries);
    while (taken.contains({form, l.type})) form = distinctForm(l, width, tries);
    taken.insert({form, l.type});
    l.name = std::move(form);
    changed.push_back(k);
  }
  return changed;
}

std::array<std::uint8_t, 10> nameField(const std::string& name) {
  std::array<std::uint8_t, 10> field{};
  field.fill(' ');
  std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
  return field;
}

// Gives each step whose landing was renamed its new name, and a `shortened` line to
// every step whose name the image changes; `shown` is how the image shows a landing.
template <class Shown>
void applyNames(CopyPlan& plan, const std::vector<Landing>& landings, const std::vector<std::size_t>& renamed,
                Shown shown) {
  std::set<std::size_t> isRenamed(renamed.begin(), renamed.end());
  for (std::size_t k = 0; k < landings.size(); ++k) {
    const Landing& l = landings[k];
    CopyStep& step = plan.steps[l.step];
    if (isRenamed.contains(k)) step.zxName = nameField(l.name);
    if (!l.own || isRenamed.contains(k)) {
      step.shortened = fmt::format("{}: saved as {}", step.item->String(), shown(l));
    }
  }
}

constexpr std::size_t kTRDOSNameWidth = 8;
constexpr std::size_t kTapeNameWidth = 10;

Status planTRDOS(CopyPlan& plan, TRDOSImageSource& dst) {
  auto room = dst.Room();
  if (!room) return std::unexpected(room.error());
  ImageRoom held;
  held.entries = room->entries;
  held.sectors = room->sectors;
  for (const auto& f : room->files) held.fileSectors.push_back(static_cast<std::size_t>(f->Sectors()));
  plan.room = std::move(held);

  std::vector<Landing> landings;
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
    landings.push_back(landingOf(i, **item, ByteSpan(zx.FileName).first(kTRDOSNameWidth), zx.FileExt));
  }

  // The files there now, by position; a file without a record keeps its place with a
  // key no landing has.
  std::vector<NameKey> there;
  for (const auto& f : room->files) {
    if (!f->ZX) {
      there.emplace_back();
      continue;
    }
    there.emplace_back(std::string(f->ZX->FileName.begin(), f->ZX->FileName.begin() + kTRDOSNameWidth),
                       f->ZX->FileExt);
  }
  const auto renamed =
      giveDistinctNames(landings, kTRDOSNameWidth, std::set<NameKey>(there.begin(), there.end()), false);
  auto shown = [](const Landing& l) {
    trdos::File file;
    std::copy(l.name.begin(), l.name.end(), file.FileName.begin());
    file.FileExt = l.type;
    return trdos::DisplayName(file);
  };
  applyNames(plan, landings, renamed, shown);

  for (const Landing& l : landings) {
    CopyStep& step = plan.steps[l.step];
    for (std::size_t j = 0; j < there.size(); ++j) {
      if (there[j] == NameKey{l.name, l.type}) step.replaces.push_back(j);
    }
    if (!step.replaces.empty()) {
      step.clash = true;
      plan.clashes.push_back(l.step);
      plan.existing.push_back(shown(l));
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
  std::vector<Landing> landings;
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    CopyStep& step = plan.steps[i];
    if (!step.refusal.empty()) continue;
    step.standardTimings = tap && hasOwnTimings(*step.item);
    auto item = asConverted(plan, step.item);
    if (!item) continue;
    auto converted = TAPConverter::Convert(**item);
    if (!converted) continue;
    const auto entry = converted->TapeEntry();
    // A block without a header keeps no name at all.
    if (!entry || !entry->HasHeader) continue;
    landings.push_back(landingOf(i, **item, entry->FileName, entry->FileType));
  }
  const auto renamed = giveDistinctNames(landings, kTapeNameWidth, {}, true);
  applyNames(plan, landings, renamed, [](const Landing& l) {
    return trimmedRight(ZXBytesToString(nameField(l.name)));
  });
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
