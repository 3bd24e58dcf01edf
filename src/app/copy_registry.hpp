// The copy dialogs: which handler copies or moves items between two kinds of panel, its
// questions, and the batch run with its completion step.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "ops/copy_plan.hpp"
#include "sources/datasource.hpp"

namespace tolvane {

class App;
class Panel;

/// The kinds of the source and the destination panel.
struct CopyRoute {
  PanelType Src;
  PanelType Dst;
  auto operator<=>(const CopyRoute&) const = default;
};

/// Copies (move = false) or moves the items from the source panel to the destination
/// panel; asks its own questions and reports to the user itself.
using CopyHandler =
    std::function<void(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move)>;

class CopyRegistry {
 public:
  /// Records the handler for a route; a later registration replaces an earlier one.
  void Register(const PanelType& src, const PanelType& dst, CopyHandler handler);
  /// The handler for the route, or defaultCopyHandler when none is registered.
  CopyHandler Get(const PanelType& src, const PanelType& dst) const;
  /// The routes in registration order.
  const std::vector<CopyRoute>& Routes() const { return order_; }

 private:
  std::map<CopyRoute, CopyHandler> handlers;
  std::vector<CopyRoute> order_;
};

std::shared_ptr<CopyRegistry> NewCopyRegistry();

/// Host files into images, image files out to host directories, and the few routes
/// that the default handler serves explicitly.
void RegisterDefaultCopyHandlers(CopyRegistry& registry);

/// Hands every item to the destination source's ImportItem (after the question, the
/// same-place check and, for host and ZIP destinations, the overwrite question).
void defaultCopyHandler(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move);

/// Host files into TR-DOS and tape images: the question, then every item imported
/// (Hobeta host files unpacked), each host file deleted after its import on a move.
void fsToZxCopyHandler(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move);

/// Asks the copy question, with the choice between Hobeta and "Binary (Raw)" for
/// TR-DOS sources (and DSK files with a +3DOS header), then runs performZxToFsCopy.
void zxToFsCopyHandler(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool move);

/// The overwrite check and the background run that writes one host file per item.
void performZxToFsCopy(App& app, Panel& src, Panel& dst, const std::vector<ItemPtr>& items, bool hobeta,
                       bool move);

/// The names of items that would replace existing files in a host or ZIP destination,
/// in item order. With useZXNames the names are the host names an image file is
/// exported under (Hobeta or raw); otherwise the items' own names made safe.
Result<std::vector<std::string>> CheckExistingFiles(const Panel& dst, const std::vector<ItemPtr>& items,
                                                    bool hobeta, bool useZXNames);

/// "Copy" or "Move".
std::string TransferVerb(bool move);

/// "%s %s to %s?" for one item, "%s %d items to %s?" for several; the text is
/// ready for a colour-tagged dialog.
std::string CopyQuestion(const std::vector<ItemPtr>& items, const Panel& dst, bool move);

/// The overwrite question for names that already exist (at least one), tag-safe.
std::string OverwriteQuestion(const std::vector<std::string>& names);

/// Work for one item on the batch thread; records failures in the log.
using TransferStep = std::function<void(std::size_t index, const ItemPtr& item, TransferLog& log)>;

/// Runs the steps under the progress box ("Copying files" / "Moving files"), one per
/// item in order, then queues the completion step onto the UI thread and waits for it.
void RunTransfer(App& app, const std::shared_ptr<Panel>& src, const std::shared_ptr<Panel>& dst,
                 std::vector<ItemPtr> items, bool move, TransferLog initial, TransferStep step);

/// The completion step: source cursor and scrolling kept, marks cleared, both panels
/// refreshed, other panels on the same places reloaded, notes and errors shown.
void CompleteTransfer(App& app, Panel& src, Panel& dst, bool move, const TransferLog& log);

}  // namespace tolvane
