// The blocks of a TZX image as a panel source.
#include "tape/datasource_tzx.hpp"

#include <algorithm>
#include <set>

#include "tape/tzx_converter.hpp"
#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"

namespace tolvane {

namespace {

// Accepts only the ASCII digits '0' to '9'. rewriteFile uses it to read the version string back
// into two numbers.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives the tape header that starts a run of converted blocks another name: a standard
// (0x10) or turbo (0x11) data block whose 19 bytes of tape data are a header (flag 0x00)
// gets the name and a checksum to match. Blocks without a header are left as they are.
void renameLeadingHeader(Bytes& blocks, const std::array<std::uint8_t, 10>& name) {
  // An empty run has no first block, so there is nothing to rename.
  if (blocks.empty()) return;
  std::size_t data = 0;
  std::size_t length = 0;
  // A standard block holds its tape data 5 bytes in and its 16-bit length at byte 3. A turbo block
  // holds its data 19 bytes in and a 24-bit length at byte 16. Each branch first checks that these
  // fields exist.
  if (blocks[0] == 0x10 && blocks.size() >= 5) {
    data = 5;
    length = LE16(blocks, 3);
  } else if (blocks[0] == 0x11 && blocks.size() >= 19) {
    data = 19;
    length = LE24(blocks, 16);
  } else {
    return;
  }
  // Only a full 19-byte tape block whose flag byte is 0x00 counts as a header, and only when all
  // 19 bytes are present in the run.
  if (length != 19 || blocks.size() < data + length || blocks[data] != 0x00) return;
  // The ten name bytes go two bytes into the tape data, over bytes data+2 to data+11.
  std::copy(name.begin(), name.end(), blocks.begin() + static_cast<std::ptrdiff_t>(data + 2));
  std::uint8_t sum = 0;
  // The checksum is the XOR of the 18 bytes from the flag byte on. It is written as the 19th byte,
  // so the renamed header still verifies.
  for (std::size_t i = data; i < data + 18; ++i) sum ^= blocks[i];
  blocks[data + 18] = sum;
}

}  // namespace

// The image is capped at the size limit for TZX images.
TZXDataSource::TZXDataSource(std::string path, SourcePtr parentSource)
    : ImageSource(std::move(path), std::move(parentSource), "TZX", MaxImageBytes("TZX")) {}

std::shared_ptr<TZXDataSource> NewTZXDataSource(const std::string& path, SourcePtr parent) {
  return std::make_shared<TZXDataSource>(path, std::move(parent));
}

// ValidateTZX runs on the entry before any source is built. The lambda only builds the source once
// validation passes.
Result<SourcePtr> OpenTZX(const std::string& id, SourcePtr parent) {
  return OpenValidatedImage(id, std::move(parent), ImageKind{"TZX", "image", MaxImageBytes("TZX")}, ValidateTZX,
                            [](const std::string& path, SourcePtr p) -> SourcePtr { return NewTZXDataSource(path, std::move(p)); });
}

std::vector<Column> TZXDataSource::GetColumns() const {
  return {{"Block Type", 30, colors::Yellow}, {"Length", 10, colors::Yellow}, {"Details", 0, colors::Yellow}};
}

Result<std::vector<std::shared_ptr<TZXItem>>> TZXDataSource::parseItems(ByteSpan file) {
  // Bytes 8 and 9 become major and minor, with the minor padded to two digits: bytes 1 and 20 give
  // "1.20". A file of 9 bytes or fewer leaves the version as it was.
  if (file.size() > 9) version = fmt::format("{}.{:02}", file[8], file[9]);
  auto blocks = ParseTZX(file);
  // A parse failure is passed on, and no items are built.
  if (!blocks) return std::unexpected(blocks.error());
  // Bytes after the last block that start no block of their own: the file is cut short there.
  const std::size_t tiled = blocks->empty() ? std::min(file.size(), kTZXHeaderSize)
                                            : static_cast<std::size_t>(blocks->back().BlockOffset) +
                                                  blocks->back().FullBlockData.size();
  // Example: the last block starts at 100 and is 50 bytes long, so it ends at 150. A 160-byte file
  // then counts as cut. With no blocks, only the header size (or the whole file, if smaller)
  // counts as covered.
  cutTail = tiled < file.size();
  std::vector<std::shared_ptr<TZXItem>> list;
  list.reserve(blocks->size());
  // The parsed blocks are moved into the items.
  for (TZXBlock& block : *blocks) list.push_back(std::make_shared<TZXItem>(std::move(block)));
  // A header's data comes from the next block, which lists as the header's file.
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    // The loop stops before the last item, because the last item has no next block to pair with.
    const auto& tape = list[i]->TapeFile;
    // Headerless blocks and headers without data are skipped. Otherwise the next block is linked
    // both ways: it gets the header's metadata, and the header records its ID.
    if (tape && !tape->IsHeaderless() && tape->Data) {
      list[i + 1]->HeaderOfData = list[i]->Metadata.ZX;
      list[i]->DataBlockID = list[i + 1]->ID();
    }
  }
  return list;
}

DisplayRow TZXDataSource::rowOf(const TZXItem& item) const {
  DisplayRow row;
  row.ID = item.ID();
  row.Name = fmt::format("{} (ID {})", item.BlockType, item.BlockID);
  // A block of size 0 shows an empty Length cell instead of "0".
  row.Cells = {{item.Size > 0 ? std::to_string(item.Size) : "", Align::Right, {}},
               {item.Details, Align::Left, {}}};
  return row;
}

Result<Bytes> TZXDataSource::withItemData(const TZXItem& fresh, ByteSpan data) {
  // The replacement block is built from the item's own fields plus the new data. Its errors are
  // passed on unchanged.
  auto block = TZXBlockWithEdit(fresh, data);
  if (!block) return std::unexpected(block.error());
  const std::int64_t offset = fresh.BlockOffset;
  // A negative offset, or a block that would run past the end of the image, is refused before
  // anything is copied.
  if (offset < 0 || static_cast<std::uint64_t>(offset) + block->size() > imageBytes.size()) {
    return Fail("data size mismatch, would exceed file bounds");
  }
  // The edit goes into a copy. imageBytes stays as it was, and the returned bytes are what gets
  // saved.
  Bytes out = imageBytes;
  std::copy(block->begin(), block->end(), out.begin() + offset);
  return out;
}

std::string TZXDataSource::GetStatusLine(int selectedCount) {
  std::int64_t total = 0;
  // The total is the sum of every listed block's duration, in milliseconds.
  for (const auto& item : items) total += item->DurationMs;
  const std::int64_t minutes = total / 60000;
  // Example: 125500 ms gives minutes = 2 and seconds = 125 - 120 = 5, shown as "02:05". Minutes
  // are not capped at two digits.
  const std::int64_t seconds = total / 1000 - 60 * minutes;
  std::string s =
      fmt::format("TZX v{} | Blocks: {} | Time: {:02}:{:02}", version, items.size(), minutes, seconds) +
      cutStatus();
  if (selectedCount > 0) s += fmt::format(" | Selected: {}", selectedCount);
  return s;
}

Status TZXDataSource::DeleteItems(const std::vector<std::string>& ids) {
  // The image must be loaded before the IDs can be checked against the listing.
  if (auto ok = ensureLoaded(); !ok) return ok;
  if (auto same = checkListed(ids); !same) return same;
  // The set also drops duplicate IDs, so naming a block twice deletes it once.
  const std::set<std::string> doomed(ids.begin(), ids.end());
  std::vector<std::shared_ptr<TZXItem>> kept;
  for (const auto& item : items) {
    if (!doomed.contains(item->ID())) kept.push_back(item);
  }
  // When no listed ID matched, the file is not rewritten.
  if (kept.size() == items.size()) return Ok();
  return rewriteFile(kept);
}

Status TZXDataSource::rewriteFile(const std::vector<std::shared_ptr<TZXItem>>& kept) {
  // The header defaults to 1.13 unless the version string has exactly the form d.dd. "1.20" gives
  // 1 and 20, while a five-character version such as "10.05", or an empty one, falls back to the
  // default.
  std::uint8_t major = 1, minor = 13;
  if (version.size() == 4 && isDigit(version[0]) && version[1] == '.' && isDigit(version[2]) &&
      isDigit(version[3])) {
    major = static_cast<std::uint8_t>(version[0] - '0');
    minor = static_cast<std::uint8_t>((version[2] - '0') * 10 + (version[3] - '0'));
  }
  // The kept blocks are written after a fresh header, in list order. Each block is written as its
  // full block bytes.
  Bytes out = TZXFileHeader(major, minor);
  for (const auto& item : kept) out.insert(out.end(), item->FullBlockData.begin(), item->FullBlockData.end());
  return saveImage(out);
}

// The target name is not used. The item is converted and its blocks are appended to the end of the
// tape.
Status TZXDataSource::ImportItem(const PanelItem& item, const std::string&) {
  if (auto ok = ensureLoaded(); !ok) return ok;
  auto blocks = TZXConverter::Convert(item);
  if (!blocks) return std::unexpected(blocks.error());
  return appendRawData(*blocks);
}

std::vector<Status> TZXDataSource::ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) {
  // The load is done once for the batch. If it fails, every request returns that failure.
  const Status ready = ensureLoaded();
  Bytes blocks;
  // Each accepted item's blocks are collected in order. The last callback then appends the whole
  // collection in one write.
  return RunImportBatch(
      batch, gate,
      [&](const ImportRequest& r) -> Status {
        if (!ready) return ready;
        auto converted = TZXConverter::Convert(*r.Item);
        if (!converted) return std::unexpected(converted.error());
        // A requested tape name is applied only when the converted run starts with a header.
        if (r.ZXName) renameLeadingHeader(*converted, *r.ZXName);
        // An item that would make a tape too large to open again stays out.
        if (auto fits = checkGrowth(imageBytes.size() + blocks.size() + converted->size()); !fits) return fits;
        blocks.insert(blocks.end(), converted->begin(), converted->end());
        return Ok();
      },
      [&] { return appendRawData(blocks); });
}

Status TZXDataSource::appendRawData(ByteSpan blocks) {
  if (isCut()) {
    // New blocks must not land inside the block a file cut short ends in: that block
    // gets zeros for what it lacks, and bytes that start no block go.
    const std::size_t end =
        items.empty() ? std::min(imageBytes.size(), kTZXHeaderSize)
                      : static_cast<std::size_t>(items.back()->BlockOffset) + items.back()->FullBlockData.size();
    // The last block's missing byte count decides how many zeros are padded before the new blocks.
    const std::uint64_t missing = items.empty() ? 0 : items.back()->Missing;
    // Writability and size are checked before any bytes are assembled.
    if (auto ok = checkWritable(); !ok) return ok;
    if (auto fits = checkGrowth(end + missing + blocks.size()); !fits) return fits;
    // Bytes past the end of the last block are dropped here.
    Bytes file(imageBytes.begin(), imageBytes.begin() + static_cast<std::ptrdiff_t>(end));
    // Example: the last block ends at 150 and lacks 10 bytes. The file becomes 160 bytes, with
    // zeros at 150 to 159, and the new blocks start at 160.
    file.resize(end + static_cast<std::size_t>(missing), 0);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return saveImage(file);
  }
  // When the file is not cut short, the whole image is read again through the parent and the
  // blocks are appended at its end.
  auto file = readImage();
  if (!file) return std::unexpected(file.error());
  file->insert(file->end(), blocks.begin(), blocks.end());
  return saveImage(*file);
}

}  // namespace tolvane
