// The base of every source that lists the inside of one image file held by its
// parent (TRD, SCL, TAP, TZX, SNA, Z80, DSK), and the one way items of a container
// write their edited content back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/datasource.hpp"
#include "sources/listed_check.hpp"

namespace tolvane {

/// A container that takes an item's edited content back. It reads itself afresh,
/// checks that the item there is still the listed one (`ListedItem`, bytes included)
/// and only then writes; otherwise nothing is written and the change is refused
/// with "%s has changed on disk since it was listed; nothing was written".
class ItemWriteBack {
 public:
  virtual ~ItemWriteBack() = default;
  virtual Status WriteBack(const ListedItem& listed, ByteSpan data) = 0;
};

/// An item's link to its container's write-back. Items are values that may outlive
/// the panel that listed them (an open editor keeps one): the link keeps the source
/// alive, so the edit still lands in its container. Sources therefore keep their own
/// items unlinked and hand out linked copies; an item without a link is read-only.
class WriteBackLink {
 public:
  WriteBackLink() = default;
  explicit WriteBackLink(std::shared_ptr<ItemWriteBack> target) : target_(std::move(target)) {}
  /// Hands `item` as listed and its new content to the container.
  Status Write(const PanelItem& item, ByteSpan data) const;

 private:
  std::shared_ptr<ItemWriteBack> target_;
};

/// What every image source shares: the image's place in its parent, the refusals of
/// what an image is not (a folder, a parent of files), reading the image with its
/// format's size limit and writing it back whole, and the refusal of writes into an
/// image cut short whose loss the user has not accepted.
class ImageSourceBase : public DataSource, public Invalidatable, public ItemWriteBack, public CutShortImage {
 public:
  /// The parent's path, or the image's own name when there is no parent.
  std::string GetPath() const override { return parent ? parent->GetPath() : sourcePath; }
  /// The image's ID in its parent, so that leaving the image selects it again.
  std::string GetVirtualDir() const override { return sourcePath; }
  SourcePtr GetParentSource() override { return parent; }
  /// Images list in their own order: nothing sorts.
  std::map<int, bool> GetSortableColumns() const override { return {}; }
  void Sort(int, bool) override {}
  bool CanNavigateInto(const std::string&) override { return false; }
  Result<Navigation> NavigateInto(const std::string&) override { return Fail("item not navigable"); }
  using DataSource::ImportItem;
  Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) override;
  Status WriteFile(const std::string& id, ByteSpan data) override;
  /// How many times the image file was read and parsed so far.
  std::size_t ImageReads() const { return imageReads; }
  std::string UnacceptedCut() const override;
  void AcceptLoss() override { acceptedCut_ = cutKey_; }

 protected:
  /// `format` names the image in messages ("TRD"); `maxBytes` is the largest valid file.
  ImageSourceBase(std::string path, SourcePtr parentSource, std::string format, std::uint64_t maxBytes);

  /// The image as it is now in the parent, refused unread when larger than the format allows.
  Result<Bytes> readImage() const;
  /// Writes the whole new image through the parent and drops the loaded items; a
  /// failure reads "<verb> <format>: <why>". An image larger than the format allows,
  /// which this program would then refuse to open, is never written; nor is one whose
  /// last read found it cut short, unless the user accepted the loss ("%s is cut
  /// short; nothing was written").
  Status saveImage(ByteSpan image, const char* verb = "failed to save");
  /// Fails with "%s would grow past the largest %s image (%d bytes); not added" when
  /// the image would be larger than its format allows.
  Status checkGrowth(std::uint64_t newSize) const;
  /// The link this source's items write back through; none while the source is not
  /// yet owned by a shared_ptr.
  WriteBackLink writeBackLink();
  /// The image's file name, for messages.
  std::string imageName() const;
  /// Records what the last read found cut: the items that reach past the end of the
  /// image (name, ID and what is present) and whether it ends inside a part that no
  /// item shows. An empty list and no tail: the image is whole.
  struct CutItem {
    std::string name;
    std::string id;
    CutShort cut;
  };
  void setCut(const std::vector<CutItem>& cutItems, bool tail);
  /// " | Cut short" for the status line, with the one cut item's name or the count of
  /// cut items; "" for a whole image.
  std::string cutStatus() const;
  /// True when the last read found the image cut short.
  bool isCut() const { return !cutKey_.empty(); }
  /// Fails with "%s is cut short; nothing was written" unless the image, as last read,
  /// is whole or the user accepted the loss.
  Status checkWritable() const;

  std::string sourcePath;
  SourcePtr parent;
  std::string format;  ///< "TRD", "TAP", ... as messages name the image
  std::size_t imageReads = 0;  ///< see ImageReads
  /// Set by parseItems when the image ends inside a part that no listed item shows
  /// (a tape's last length word, a block header without its length); cleared before.
  bool cutTail = false;

 private:
  std::uint64_t maxBytes_;
  std::string cutKey_;       ///< what the last read found cut; "" when whole
  std::string acceptedCut_;  ///< the cut whose loss the user accepted
  std::string cutStatus_;
};

/// An image source whose items are `Item`s: it reads and parses the image afresh for
/// every listing and lookup (unless the parent's stamp shows the file unchanged since
/// the last read), remembers the listing the panel was given, refuses IDs
/// that are no longer in the image, and runs every item's write-back through the
/// check that the item is still the listed one.
template <class Item>
class ImageSource : public ImageSourceBase {
 public:
  Result<std::vector<DisplayRow>> GetDisplayRows() override;
  Result<ItemPtr> GetItem(const std::string& id) override;
  /// The items in listing order. An ID that names no item of the image as it is now
  /// fails as changed on disk: a copy never leaves a listed item out silently.
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) override;
  void invalidate() override {
    items.clear();
    loadedStamp_.reset();
  }
  /// Reads the image again; when the listed item is still there, writes the image
  /// with its new content (`withItemData`) through the parent.
  Status WriteBack(const ListedItem& listed, ByteSpan data) override;

 protected:
  using ImageSourceBase::ImageSourceBase;

  /// The items of an image's bytes; a format keeps what its status line shows.
  virtual Result<std::vector<std::shared_ptr<Item>>> parseItems(ByteSpan image) = 0;
  /// One listing row.
  virtual DisplayRow rowOf(const Item& item) const = 0;
  /// The image of the last load with `fresh` (an item of that load) holding `data`.
  virtual Result<Bytes> withItemData(const Item& fresh, ByteSpan data);

  /// Reads and parses the image afresh, unless the parent vouches with an unchanged
  /// stamp that the image is as it was at the last load; `items` then holds its items
  /// and `imageBytes` its bytes.
  Status ensureLoaded();
  /// A copy of a loaded item linked to this source's write-back, for handing out.
  ItemPtr handOut(const std::shared_ptr<Item>& item);
  /// Ok when every ID names an item of the last load; else changed on disk, named as
  /// the panel listed it.
  Status checkListed(const std::vector<std::string>& ids) const { return CheckAllListed(shown, items, ids); }
  /// The item of the last load with this ID, or null.
  std::shared_ptr<Item> findLoaded(const std::string& id) const;
  /// Why an ID names no item of the last load: an item the panel was shown has
  /// changed on disk (named as listed); any other ID is "item not found: %s".
  Error missingItem(const std::string& id) const;

  std::vector<std::shared_ptr<Item>> items;
  /// The items of the last listing the panel was given, for naming stale IDs.
  std::vector<std::shared_ptr<Item>> shown;
  Bytes imageBytes;  ///< the bytes of the last load

 private:
  /// The image file's stamp when it was last read and parsed; none when not known.
  std::optional<FileStamp> loadedStamp_;
};

// --- implementation ---

template <class Item>
Status ImageSource<Item>::ensureLoaded() {
  // Taken before the read: a write during the read leaves a newer stamp behind.
  std::optional<FileStamp> stamp = parent ? parent->StampOf(sourcePath) : std::nullopt;
  if (stamp && loadedStamp_ && *stamp == *loadedStamp_) return Ok();
  loadedStamp_.reset();
  auto bytes = readImage();
  if (!bytes) return std::unexpected(bytes.error());
  const bool tailBefore = cutTail;
  cutTail = false;
  auto parsed = parseItems(*bytes);
  if (!parsed) {
    cutTail = tailBefore;
    return std::unexpected(parsed.error());
  }
  imageBytes = std::move(*bytes);
  items = std::move(*parsed);
  std::vector<CutItem> cut;
  for (const auto& item : items) {
    if (auto c = item->GetMetadata().Cut) cut.push_back({item->String(), item->ID(), *c});
  }
  setCut(cut, cutTail);
  ++imageReads;
  loadedStamp_ = stamp;
  return Ok();
}

template <class Item>
std::shared_ptr<Item> ImageSource<Item>::findLoaded(const std::string& id) const {
  for (const auto& item : items) {
    if (item->ID() == id) return item;
  }
  return nullptr;
}

template <class Item>
Error ImageSource<Item>::missingItem(const std::string& id) const {
  for (const auto& item : shown) {
    if (item->ID() == id) return ChangedOnDisk(item->String()).error();
  }
  return Error{"item not found: " + id};
}

template <class Item>
ItemPtr ImageSource<Item>::handOut(const std::shared_ptr<Item>& item) {
  if constexpr (requires(Item& it) { it.Writer; }) {
    auto linked = std::make_shared<Item>(*item);
    linked->Writer = writeBackLink();
    return linked;
  } else {
    return item;
  }
}

template <class Item>
Result<std::vector<DisplayRow>> ImageSource<Item>::GetDisplayRows() {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  std::vector<DisplayRow> rows;
  rows.reserve(items.size());
  for (const auto& item : items) {
    rows.push_back(rowOf(*item));
    // An item that reaches past the end of a cut image shows in red.
    if (item->GetMetadata().Cut) rows.back().CustomColor = colors::Red;
  }
  shown = items;
  return rows;
}

template <class Item>
Result<ItemPtr> ImageSource<Item>::GetItem(const std::string& id) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  if (auto item = findLoaded(id)) return handOut(item);
  return std::unexpected(missingItem(id));
}

template <class Item>
Result<std::vector<ItemPtr>> ImageSource<Item>::GetItems(const std::vector<std::string>& ids) {
  if (auto ok = ensureLoaded(); !ok) return std::unexpected(ok.error());
  if (auto same = checkListed(ids); !same) return std::unexpected(same.error());
  std::vector<ItemPtr> out = ItemsWithIDs(items, ids);
  for (auto& item : out) item = handOut(std::static_pointer_cast<Item>(item));
  return out;
}

template <class Item>
Status ImageSource<Item>::WriteBack(const ListedItem& listed, ByteSpan data) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  const auto fresh = findLoaded(listed.ID);
  if (auto same = CheckStillListed(listed, fresh.get()); !same) return same;
  auto updated = withItemData(*fresh, data);
  if (!updated) return std::unexpected(updated.error());
  return saveImage(*updated);
}

template <class Item>
Result<Bytes> ImageSource<Item>::withItemData(const Item&, ByteSpan) {
  return Fail("item is read-only");
}

}  // namespace tolvane
