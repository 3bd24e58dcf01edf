// Checks that a change still aims at the item the panel listed.
#include "sources/listed_check.hpp"

namespace tolvane {

namespace {

constexpr std::string_view kChangedOnDisk = " has changed on disk since it was listed; nothing was written";

}  // namespace

std::unexpected<Error> ChangedOnDisk(const std::string& name) { return Fail(name + std::string(kChangedOnDisk)); }

bool IsChangedOnDisk(const Error& e) { return e.message.ends_with(kChangedOnDisk); }

namespace {

// Every container item keeps its bytes in memory; the limit only guards the contract.
constexpr std::size_t kHeldItemLimit = std::size_t{1} << 30;

}  // namespace

std::string ContentStampOf(const PanelItem& item) {
  const auto* stamped = dynamic_cast<const ContentStamped*>(&item);
  return stamped != nullptr ? stamped->ContentStamp() : std::string();
}

ListedItem ListedIdentity(const PanelItem& item, bool withData) {
  ListedItem listed{item.ID(), item.String(), std::nullopt, ContentStampOf(item)};
  if (withData && listed.Stamp.empty()) {
    if (auto bytes = ReadItemBytes(item, kHeldItemLimit)) listed.Data = std::move(*bytes);
  }
  return listed;
}

Status CheckStillListed(const ListedItem& listed, const PanelItem* fresh) {
  if (fresh == nullptr || fresh->ID() != listed.ID) return ChangedOnDisk(listed.Name);
  if (ContentStampOf(*fresh) != listed.Stamp) return ChangedOnDisk(listed.Name);
  if (listed.Data) {
    auto now = ReadItemBytes(*fresh, kHeldItemLimit);
    if (!now || *now != *listed.Data) return ChangedOnDisk(listed.Name);
  }
  return Ok();
}

}  // namespace tolvane
