// What a planned copy asks before anything is written: the files it would replace,
// whether an image takes the whole batch, and the names an image has to change.
#pragma once

#include <cstddef>
#include <vector>

#include "core/error.hpp"
#include "ops/copy_run.hpp"

namespace tolvane {

/// For a TR-DOS or tape image destination, fills in what each step becomes there: the
/// name the image holds (a `shortened` line when it is cut to 8 or 10 characters or
/// loses a character, or when it takes a distinct form in `zxName` because another
/// file of the batch would land under the same name and type), and for TR-DOS images the sectors, the files of the same name
/// and type already there (a clash) and the image's room. Other destinations are left
/// as they are. Fails when the image cannot be read.
Status PlanImageTargets(CopyPlan& plan);

/// Applies the answers to the overwrite question, one per entry of `plan.clashes`:
/// true replaces the file there, false leaves the item out of the batch. The clash
/// lists are emptied.
void ResolveClashes(CopyPlan& plan, const std::vector<bool>& overwrite);

/// How many of the files that take room in a TR-DOS image fit, taken in order.
struct FitCheck {
  std::size_t fit = 0;
  std::size_t total = 0;
  bool all() const { return fit == total; }
};

/// Walks the steps in order against the image's free entries and sectors, counting the
/// room of the files a step replaces as free; the first file that does not fit ends
/// the count. Every file fits into a destination without a room.
FitCheck CheckFit(const CopyPlan& plan);

/// Leaves out every file that takes room after the first `fit` of them; items that
/// will fail on their own stay, to be reported.
void KeepFitting(CopyPlan& plan, std::size_t fit);

}  // namespace tolvane
