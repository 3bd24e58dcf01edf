// The BASIC program in a snapshot's memory as a read-only item.
#include "snapshot/program_item.hpp"

#include <algorithm>

namespace tolvane {
namespace {

constexpr std::uint16_t kNoAutostart = 0x8000;

// The snapshot's file name without folder and extension, for the tape name.
std::string baseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const auto dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name.empty() ? "program" : name;
}

}  // namespace

SnapshotProgramItem::SnapshotProgramItem(const std::string& snapshotPath, BasicInMemory program)
    : Address(program.Address) {
  const std::string name = String();
  Metadata.FS = FSMetadata{static_cast<std::int64_t>(program.Data.size()), false, name, ""};
  auto zx = std::make_shared<ZXMetadata>();
  const std::string tapeName = baseName(snapshotPath);
  zx->FileName.fill(' ');
  std::copy_n(tapeName.begin(), std::min(tapeName.size(), zx->FileName.size()), zx->FileName.begin());
  // As in a tape header: type Program, program and variables in Length, the
  // program alone in Start.
  zx->FileType = 0;
  zx->FileExt = 0;
  zx->Start = program.ProgramLength;
  zx->Length = static_cast<std::uint16_t>(program.Data.size());
  zx->AutostartLine = kNoAutostart;
  zx->Data = std::move(program.Data);
  Metadata.ZX = std::move(zx);
}

Result<std::unique_ptr<ByteReader>> SnapshotProgramItem::GetReader() const {
  return std::unique_ptr<ByteReader>(new MemoryReader(Metadata.ZX->Data));
}

Status SnapshotProgramItem::Write(ByteSpan) { return Fail("item is read-only"); }

DisplayRow SnapshotProgramItem::Row() const {
  return DisplayRow{ID(),
                    String(),
                    false,
                    {{std::to_string(Address), Align::Right, {}}, {std::to_string(Metadata.ZX->Length), Align::Right, {}}},
                    {}};
}

std::shared_ptr<SnapshotProgramItem> FindProgramItem(const std::string& snapshotPath, ByteSpan ram) {
  auto program = FindBasicInMemory(ram);
  if (!program) return nullptr;
  return std::make_shared<SnapshotProgramItem>(snapshotPath, std::move(*program));
}

}  // namespace tolvane
