// The copy engine: a copy or move planned in full before anything is written, then run
// item by item under a progress sink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "ops/progress.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

/// How items travel between two kinds of source.
enum class RouteKind {
  Import,       ///< the destination's ImportItem takes the item as it is
  HostToImage,  ///< host files into a TR-DOS or tape image, Hobeta files unpacked
  ImageToHost,  ///< image files out to a host folder or archive as Hobeta or raw files
};

/// The route between a source kind and a destination kind.
RouteKind RouteFor(const PanelType& src, const PanelType& dst);

/// One item of a planned copy.
struct CopyStep {
  ItemPtr item;
  /// A TZX data block selected with the header that brings it along: it travels as
  /// part of `item` and, on a move, leaves the source with it.
  ItemPtr carries;
  /// The name in a host folder or archive; for images the item's own name.
  std::string target;
  /// When set the item is not copied and this is its error line.
  std::string refusal;
  /// Image to host folder or archive: written as a Hobeta file rather than raw data.
  bool hobeta = false;
  /// A file of the target's name (in a TR-DOS image: its name and type) is already there.
  bool clash = false;
  /// The clashing file gives way to this one. Host folders and archives replace in any
  /// case; a TR-DOS image keeps it beside the new file unless this is set.
  bool replace = false;
  /// "%s: saved as %s" when an image holds the name cut short or with characters it
  /// cannot show.
  std::string shortened;
  /// Image with short names: the name the file takes there instead of the one its
  /// conversion gives, when another file of the batch would land under that one.
  std::optional<std::array<std::uint8_t, 10>> zxName;
  /// TR-DOS image: the sectors the file takes; none when it cannot go in at all.
  std::optional<std::size_t> sectors;
  /// TR-DOS image: the positions of the files there now that it would replace.
  std::vector<std::size_t> replaces;
  /// A turbo or pure data block going into a TAP, which keeps no timings: the ROM
  /// loader's standard ones apply there.
  bool standardTimings = false;
};

/// The room a TR-DOS image has for a batch.
struct ImageRoom {
  std::size_t entries = 0;               ///< free catalogue entries
  std::size_t sectors = 0;               ///< free sectors; SIZE_MAX when unbounded
  std::vector<std::size_t> fileSectors;  ///< sectors of each file there now
};

/// A copy or move decided in full: items in the order the source panel lists them.
struct CopyPlan {
  SourcePtr src;
  SourcePtr dst;
  bool move = false;
  RouteKind route = RouteKind::Import;
  std::vector<CopyStep> steps;
  /// Target names that already hold a file in the destination, in item order, as the
  /// destination shows them.
  std::vector<std::string> existing;
  /// The steps those names belong to, parallel to `existing`.
  std::vector<std::size_t> clashes;
  /// Set for a TR-DOS image destination.
  std::optional<ImageRoom> room;
  /// "%s: saved as %s" for every item whose name had to be changed.
  std::vector<std::string> notes;
  /// TZX blocks that hold no data (info, control, pause, tone and recording blocks),
  /// left out of the steps: only a TZX takes them.
  std::size_t blocksWithoutData = 0;
};

/// Plans a copy (or move) of the items from src to dst. `hobeta` picks the export
/// form for image files going to a host folder or archive. Fails when both sources show the
/// same place, or when the destination cannot be listed.
Result<CopyPlan> PlanCopy(const SourcePtr& src, const SourcePtr& dst, std::vector<ItemPtr> items, bool move,
                          bool hobeta);

/// What a run did.
struct CopyOutcome {
  std::vector<std::string> errors;
  std::vector<std::string> notes;
  /// The steps' `shortened` lines of the items that arrived.
  std::vector<std::string> shortened;
  /// What the destination could not keep: the blocks left out, the timings lost, the
  /// autostart lines of programs written raw.
  std::vector<std::string> losses;
  /// "%s is cut short: %d of %d bytes present" for every item that arrived from an
  /// image cut short with only the part that is present.
  std::vector<std::string> cut;
  std::size_t done = 0;   ///< items that arrived
  std::size_t total = 0;  ///< items in the plan
  bool stopped = false;   ///< the sink asked to stop: only the first `done` items were dealt with
};

/// Runs the plan: every step in order, polling the sink between items and between the chunks
/// of a host file (a file stopped there is removed). On a move the
/// sources of the items that arrived are deleted together after the last write.
CopyOutcome RunCopy(const CopyPlan& plan, ProgressSink& sink);

}  // namespace tolvane
