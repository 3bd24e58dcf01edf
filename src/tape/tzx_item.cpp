// One block of a TZX image as a panel item.
#include "tape/tzx_item.hpp"

#include <fmt/format.h>

#include "helpers/format.hpp"
#include "tape/tap_item.hpp"

namespace tolvane {

TZXItem::TZXItem(TZXBlock block) : TZXBlock(std::move(block)) {
  FSMetadata fs;
  fs.Size = Size;
  // ZX metadata exists only for blocks that carry a tape file. Other blocks get only a host-style
  // name and size.
  if (TapeFile) {
    auto zx = std::make_shared<ZXMetadata>();
    zx->FileName = TapeFile->FileName;
    zx->FileType = TapeFile->FileType;
    zx->Start = TapeFile->Start;
    zx->Length = TapeFile->Length;
    zx->AutostartLine = TapeFile->AutostartLine;
    if (TapeFile->Data) zx->Data = *TapeFile->Data;
    fs.BaseName = TrimSpace(ZXBytesToString(zx->FileName));
    // A header whose name is blank after trimming gets a name built from its block ID.
    if (fs.BaseName.empty()) fs.BaseName = fmt::format("unnamed_{}", BlockID);
    fs.Ext = ".tap";
    // The tape file's cut takes precedence. The block-level cut below applies only when the tape
    // file did not set one.
    if (TapeFile->Missing > 0) Metadata.Cut = CutShort{zx->Data.size(), zx->Data.size() + TapeFile->Missing};
    Metadata.ZX = std::move(zx);
  } else {
    fs.BaseName = fmt::format("block_{}", BlockID);
    fs.Ext = ".bin";
  }
  if (Missing > 0 && !Metadata.Cut) {
    Metadata.Cut = CutShort{static_cast<std::uint64_t>(Size), static_cast<std::uint64_t>(Size) + Missing};
  }
  Metadata.FS = fs;
}

std::string TZXItem::ID() const {
  // The FNV-1a hash of the block's bytes makes the ID change whenever the block's content changes,
  // even at the same position and size.
  return fmt::format("{}_{:02X}_{}_{}_{:08x}", Index, BlockID, BlockOffset, Size, Fnv1a32(FullBlockData));
}

std::string TZXItem::String() const {
  if (TapeFile && !TapeFile->IsHeaderless()) {
    std::string name = TrimSpace(ZXBytesToString(TapeFile->FileName));
    if (name.empty()) name = "unnamed";
    return name + "." + TapeTypeName(TapeFile->FileType);
  }
  return fmt::format("Block {} ({})", BlockID, BlockType);
}

std::shared_ptr<ZXMetadata> TZXItem::ListedFile() const {
  // A data block's link to its header wins over the block's own tape file.
  if (HeaderOfData) return HeaderOfData;
  if (TapeFile && !TapeFile->IsHeaderless()) return Metadata.ZX;
  return nullptr;
}

Result<std::unique_ptr<ByteReader>> TZXItem::GetReader() const {
  // A block with no raw data has nothing to read.
  if (RawData.empty()) return Fail("EOF");
  return std::unique_ptr<ByteReader>(new MemoryReader(RawData));
}

Status TZXItem::Write(ByteSpan data) {
  if (RawData.empty()) return Fail("no editable data in this block");
  // Refused here already, before the container is read again.
  if (auto block = TZXBlockWithEdit(*this, data); !block) return std::unexpected(block.error());
  return Writer.Write(*this, data);
}

Bytes TZXItem::TZXBlocks() const {
  Bytes out = FullBlockData;
  // DataBlock follows the block itself. A block with no following data block yields just its own
  // bytes.
  out.insert(out.end(), DataBlock.begin(), DataBlock.end());
  return out;
}

}  // namespace tolvane
