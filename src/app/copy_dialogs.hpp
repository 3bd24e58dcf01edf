// The copy and move dialogs: the question (with the export form where the route offers
// one), the overwrite question, and the batch run of the planned copy with its completion.
#pragma once

#include <optional>

#include <string>
#include <vector>

#include "app/panel.hpp"
#include "core/error.hpp"
#include "ops/copy_run.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

class App;
class Panel;

/// Copies (move = false) or moves the items from the source panel to the destination
/// panel: asks, plans, asks about replaced files, runs on the batch thread, reports.
void StartCopy(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move);

/// "Copy" or "Move".
std::string TransferVerb(bool move);

/// "%s %s to %s?" for one item, "%s %d items to %s?" for several; the text is
/// ready for a colour-tagged dialog.
std::string CopyQuestion(const std::vector<ItemPtr>& items, const Panel& dst, bool move);

/// Cells a name or list line takes at most in a copy dialog; longer ones are cut with "…".
inline constexpr int kDialogLineCells = 60;

/// The line cut to kDialogLineCells.
std::string FitForDialog(const std::string& line);

/// The overwrite question about the first of the names that already exist (at least
/// one): several are listed, at most five, then "... and %d more"; tag-safe.
std::string OverwriteQuestion(const std::vector<std::string>& names);

/// "%d names were shortened:" with at most five of the lines, each cut to fit; tag-safe.
std::string ShortenedSummary(const std::vector<std::string>& lines);

/// The names of items that would replace existing files in a host or ZIP destination,
/// in item order, under the items' own names made safe.
Result<std::vector<std::string>> CheckExistingFiles(const Panel& dst, const std::vector<ItemPtr>& items);

/// Runs the plan under the progress box, then completes on the UI thread.
void RunPlannedCopy(App& app, Panel& src, Panel& dst, CopyPlan plan);

/// Listings of the two sides read where the copy ran, once it ended; a side whose
/// listing is missing or whose panel shows another source by then is read again here.
struct CopyListings {
  SourcePtr src, dst;
  std::optional<Result<Listing>> srcListing, dstListing;
};

/// The completion step: cursors and scrolling kept, the source's marks cleared, both
/// panels listed again, other panels on the same places reloaded, notes and errors shown.
void CompleteCopy(App& app, Panel& src, Panel& dst, bool move, const CopyOutcome& outcome,
                  CopyListings listings = {});

}  // namespace tolvane
