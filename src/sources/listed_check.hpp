// The check every change aimed at a listed item makes on the container as read again
// just before writing: is the item there still the one the panel listed?
#pragma once

#include <optional>
#include <string>

#include "sources/datasource.hpp"

namespace tolvane {

/// "%s has changed on disk since it was listed; nothing was written".
[[nodiscard]] std::unexpected<Error> ChangedOnDisk(const std::string& name);
/// Whether an error is ChangedOnDisk's: the container must be listed again.
bool IsChangedOnDisk(const Error& e);

/// Optional capability of items whose ID names a place but not what is there (a ZIP
/// entry's path): a stamp that changes whenever the content does (size, CRC, time).
class ContentStamped {
 public:
  virtual ~ContentStamped() = default;
  virtual std::string ContentStamp() const = 0;
};

/// The content stamp of a stamped item; "" for any other.
std::string ContentStampOf(const PanelItem& item);

/// What a write aimed at one listed item expects to find: the item's ID (for the
/// image sources the ID carries name, type, length and position) and, for an edit,
/// the bytes the editor loaded, or for a stamped item its content stamp.
struct ListedItem {
  std::string ID;
  std::string Name;  ///< for the message
  std::optional<Bytes> Data;
  std::string Stamp;
};

/// The listed identity of an item, with its bytes when `withData` (an edit). A stamped
/// item reads its bytes from its container when asked, so its stamp stands for them.
ListedItem ListedIdentity(const PanelItem& item, bool withData);

/// Ok when `fresh` (the item at the listed place in the container as read just now;
/// null when there is none) is still the listed one; else ChangedOnDisk.
Status CheckStillListed(const ListedItem& listed, const PanelItem* fresh);

/// Ok when every ID names an item of `fresh` (the container as read just now) with the
/// content stamp it had in `before` (the listing the panel was given); else
/// ChangedOnDisk for the first that does not, named as in `before`.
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
  auto find = [](const std::vector<T>& list, const std::string& id) -> const PanelItem* {
    for (const auto& item : list) {
      if (detail::asItem(item).ID() == id) return &detail::asItem(item);
    }
    return nullptr;
  };
  for (const auto& id : ids) {
    const PanelItem* now = find(fresh, id);
    const PanelItem* listed = find(before, id);
    if (now != nullptr && (listed == nullptr || ContentStampOf(*listed) == ContentStampOf(*now))) continue;
    return ChangedOnDisk(listed != nullptr ? listed->String() : id);
  }
  return Ok();
}

}  // namespace tolvane
