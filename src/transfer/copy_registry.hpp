// The copy registry: which handler copies or moves items between two kinds of panel.
#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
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

/// The names of items that would replace existing files in a host or ZIP destination,
/// in item order. With useZXNames the names are the host names an image file is
/// exported under (Hobeta or raw); otherwise the items' own names made safe.
Result<std::vector<std::string>> CheckExistingFiles(const Panel& dst, const std::vector<ItemPtr>& items,
                                                    bool hobeta, bool useZXNames);

}  // namespace tolvane
