// Reading and writing back the image file behind an image source.
#include "sources/image_source.hpp"

#include <fmt/format.h>

namespace tolvane {

Status WriteBackLink::Write(const PanelItem& item, ByteSpan data) const {
  if (!target_) return Fail("item is read-only");
  // The identity is taken with data, so the container can compare the bytes the editor loaded with
  // what it finds when it reads itself again.
  return target_->WriteBack(ListedIdentity(item, true), data);
}

ImageSourceBase::ImageSourceBase(std::string path, SourcePtr parentSource, std::string formatName,
                                 std::uint64_t maxBytes)
    : sourcePath(std::move(path)), parent(std::move(parentSource)), format(std::move(formatName)), maxBytes_(maxBytes) {}

Result<Bytes> ImageSourceBase::ReadFile(const std::string&, std::uint64_t) {
  return Errorf("ReadFile not applicable for {} nested", format);
}

Status ImageSourceBase::WriteFile(const std::string&, ByteSpan) {
  return Errorf("WriteFile not applicable for {} nested", format);
}

Result<Bytes> ImageSourceBase::readImage() const {
  if (!parent) return Fail("parent panel is nil");
  return ReadImageFile(*parent, sourcePath, format, maxBytes_);
}

std::string ImageSourceBase::imageName() const {
  const auto slash = sourcePath.find_last_of('/');
  // "disks/game.trd" gives "game.trd"; a path without '/' comes back whole.
  return slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
}

Status ImageSourceBase::checkGrowth(std::uint64_t newSize) const {
  // A size equal to the limit still fits.
  if (newSize <= maxBytes_) return Ok();
  return Errorf("{} would grow past the largest {} image ({} bytes); not added", imageName(), format, maxBytes_);
}

std::string ImageSourceBase::UnacceptedCut() const {
  // AcceptLoss copies the current key, so the acceptance lasts only while later reads find the
  // same cut. A read that finds a different cut makes a new key and refuses writes again.
  if (cutKey_.empty() || cutKey_ == acceptedCut_) return "";
  return imageName();
}

void ImageSourceBase::setCut(const std::vector<CutItem>& cutItems, bool tail) {
  std::string key = tail ? "tail" : "";
  // The key holds the tail flag and each cut item's ID with its present and whole counts. For
  // example, a tail plus item "x" with 10 of 20 gives "tail|x:10/20", so an empty key means
  // nothing is cut.
  for (const CutItem& c : cutItems) key += fmt::format("|{}:{}/{}", c.id, c.cut.Present, c.cut.Whole);
  cutKey_ = std::move(key);
  if (cutKey_.empty()) {
    cutStatus_.clear();
  } else if (cutItems.size() == 1) {
    cutStatus_ = fmt::format(" | Cut short: {}", cutItems.front().name);
  } else if (cutItems.empty()) {
    cutStatus_ = " | Cut short";
  } else {
    cutStatus_ = fmt::format(" | Cut short: {} items", cutItems.size());
  }
}

Status ImageSourceBase::checkWritable() const {
  // Whatever the change, the image written looks whole: what was missing is gone for good.
  if (!UnacceptedCut().empty()) return Errorf("{} is cut short; nothing was written", imageName());
  return Ok();
}

std::string ImageSourceBase::cutStatus() const { return cutStatus_; }

Status ImageSourceBase::saveImage(ByteSpan bytes, const char* verb) {
  if (!parent) return Fail("parent panel is nil");
  if (auto ok = checkWritable(); !ok) return ok;
  if (auto fits = checkGrowth(bytes.size()); !fits) return Errorf("{} {}: {}", verb, format, fits.error().message);
  if (auto ok = parent->WriteFile(sourcePath, bytes); !ok) return Errorf("{} {}: {}", verb, format, ok.error().message);
  // Writing changes the file, so the loaded items are dropped and the next load reads the written
  // image.
  invalidate();
  return Ok();
}

WriteBackLink ImageSourceBase::writeBackLink() {
  std::shared_ptr<DataSource> self = weak_from_this().lock();
  if (!self) return WriteBackLink();
  // The aliasing constructor shares ownership of the whole source while pointing at its
  // ItemWriteBack part, so a held link keeps the source alive. Without an owning shared_ptr the
  // link is empty and Write refuses the item as read-only.
  return WriteBackLink(std::shared_ptr<ItemWriteBack>(self, static_cast<ItemWriteBack*>(this)));
}

}  // namespace tolvane
