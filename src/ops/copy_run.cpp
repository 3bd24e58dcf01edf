// Planning a copy in full, then running it under a progress sink.
#include "ops/copy_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>

#include "formats/tap.hpp"
#include "fs/datasource_fs.hpp"
#include "helpers/safe_file.hpp"
#include "ops/copy_plan.hpp"
#include "ops/host_to_image.hpp"
#include "ops/image_to_host.hpp"
#include "ops/plan_checks.hpp"
#include "tape/tzx_item.hpp"

namespace tolvane {

namespace {

struct RouteRow {
  const char* src;
  const char* dst;
  RouteKind kind;
};

// Every pair not listed goes through the destination's ImportItem.
constexpr std::array kRoutes = {
    RouteRow{"filesystem", "scl", RouteKind::HostToImage},
    RouteRow{"filesystem", "trd", RouteKind::HostToImage},
    RouteRow{"filesystem", "tap", RouteKind::HostToImage},
    RouteRow{"filesystem", "tzx", RouteKind::HostToImage},
    RouteRow{"scl", "filesystem", RouteKind::ImageToHost},
    RouteRow{"trd", "filesystem", RouteKind::ImageToHost},
    RouteRow{"tap", "filesystem", RouteKind::ImageToHost},
    RouteRow{"tzx", "filesystem", RouteKind::ImageToHost},
    RouteRow{"dsk", "filesystem", RouteKind::ImageToHost},
    // An archive is a folder to image files: they arrive in the form a host folder gets.
    RouteRow{"scl", "zip", RouteKind::ImageToHost},
    RouteRow{"trd", "zip", RouteKind::ImageToHost},
    RouteRow{"tap", "zip", RouteKind::ImageToHost},
    RouteRow{"tzx", "zip", RouteKind::ImageToHost},
    RouteRow{"dsk", "zip", RouteKind::ImageToHost},
};

// A TZX header block carries the data block after it as its own file: when both are
// selected, the data block is dropped so that the pair travels once. The map gives
// each such header the data block it carries.
std::map<const PanelItem*, ItemPtr> withoutPairedDataBlocks(std::vector<ItemPtr>& items) {
  std::map<int, const PanelItem*> headerOf;  // data block position -> its header
  for (const auto& item : items) {
    const auto* block = dynamic_cast<const TZXItem*>(item.get());
    if (block && block->TapeFile && !block->TapeFile->IsHeaderless() && block->TapeFile->Data) {
      headerOf[block->Index + 1] = item.get();
    }
  }
  std::map<const PanelItem*, ItemPtr> carried;
  if (headerOf.empty()) return carried;
  std::erase_if(items, [&](const ItemPtr& item) {
    const auto* block = dynamic_cast<const TZXItem*>(item.get());
    if (!block || !block->TapeFile || !block->TapeFile->IsHeaderless()) return false;
    const auto it = headerOf.find(block->Index);
    if (it == headerOf.end()) return false;
    carried[it->second] = item;
    return true;
  });
  return carried;
}

// Blocks of a TZX that hold no data go only into another TZX, which takes every block
// as it is; anywhere else they would turn into files nobody saved.
std::size_t withoutBlocksHoldingNoData(std::vector<ItemPtr>& items, const DataSource& dst) {
  if (dst.GetType() == "tzx") return 0;
  return std::erase_if(items, [](const ItemPtr& item) {
    const auto* block = dynamic_cast<const TZXItem*>(item.get());
    return block && !block->HoldsData();
  });
}

std::string leftOutLine(std::size_t n) {
  if (n == 1) return "1 block that holds no data was left out";
  return fmt::format("{} blocks that hold no data were left out", n);
}

std::string standardTimingsLine(std::size_t n) {
  if (n == 1) return "1 turbo or pure data block was written with standard timings";
  return fmt::format("{} turbo or pure data blocks were written with standard timings", n);
}

// A BASIC program's autostart line, which a file written raw to a host folder or an
// archive has no place for: only the Hobeta form keeps it.
std::optional<std::uint16_t> lineLostOnExport(const CopyPlan& plan, const CopyStep& step) {
  if (plan.route != RouteKind::ImageToHost || step.hobeta) return std::nullopt;
  const auto zx = step.item->GetMetadata().ZX;
  if (!zx || zx->AutostartLine >= 0x8000) return std::nullopt;
  if (zx->FileExt != 'B' && zx->FileType != kTapeProgram) return std::nullopt;
  return zx->AutostartLine;
}

std::uint64_t sizeOf(const PanelItem& item) {
  ItemMetadata md = item.GetMetadata();
  if (md.FS && md.FS->Size > 0) return static_cast<std::uint64_t>(md.FS->Size);
  if (md.ZX) return md.ZX->Data.size();
  return 0;
}

std::string refusalOf(const CopyPlan& plan, const PanelItem& item, const std::string& target) {
  if (plan.route == RouteKind::ImageToHost && !item.GetMetadata().ZX) {
    return fmt::format("{}: not a ZX Spectrum file", item.String());
  }
  if (IsDirectoryIntoItself(*plan.src, *plan.dst, item)) {
    return fmt::format("{}: cannot copy a directory into itself", item.String());
  }
  if (plan.move && IsContainerOf(plan.dst, *plan.src, item)) {
    return fmt::format("{}: cannot move an image into itself", item.String());
  }
  if (plan.src->GetType() == "filesystem" && plan.dst->GetType() == "filesystem" &&
      SameHostFile(item.ID(), JoinHostPath(plan.dst->GetPath(), target))) {
    return fmt::format("{}: cannot copy a file onto itself", item.String());
  }
  return "";
}

Status copyOne(const CopyPlan& plan, const CopyStep& step, const CopyChunkGate& gate, const HostWrite& how) {
  auto* host = dynamic_cast<FsDataSource*>(plan.dst.get());
  switch (plan.route) {
    case RouteKind::HostToImage:
      return importFsItemToZx(*plan.dst, step.item);
    case RouteKind::ImageToHost: {
      auto content = ExportedContent(*step.item, step.hobeta);
      if (!content) return std::unexpected(content.error());
      if (host) return host->WriteEntry(step.target, *content, how);
      return plan.dst->WriteFile(JoinHostPath(plan.dst->GetPath(), step.target), *content);
    }
    case RouteKind::Import:
      break;
  }
  // A host folder takes its files in chunks, so a large one can stop part way.
  if (host) return host->ImportItemInChunks(*step.item, step.target, gate, how);
  return plan.dst->ImportItem(*step.item, step.target);
}

}  // namespace

RouteKind RouteFor(const PanelType& src, const PanelType& dst) {
  for (const auto& row : kRoutes) {
    if (src == row.src && dst == row.dst) return row.kind;
  }
  return RouteKind::Import;
}

Result<CopyPlan> PlanCopy(const SourcePtr& src, const SourcePtr& dst, std::vector<ItemPtr> items, bool move,
                          bool hobeta) {
  if (SamePlace(*src, *dst)) return Errorf("Cannot {} items to the same directory", move ? "move" : "copy");
  CopyPlan plan;
  plan.src = src;
  plan.dst = dst;
  plan.move = move;
  plan.route = RouteFor(src->GetType(), dst->GetType());
  const auto carried = withoutPairedDataBlocks(items);
  plan.blocksWithoutData = withoutBlocksHoldingNoData(items, *dst);
  const bool exporting = plan.route == RouteKind::ImageToHost;
  auto targets = PlanTargets(*dst, items, exporting ? ZxToFsTargets(items, hobeta) : OwnNames(items));
  if (!targets) return std::unexpected(targets.error());
  for (std::size_t i = 0; i < items.size(); ++i) {
    CopyStep step;
    step.item = items[i];
    if (const auto it = carried.find(items[i].get()); it != carried.end()) step.carries = it->second;
    step.target = targets->names[i].empty() ? items[i]->String() : targets->names[i];
    step.hobeta = exporting && ItemHobetaFlag(*items[i], hobeta);
    step.refusal = refusalOf(plan, *items[i], step.target);
    plan.steps.push_back(std::move(step));
  }
  plan.notes = std::move(targets->notes);
  const std::set<std::string> existing(targets->existing.begin(), targets->existing.end());
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    CopyStep& step = plan.steps[i];
    if (targets->names[i].empty() || !existing.contains(step.target)) continue;
    step.clash = true;
    plan.clashes.push_back(i);
    plan.existing.push_back(step.target);
  }
  if (auto images = PlanImageTargets(plan); !images) return std::unexpected(images.error());
  return plan;
}

namespace {

// The run's bookkeeping: what the sink hears, what arrived, what failed.
class Run {
 public:
  Run(ProgressSink& sink, CopyOutcome& out) : sink_(sink), out_(out) {}

  // Polls the sink and announces the item; false when the batch is to stop.
  bool begin(const PanelItem& item) {
    if (sink_.cancelled()) {
      out_.stopped = true;
      return false;
    }
    sink_.item(item.String(), sizeOf(item));
    return true;
  }
  // Reports the bytes of the item being copied and polls the sink between its chunks;
  // a stop there is remembered for stoppedInside().
  CopyChunkGate chunks() {
    stoppedInside_ = false;
    return [this](std::uint64_t written) {
      sink_.advanced(out_.done, bytes_ + written);
      if (!sink_.cancelled()) return true;
      stoppedInside_ = out_.stopped = true;
      return false;
    };
  }
  bool stoppedInside() const { return stoppedInside_; }
  void finished(const PanelItem& item) {
    ++out_.done;
    bytes_ += sizeOf(item);
    sink_.advanced(out_.done, bytes_);
  }
  void result(const ItemPtr& item, const Status& st) {
    if (st) {
      arrived.push_back(item.get());
    } else {
      out_.errors.push_back(fmt::format("{}: {}", item->String(), st.error().message));
    }
  }

  std::vector<const PanelItem*> arrived;

 private:
  ProgressSink& sink_;
  CopyOutcome& out_;
  std::uint64_t bytes_ = 0;
  bool stoppedInside_ = false;
};

// Into a container: every item in memory, then one write of the container. A stop
// is asked for before each item is taken into the image in memory; the items taken
// by then go out with that one write, the rest not at all, so the container holds
// exactly the items counted as done and never part of one.
void runBatch(const CopyPlan& plan, Run& run, CopyOutcome& out) {
  std::vector<ImportRequest> requests;
  std::vector<std::size_t> stepOf;                     // the plan step each request stands for
  std::vector<ItemPtr> held;                           // items made on the way (unpacked, exported)
  std::vector<std::string> failed(plan.steps.size());  // error lines of steps that go nowhere
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    const CopyStep& step = plan.steps[i];
    if (!step.refusal.empty()) {
      failed[i] = step.refusal;
      continue;
    }
    ItemPtr item = step.item;
    if (plan.route == RouteKind::HostToImage || plan.route == RouteKind::ImageToHost) {
      auto made = plan.route == RouteKind::HostToImage ? HostItemForImage(step.item)
                                                       : ExportedItem(step.item, step.hobeta);
      if (!made) {
        failed[i] = fmt::format("{}: {}", step.item->String(), made.error().message);
        continue;
      }
      item = *made;
    }
    held.push_back(item);
    requests.push_back({item.get(), step.target, step.replace, step.zxName});
    stepOf.push_back(i);
  }
  std::size_t counted = 0;  // steps before this one are done (or reported failed)
  auto countTo = [&](std::size_t end) {
    for (; counted < end; ++counted) {
      if (!failed[counted].empty()) out.errors.push_back(failed[counted]);
      run.finished(*plan.steps[counted].item);
    }
  };
  auto gate = [&](std::size_t r) {
    countTo(stepOf[r]);
    return run.begin(*plan.steps[stepOf[r]].item);
  };
  std::vector<Status> statuses = plan.dst->ImportItems(requests, gate);
  countTo(statuses.size() < requests.size() ? stepOf[statuses.size()] : plan.steps.size());
  for (std::size_t r = 0; r < statuses.size(); ++r) run.result(plan.steps[stepOf[r]].item, statuses[r]);
}

// The IDs a move deletes for an item that arrived: a TZX header takes its data block
// with it, since the two travelled as one file.
void idsMovedWith(const PanelItem& item, std::vector<std::string>& ids) {
  ids.push_back(item.ID());
  const auto* block = dynamic_cast<const TZXItem*>(&item);
  if (block && !block->DataBlockID.empty()) ids.push_back(block->DataBlockID);
}

bool isFolder(const PanelItem& item) {
  ItemMetadata md = item.GetMetadata();
  return md.FS && md.FS->IsDir;
}

bool nameTaken(const Status& st) { return !st && st.error().message == kNameTakenMessage; }

// Into a host folder: each item written under the batch's rules, a name found taken at
// that moment asked about through the sink, and the identity of every copy kept so that
// a move deletes only the sources whose copies are still their own.
void runIntoFolder(const CopyPlan& plan, ProgressSink& sink, Run& run, CopyOutcome& out,
                   std::map<const PanelItem*, HostIdentity>& copies) {
  auto* host = dynamic_cast<FsDataSource*>(plan.dst.get());
  BatchWrites made;
  std::optional<ClashAnswer> forAll;  // "Overwrite all" or "Skip all" given during the run
  for (const auto& step : plan.steps) {
    if (!run.begin(*step.item)) break;
    if (!step.refusal.empty()) {
      out.errors.push_back(step.refusal);
      run.finished(*step.item);
      continue;
    }
    // A file replaces only what the plan found at its name (and the user let go); a folder
    // merges into a folder that was there. Neither ever takes the place of what this batch
    // made: on a drive that ignores case two names of the batch can be one.
    const bool folder = isFolder(*step.item);
    HostWrite how{step.clash || step.replace || folder ? Overwrite::NotOurs : Overwrite::Nothing, &made};
    Status st = copyOne(plan, step, run.chunks(), how);
    if (run.stoppedInside()) break;
    if (nameTaken(st) && !folder) {
      const ClashAnswer answer = forAll ? *forAll : sink.clash(step.target);
      if (answer == ClashAnswer::OverwriteAll || answer == ClashAnswer::SkipAll) forAll = answer;
      if (answer == ClashAnswer::Cancel) {
        out.stopped = true;
        break;
      }
      if (answer == ClashAnswer::Overwrite || answer == ClashAnswer::OverwriteAll) {
        how.overwrite = Overwrite::Anything;
        st = copyOne(plan, step, run.chunks(), how);
        if (run.stoppedInside()) break;
      }
    }
    if (nameTaken(st)) st = Errorf("skipped: {}", kNameTakenMessage);
    run.result(step.item, st);
    if (st && host) {
      if (auto id = host->IdentityOf(step.target)) copies[step.item.get()] = *id;
    }
    run.finished(*step.item);
  }
}

// The arrived items whose copies in the host folder are still their own: the entry at
// the target's name is the one the item wrote, and no later item wrote that entry
// (an identity freed by a replaced copy may be given to a new file).
std::vector<const PanelItem*> verifiedCopies(const CopyPlan& plan, const std::vector<const PanelItem*>& arrived,
                                             const std::map<const PanelItem*, HostIdentity>& copies,
                                             CopyOutcome& out) {
  auto* host = dynamic_cast<FsDataSource*>(plan.dst.get());
  if (!host) return arrived;
  std::map<HostIdentity, const PanelItem*> lastWriter;
  for (const auto* item : arrived) {
    if (auto c = copies.find(item); c != copies.end()) lastWriter[c->second] = item;
  }
  std::map<const PanelItem*, std::string> targets;
  for (const auto& step : plan.steps) targets[step.item.get()] = step.target;
  std::vector<const PanelItem*> kept;
  for (const auto* item : arrived) {
    const auto c = copies.find(item);
    const bool own = c != copies.end() && lastWriter[c->second] == item &&
                     host->IdentityOf(targets[item]) == std::optional<HostIdentity>(c->second);
    if (own) {
      kept.push_back(item);
    } else {
      out.errors.push_back(
          fmt::format("{}: its copy was replaced before the move ended; the source was kept", item->String()));
    }
  }
  return kept;
}

}  // namespace

CopyOutcome RunCopy(const CopyPlan& plan, ProgressSink& sink) {
  CopyOutcome out;
  out.total = plan.steps.size();
  out.notes = plan.notes;
  std::uint64_t totalBytes = 0;
  for (const auto& step : plan.steps) totalBytes += sizeOf(*step.item);
  sink.started(out.total, totalBytes);

  Run run(sink, out);
  std::map<const PanelItem*, HostIdentity> copies;
  const bool intoContainer = plan.dst->GetType() != "filesystem";
  if (intoContainer) {
    runBatch(plan, run, out);
  } else {
    runIntoFolder(plan, sink, run, out, copies);
  }
  const std::vector<const PanelItem*>& arrived = run.arrived;
  const std::set<const PanelItem*> landed(arrived.begin(), arrived.end());
  std::size_t retimed = 0;
  for (const auto& step : plan.steps) {
    if (!landed.contains(step.item.get())) continue;
    if (!step.shortened.empty()) out.shortened.push_back(step.shortened);
    if (step.standardTimings) ++retimed;
    if (auto cut = step.item->GetMetadata().Cut) out.cut.push_back(CutShortNote(step.item->String(), *cut));
    if (auto line = lineLostOnExport(plan, step)) {
      out.losses.push_back(fmt::format("{}: LINE {} is not kept in a raw file", step.target, *line));
    }
  }
  if (plan.blocksWithoutData > 0) out.losses.push_back(leftOutLine(plan.blocksWithoutData));
  if (retimed > 0) out.losses.push_back(standardTimingsLine(retimed));

  // Sources go only after everything has arrived, in one change of the source, so
  // that positions in a container never shift under items still waiting. A source
  // whose copy in a host folder is no longer its own stays.
  if (plan.move && !arrived.empty()) {
    const std::vector<const PanelItem*> moved = intoContainer ? arrived : verifiedCopies(plan, arrived, copies, out);
    std::vector<std::string> ids;
    for (const auto* item : moved) idsMovedWith(*item, ids);
    // A header and its data block may both have been chosen.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Status st = ids.empty() ? Ok() : plan.src->DeleteItems(ids);
    if (!st) {
      if (moved.size() == 1) {
        out.errors.push_back(
            fmt::format("Failed to delete source {}: {}", moved.front()->String(), st.error().message));
      } else {
        out.errors.push_back(fmt::format("Failed to delete sources: {}", st.error().message));
      }
    }
  }
  return out;
}

}  // namespace tolvane
