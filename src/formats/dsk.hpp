// CPC/+3 disk images (standard and extended DSK): the image structure, the
// CP/M geometry, the directory, file reassembly and +3DOS headers. Read only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.hpp"
#include "core/error.hpp"

namespace tolvane {

enum class DSKType : std::uint8_t { Standard = 0, Extended = 1 };

/// One entry of a track's sector information list.
struct DSKSectorInfo {
  std::uint8_t Track = 0;
  std::uint8_t Side = 0;
  std::uint8_t SectorID = 0;
  std::uint8_t SizeShift = 0;
  std::uint8_t ST1 = 0;
  std::uint8_t ST2 = 0;
  std::uint16_t ActualDataLen = 0;
};

struct DSKSector {
  DSKSectorInfo Info;
  Bytes Data;
  /// Bytes at the end of Data that a file cut short does not hold; they read as zeros.
  std::size_t Missing = 0;
};

struct DSKTrack {
  std::uint8_t TrackNumber = 0;
  std::uint8_t SideNumber = 0;
  std::uint8_t SectorSize = 0;  // size code from the track information block
  std::uint8_t GapLength = 0;
  std::uint8_t FillerByte = 0;
  std::vector<DSKSector> Sectors;
  /// Sector ID to position in Sectors; of two sectors with one ID the later wins.
  std::map<std::uint8_t, std::size_t> ByID;
  /// The track information block lies past the end of a file cut short: nothing of the
  /// track is known, and it reads as zeros.
  bool Missing = false;
};

/// The CP/M geometry of a disk.
struct DSKParams {
  int Tracks = 0;
  int SectorsPerTrack = 9;
  int SectorSize = 512;
  int ReservedTracks = 1;
  int BlockSize = 1024;
  int DirBlocks = 2;
};

struct DSKDisk {
  DSKType Type = DSKType::Standard;
  std::string Creator;
  int NumTracks = 0;
  int NumSides = 0;
  std::vector<int> TrackSizes;   // bytes, one per track and side in file order
  std::vector<DSKTrack> Tracks;  // an unformatted track is an empty entry
  DSKParams Params;
  bool Cut = false;  ///< the file ends before its track size table says it should
};

struct DSKMetadata {
  std::string Creator;
  DSKType DiskType = DSKType::Standard;
  int NumFiles = 0;
  int TotalTracks = 0;
  int TotalSides = 0;
  DSKParams Params;
  bool Cut = false;  ///< the file ends before its track size table says it should
};

/// One 32-byte CP/M directory entry; name and extension with bit 7 cleared.
struct DSKDirEntry {
  std::uint8_t UserNumber = 0;
  std::string FileName;  // 8 characters, padding kept
  std::string FileExt;   // 3 characters, padding kept
  std::uint8_t ExtentLow = 0;
  std::uint8_t S1 = 0;  // bytes used in the last record (CP/M 3); 0 means all 128
  std::uint8_t S2 = 0;
  std::uint8_t RecordCount = 0;
  std::array<std::uint8_t, 16> BlockList{};
};

struct Plus3DOSHeader {
  std::uint8_t FileType = 0;
  std::uint16_t FileLength = 0;
  std::uint16_t Param1 = 0;
  std::uint16_t Param2 = 0;
};

struct DSKFileEntry {
  std::uint8_t UserNumber = 0;
  std::string Name;
  std::string Ext;
  std::int64_t Size = 0;
  Bytes Data;  // Size bytes, the +3DOS header included
  std::optional<Plus3DOSHeader> Plus3;
  /// Of a file on a disk image cut short: the bytes of Data from the first one the
  /// image lacks to the end (zeros from there on where the image lacks them).
  std::size_t Missing = 0;
};

/// Identifies one file among the directory entries.
struct dskFileKey {
  std::uint8_t user = 0;
  std::string name;
  std::string ext;
  friend bool operator==(const dskFileKey&, const dskFileKey&) = default;
};

struct extentData {
  int extentNumber = 0;  // S2 * 32 + ExtentLow
  std::uint8_t recordCount = 0;
  std::uint8_t s1 = 0;
  std::array<std::uint8_t, 16> blocks{};
};

struct fileGroup {
  dskFileKey key;
  std::vector<extentData> extents;
};

struct ParsedDSK {
  std::vector<DSKFileEntry> Files;
  DSKMetadata Meta;
};

/// The cheap checks the extension registry runs: size, magic and geometry.
Status ValidateDSK(ByteSpan data);
/// Validates, reads the structure, detects the geometry and extracts files.
Result<ParsedDSK> ParseDSK(ByteSpan data);

Result<DSKDisk> parseDSKDisk(ByteSpan data);
/// Reads one track at `offset` whose table size is `trackSize` bytes.
Result<DSKTrack> parseDSKTrack(ByteSpan data, std::size_t offset, std::size_t trackSize, bool extended,
                               int entry);
DSKParams detectDSKParams(const DSKDisk& disk);
bool checkSectorLooksLikeDir(ByteSpan data, bool requireEntry);

/// Blocks on the disk; block pointers are 16-bit when there are more than 256.
long long dskBlockCount(const DSKDisk& disk);
bool dskUses16BitBlocks(const DSKDisk& disk);

/// Always SectorSize bytes (512 when the geometry has none); never fails. With
/// `firstMissing`, sets it to the offset of the first byte a file cut short lacks, or
/// to SIZE_MAX when it lacks none of them.
Bytes readDSKLogicalSector(const DSKDisk& disk, int firstTrack, long long logicalSector,
                           std::size_t* firstMissing = nullptr);
Bytes readDSKBlock(const DSKDisk& disk, long long block, std::size_t* firstMissing = nullptr);
Bytes readDSKDirectorySectors(const DSKDisk& disk);
/// Used entries of users 0-15, in directory order.
std::vector<DSKDirEntry> parseDSKDirectory(ByteSpan dir);
Result<std::vector<DSKFileEntry>> extractDSKFiles(const DSKDisk& disk);
Result<std::vector<DSKFileEntry>> reassembleDSKFiles(const DSKDisk& disk,
                                                     const std::vector<DSKDirEntry>& entries);
std::optional<Plus3DOSHeader> parsePlus3DOSHeader(ByteSpan data);
std::string dskPlus3TypeName(std::uint8_t fileType);

}  // namespace tolvane
