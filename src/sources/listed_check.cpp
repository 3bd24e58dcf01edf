// Checks that a change still aims at the item the panel listed.
#include "sources/listed_check.hpp"

namespace tolvane {

std::unexpected<Error> ChangedOnDisk(const std::string& name) {
  return Errorf("{} has changed on disk since it was listed; nothing was written", name);
}

namespace {

// Every container item keeps its bytes in memory; the limit only guards the contract.
constexpr std::size_t kHeldItemLimit = std::size_t{1} << 30;

}  // namespace

ListedItem ListedIdentity(const PanelItem& item, bool withData) {
  ListedItem listed{item.ID(), item.String(), std::nullopt};
  if (withData) {
    if (auto bytes = ReadItemBytes(item, kHeldItemLimit)) listed.Data = std::move(*bytes);
  }
  return listed;
}

Status CheckStillListed(const ListedItem& listed, const PanelItem* fresh) {
  if (fresh == nullptr || fresh->ID() != listed.ID) return ChangedOnDisk(listed.Name);
  if (listed.Data) {
    auto now = ReadItemBytes(*fresh, kHeldItemLimit);
    if (!now || *now != *listed.Data) return ChangedOnDisk(listed.Name);
  }
  return Ok();
}

}  // namespace tolvane
