// ZIP archive operations: listing one level, reading entries, and rewriting the archive.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sources/datasource.hpp"
#include "zip/zip_item.hpp"

namespace tolvane {

/// One entry to be added to an archive.
struct ZipEntry {
  std::string EntryPath;
  /// Opens the entry's bytes; called only while the new archive is written, so
  /// no more than one stream is open at a time. Null for a directory.
  std::function<Result<std::unique_ptr<ByteReader>>()> Open;
  bool IsDir = false;
  std::optional<std::uint32_t> Mode;  ///< permission bits; 0644 (files) or 0755 (directories) when absent
  std::optional<std::time_t> MTime;   ///< modification time; now when absent
};

/// "Store", "Deflate" or "Other".
std::string compressionMethodName(int method);

/// True when an entry name may be turned into a path below some directory: not
/// absolute, and no component (apart from a final "/") is empty, "." or "..".
bool IsSafeEntryName(const std::string& name);

/// The entries of one directory level: directories first, then files, each by
/// lower-cased name. Entries with unsafe names appear whole at the root level.
Result<std::vector<ZIPItem>> ReadZIP(const std::string& archivePath, const std::string& dir);

/// A reader of the first entry with exactly this name; closing it closes the archive.
Result<std::unique_ptr<ByteReader>> OpenZIPEntryReader(const std::string& archivePath,
                                                       const std::string& name);

Result<Bytes> ReadFileFromZIP(const std::string& archivePath, const std::string& name, std::uint64_t limit);

/// The uncompressed size of an entry, from the central directory (nothing is inflated).
Result<std::uint64_t> ZIPEntrySize(const std::string& archivePath, const std::string& name);

/// Replaces every entry of this name by one new entry, placed last, compressed with
/// Deflate. `mode` gives its permission bits (0644 when absent), `mtime` its time (now
/// when absent).
Status AddFileToZIP(const std::string& archivePath, const std::string& name, ByteReader& reader,
                    std::optional<std::uint32_t> mode = std::nullopt,
                    std::optional<std::time_t> mtime = std::nullopt);

/// Gives the first entry of this name new content in its place: it keeps its position,
/// compression method, time, attributes, extra fields and every other header field;
/// only its data, CRC and sizes change, and every other entry is left as it is. An
/// archive without an entry of this name gets a new one, as AddFileToZIP adds it.
Status ReplaceFileInZIP(const std::string& archivePath, const std::string& name, ByteReader& reader);

/// Adds files and directories; a new directory replaces the old one with everything in it.
Status AddFilesToZIP(const std::string& archivePath, std::vector<ZipEntry> entries);

/// Whether a listed item's id names a folder: folder ids end in "/", so that a file
/// `notes` and a folder `notes/` of one archive are two items.
bool IsFolderID(const std::string& id);

/// Renames the item with this id (a file's entry, or a folder with everything in it)
/// to `newPath`, keeping the entries in place.
Status RenameItemInZIP(const std::string& archivePath, const std::string& id, const std::string& newPath);

/// Removes the items with these ids: a file's entry, or a folder with everything in it.
Status DeleteItemsFromZIP(const std::string& archivePath, const std::vector<std::string>& ids);

/// Copies the directory `item` (and everything below it) into the host directory
/// `hostDir`, under targetName. Symbolic-link entries become small files holding
/// their target, never links. Entries with unsafe names, entries whose path runs
/// through a link entry, and entries that cannot be written are skipped and reported
/// together after the rest has been copied.
Status ExtractZIPDirectory(const ZIPItem& item, const std::string& hostDir, const std::string& targetName);

/// Copies the file `item` into the host directory `hostDir`, keeping its permission bits.
Status ExtractZIPFile(const ZIPItem& item, const std::string& hostDir);

/// Collects the entries that copy the directory `item` of its archive to `destPath`
/// (a path inside another, or the same, archive). The source archive stays open
/// until the returned entries are destroyed. Unsafe names, and names whose path runs
/// through a symbolic-link entry, go to `refused`.
Result<std::vector<ZipEntry>> EntriesFromZIPDirectory(const ZIPItem& item, const std::string& destPath,
                                                      std::vector<std::string>& refused);

}  // namespace tolvane
