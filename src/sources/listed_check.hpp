// The check every change aimed at a listed item makes on the container as read again
// just before writing: is the item there still the one the panel listed?
#pragma once

#include <optional>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

/// "%s has changed on disk since it was listed; nothing was written".
[[nodiscard]] std::unexpected<Error> ChangedOnDisk(const std::string& name);

/// What a write aimed at one listed item expects to find: the item's ID (for the
/// container sources the ID carries name, type, length and position) and, for an
/// edit, the bytes the editor loaded.
struct ListedItem {
  std::string ID;
  std::string Name;  ///< for the message
  std::optional<Bytes> Data;
};

/// The listed identity of an item, with its bytes when `withData` (an edit).
ListedItem ListedIdentity(const PanelItem& item, bool withData);

/// Ok when `fresh` (the item at the listed place in the container as read just now;
/// null when there is none) is still the listed one; else ChangedOnDisk.
Status CheckStillListed(const ListedItem& listed, const PanelItem* fresh);

/// Ok when every ID names an item of `fresh` (the container as read just now); else
/// ChangedOnDisk for the first that does not, named as in `before` (the previous load).
template <class T>
Status CheckAllListed(const std::vector<T>& before, const std::vector<T>& fresh,
                      const std::vector<std::string>& ids);

// --- implementation ---

namespace detail {
inline const PanelItem& asItem(const PanelItem& item) { return item; }
template <class P>
const PanelItem& asItem(const std::shared_ptr<P>& item) {
  return *item;
}
}  // namespace detail

template <class T>
Status CheckAllListed(const std::vector<T>& before, const std::vector<T>& fresh,
                      const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    bool found = false;
    for (const auto& item : fresh) {
      if (detail::asItem(item).ID() == id) {
        found = true;
        break;
      }
    }
    if (found) continue;
    std::string name = id;
    for (const auto& item : before) {
      if (detail::asItem(item).ID() == id) {
        name = detail::asItem(item).String();
        break;
      }
    }
    return ChangedOnDisk(name);
  }
  return Ok();
}

}  // namespace tolvane
