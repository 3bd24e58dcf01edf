// What the copy and move handlers share: questions, host target names, the batch run and its completion.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

class App;
class Panel;

/// At most this many per-item errors are listed in the summary.
inline constexpr std::size_t kMaxListedErrors = 5;

/// "Copy" or "Move".
std::string TransferVerb(bool move);

/// "%s %s to %s?" for one item, "%s %d items to %s?" for several; the text is
/// ready for a colour-tagged dialog.
std::string CopyQuestion(const std::vector<ItemPtr>& items, const Panel& dst, bool move);

/// The overwrite question for names that already exist (at least one), tag-safe.
std::string OverwriteQuestion(const std::vector<std::string>& names);

/// "Errors %s items:\n%s" with at most five lines and "... and %d more errors",
/// as plain text (the caller escapes it for a tagged dialog).
std::string ErrorSummary(const std::vector<std::string>& errors, bool move);

/// True when both panels show the same kind, path and place inside a container.
bool SamePlace(const Panel& a, const Panel& b);

/// A name made from image data turned into one entry of a host directory:
/// '/' and NUL become '_', an empty name becomes "_", "." and ".." become "_" and "__".
std::string SafeHostName(const std::string& name);

/// The name with "_N" put before its extension ("Raw Data_2.Raw Data").
std::string NumberedName(const std::string& name, int n);

/// Where each item of a batch lands in a host directory or ZIP archive.
struct TargetPlan {
  /// One name per item, in item order; "" for items that are skipped.
  std::vector<std::string> names;
  /// Names of non-directory items that already exist in the destination, in item order.
  std::vector<std::string> existing;
  /// "%s: saved as %s" for every item whose name had to be changed.
  std::vector<std::string> notes;
};

/// How an item would be named without the destination in view (candidate, may be "" to skip),
/// and whether it is a directory.
struct TargetCandidate {
  std::string name;
  bool isDir = false;
};

/// Plans the names for a host ("filesystem") or "zip" destination: unsafe names are
/// made safe, later items whose name an earlier item of the batch already takes get a
/// numbered name that is free in the destination, and pre-existing names are listed.
/// For any other destination the names are the candidates unchanged. Fails when a
/// ZIP destination cannot be listed.
Result<TargetPlan> PlanTargets(const Panel& dst, const std::vector<ItemPtr>& items,
                               const std::vector<TargetCandidate>& candidates);

/// Collected outcome of a batch, filled on the batch thread and shown on the UI thread.
struct TransferLog {
  std::vector<std::string> errors;
  std::vector<std::string> notes;
};

/// Work for one item on the batch thread; records failures in the log.
using TransferStep = std::function<void(std::size_t index, const ItemPtr& item, TransferLog& log)>;

/// Runs the steps under the progress box ("Copying files" / "Moving files"), one per
/// item in order, then queues the completion step onto the UI thread and waits for it.
void RunTransfer(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                 std::vector<ItemPtr> items, bool move, TransferLog initial, TransferStep step);

/// The completion step: source cursor and scrolling kept, marks cleared, both panels
/// refreshed, other panels on the same places reloaded, notes and errors shown.
void CompleteTransfer(App& app, Panel& src, Panel& dst, bool move, const TransferLog& log);

/// After a successful import on a move: deletes the item from the source and records a failure.
void DeleteMovedItem(App& app, DataSource& src, const PanelItem& item, TransferLog& log);

/// True when moving the item would delete the container the destination lives in
/// (a host image moved into its own panel).
bool IsContainerOf(const SourcePtr& dst, const PanelItem& item);

/// Joins a directory and a name with one slash.
std::string JoinHostPath(const std::string& dir, const std::string& name);

/// A view of an item under another name; everything else goes to the wrapped item.
class RenamedItem : public PanelItem {
 public:
  RenamedItem(ItemPtr inner, std::string name) : inner_(std::move(inner)), name_(std::move(name)) {}
  std::string ID() const override { return inner_->ID(); }
  std::string String() const override { return name_; }
  ItemMetadata GetMetadata() const override { return inner_->GetMetadata(); }
  Result<std::unique_ptr<ByteReader>> GetReader() const override { return inner_->GetReader(); }
  Status Write(ByteSpan data) override { return inner_->Write(data); }
  const ItemPtr& Inner() const { return inner_; }

 private:
  ItemPtr inner_;
  std::string name_;
};

}  // namespace tolvane
