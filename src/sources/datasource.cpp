// Shared pieces of the source contract: readers and name helpers.
#include "sources/datasource.hpp"

#include <algorithm>
#include <cstring>

#include "core/read_watch.hpp"

namespace tolvane {

namespace {

std::unexpected<Error> moreThan(std::size_t limit) { return Fail(OverLimitMessage(limit)); }

}  // namespace

std::string OverLimitMessage(std::size_t limit) { return fmt::format("more than {} bytes", limit); }

// Reads 64K chunks into a stack buffer and checks the limit before appending, so the output never
// exceeds `limit`. With a limit of 100000, the second full chunk (131072 in total) fails.
// KeepReading can stop the loop after any chunk.
Result<Bytes> ByteReader::ReadAll(std::size_t limit) {
  Bytes out;
  std::uint8_t buf[65536];
  for (;;) {
    auto n = Read(buf);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    if (out.size() + *n > limit) return moreThan(limit);
    out.insert(out.end(), buf, buf + *n);
    if (!KeepReading(*n)) return Fail(std::string(kReadStoppedMessage));
  }
  return out;
}

Result<std::size_t> MemoryReader::Read(std::span<std::uint8_t> buf) {
  // Once all data has been read, n is 0, which the ByteReader contract treats as the end.
  std::size_t n = std::min(buf.size(), data_.size() - pos_);
  if (n > 0) std::memcpy(buf.data(), data_.data() + pos_, n);
  pos_ += n;
  return n;
}

Result<Bytes> MemoryReader::ReadAll(std::size_t limit) {
  // Checks the remaining size before copying anything. On failure, pos_ stays where it was.
  if (data_.size() - pos_ > limit) return moreThan(limit);
  Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(pos_), data_.end());
  pos_ = data_.size();
  return out;
}

std::string CutShortNote(const std::string& name, const CutShort& cut) {
  return fmt::format("{} is cut short: {} of {} bytes present", name, cut.Present, cut.Whole);
}

Result<std::uint64_t> DataSource::FileSize(const std::string& id) {
  return Errorf("{}: not a file of this source", id);
}

Result<Bytes> ReadImageFile(DataSource& parent, const std::string& id, std::string_view format,
                            std::uint64_t maxBytes) {
  // The size comes from FileSize, so an oversized file fails before a byte is read. The message
  // shows only the last path part: "games/x.trd" becomes "x.trd".
  auto size = parent.FileSize(id);
  if (!size) return std::unexpected(size.error());
  if (*size > maxBytes) {
    const auto slash = id.rfind('/');
    const std::string name = slash == std::string::npos ? id : id.substr(slash + 1);
    return Errorf("{} is too large to be a {} image ({} bytes)", name, format, *size);
  }
  return parent.ReadFile(id, maxBytes);
}

Result<Bytes> ReadItemBytes(const PanelItem& item, std::size_t limit) {
  auto reader = item.GetReader();
  if (!reader) return std::unexpected(reader.error());
  auto data = (*reader)->ReadAll(limit);
  (*reader)->Close();
  return data;
}

std::string ExtensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  // A dot followed by a slash lies in a directory part: "a.b/c" gives "", while "x.tar.gz" gives
  // ".gz".
  if (name.find('/', dot) != std::string::npos) return "";
  return name.substr(dot);
}

std::vector<Status> DataSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  std::vector<Status> out;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // The default stores each item with its own ImportItem call, so there is no shared final
    // write.
    if (gate && !gate(i)) break;
    out.push_back(ImportItem(*batch[i].Item, batch[i].TargetName));
  }
  return out;
}

std::vector<Status> RunImportBatch(const std::vector<ImportRequest>& batch, const BatchGate& gate,
                                   const std::function<Status(const ImportRequest&)>& add,
                                   const std::function<Status()>& write) {
  std::vector<Status> out;
  // When no add succeeded, write is skipped, so a batch of failures changes nothing.
  bool any = false;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (gate && !gate(i)) break;
    out.push_back(add(batch[i]));
    any = any || out.back().has_value();
  }
  if (!any) return out;
  if (auto st = write(); !st) {
    for (auto& s : out) {
      // Only statuses that had succeeded take the write error. Items that failed on their own keep
      // their error.
      if (s) s = std::unexpected(st.error());
    }
  }
  return out;
}

std::string SafeEntryName(std::string name) {
  for (auto& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  // "a/b" becomes "a_b", ".." becomes "_..", and "" becomes "_".
  if (name.empty() || name == "." || name == "..") name.insert(name.begin(), '_');
  return name;
}

std::string ToLowerASCII(std::string s) {
  for (auto& c : s) {
    // Bytes outside 'A'..'Z' are left as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace tolvane
