// The contract between a panel and whatever it lists: sources, items, metadata, rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/color.hpp"
#include "core/error.hpp"
#include "core/file_stamp.hpp"

namespace tolvane {

/// Kind of a source: "filesystem", "zip", "trd", "scl", "tap", "tzx", "sna", "z80", "dsk".
using PanelType = std::string;

/// Messages shared by every converter that turns a foreign item into an image file.
inline constexpr const char* kErrUnsupportedItem = "unsupported item format for this destination";
inline constexpr const char* kErrDirectoryNotAllowed = "cannot copy a directory into this destination";
inline constexpr const char* kErrTooLarge = "file is too large for the destination format";

/// The entry seen as a host file.
struct FSMetadata {
  std::int64_t Size = 0;
  bool IsDir = false;
  std::string BaseName;  ///< name without its extension
  std::string Ext;       ///< extension with its dot, case as stored; "" when none
};

/// The entry seen as a ZX Spectrum file. Field meanings depend on the format.
struct ZXMetadata {
  std::array<std::uint8_t, 10> FileName{};  ///< tape: 10 bytes; TR-DOS: 8 bytes + 2 fillers
  std::uint8_t FileType = 0;                ///< tape header type; 255 headerless; 3 for memory regions
  std::uint8_t FileExt = 0;                 ///< one-letter TR-DOS type, e.g. 'B', 'C'
  std::uint16_t Start = 0;
  std::uint16_t Length = 0;
  std::uint16_t AutostartLine = 0;  ///< 32768 when the source knows there is none
  Bytes Data;                       ///< the body, when the source holds it in memory
};

/// What an image cut short (it ends before its own structure says it should) still
/// holds of an entry that reaches past its end: the first `Present` of `Whole` bytes.
struct CutShort {
  std::uint64_t Present = 0;
  std::uint64_t Whole = 0;
};

/// "%s is cut short: %d of %d bytes present".
std::string CutShortNote(const std::string& name, const CutShort& cut);

/// What is known about one entry; every member may be absent.
struct ItemMetadata {
  std::optional<FSMetadata> FS;
  std::shared_ptr<ZXMetadata> ZX;
  std::optional<std::uint32_t> Permissions;  ///< host permission bits, host files only
  /// Set for an entry of a cut image that reaches past its end; its data (the ZX
  /// part's, and what its reader gives) is then only the part that is present.
  std::optional<CutShort> Cut;
  std::optional<std::int64_t> ModTime;       ///< modification time (seconds since 1970) where one is kept
};

/// Alignment of a cell.
enum class Align : int { Left = 0, Center = 1, Right = 2 };

struct CellValue {
  std::string Text;
  tolvane::Align Align = tolvane::Align::Left;
  tolvane::Color Color;  ///< default: the panel's default cell colour
};

/// One row prepared by a source for the panel.
struct DisplayRow {
  std::string ID;
  std::string Name;
  bool IsDir = false;
  std::vector<CellValue> Cells;  ///< second and further columns
  Color CustomColor;             ///< when set, the colour of every cell of the row
  std::int64_t Size = -1;        ///< bytes of a file; -1: ask the item's metadata
};

/// Column header. Width 0: takes the spare width; positive: as wide as its widest text.
/// A column with MinPanelWidth shows only in panels at least that wide; such
/// columns come last, so hiding them never moves another column.
/// Panels narrower than this leave out the "Modified" column of host folders and archives.
inline constexpr int kModifiedColumnMinWidth = 60;

struct Column {
  std::string Title;
  int Width = 0;
  tolvane::Color Color = colors::Yellow;
  int MinPanelWidth = 0;
};

struct SortSettings {
  int Column = 0;
  bool Asc = true;
};

/// "more than %d bytes": how ReadAll fails past its limit.
std::string OverLimitMessage(std::size_t limit);

/// A readable, closable byte stream. Read returns 0 at the end of the data.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual Result<std::size_t> Read(std::span<std::uint8_t> buf) = 0;
  /// Everything from the current position to the end; when that is more than
  /// `limit` bytes, fails with "more than %d bytes" without reading further.
  virtual Result<Bytes> ReadAll(std::size_t limit);
  virtual void Close() {}
};

/// A reader over bytes held in memory.
class MemoryReader : public ByteReader {
 public:
  explicit MemoryReader(Bytes data) : data_(std::move(data)) {}
  Result<std::size_t> Read(std::span<std::uint8_t> buf) override;
  Result<Bytes> ReadAll(std::size_t limit) override;

 private:
  Bytes data_;
  std::size_t pos_ = 0;
};

/// One listed entry. Items are small values; they refer back to their source
/// only through a write callback or a pointer.
class PanelItem {
 public:
  virtual ~PanelItem() = default;
  virtual std::string ID() const = 0;
  /// The entry's name as a file name; copies into a directory use it as the target name.
  virtual std::string String() const = 0;
  virtual ItemMetadata GetMetadata() const = 0;
  virtual Result<std::unique_ptr<ByteReader>> GetReader() const = 0;
  /// Replaces the entry's content in its container.
  virtual Status Write(ByteSpan data) = 0;
};

using ItemPtr = std::shared_ptr<PanelItem>;

class DataSource;
using SourcePtr = std::shared_ptr<DataSource>;

/// One item of a batch import and the name it is stored under.
struct ImportRequest {
  const PanelItem* Item = nullptr;
  std::string TargetName;
  /// A file of the same name already there gives way to the new one. Host folders and
  /// archives always replace; a TR-DOS catalogue, which may hold one name twice, keeps
  /// the old file beside the new one unless this is set.
  bool Replace = false;
  /// Images with short names (TR-DOS catalogues, tape headers): the name field the file
  /// takes there instead of the one its conversion gives, space-padded (a TR-DOS
  /// catalogue keeps the first 8 bytes). Set where a batch would land two files under
  /// one name.
  std::optional<std::array<std::uint8_t, 10>> ZXName = std::nullopt;
};

/// Asked before each item of a batch with its index; false stops the batch there.
using BatchGate = std::function<bool(std::size_t index)>;

/// Outcome of NavigateInto: a new source (directories), or an extension to look up
/// in the extension registry (container files); never both.
struct Navigation {
  SourcePtr Source;
  std::string Ext;
};

/// What a panel lists. Sources form a chain through their parents that ends in a
/// filesystem source; nested sources read and write their container through it.
class DataSource : public std::enable_shared_from_this<DataSource> {
 public:
  virtual ~DataSource() = default;

  virtual PanelType GetType() const = 0;
  virtual std::string GetPath() const = 0;
  virtual std::string GetVirtualDir() const = 0;
  /// Where ".." leads; null means no parent row.
  virtual SourcePtr GetParentSource() = 0;
  virtual std::vector<Column> GetColumns() const = 0;
  virtual Result<std::vector<DisplayRow>> GetDisplayRows() = 0;
  virtual std::string GetStatusLine(int selectedCount) = 0;
  /// Column index -> sortable; empty means no sorting.
  virtual std::map<int, bool> GetSortableColumns() const = 0;
  virtual void Sort(int column, bool asc) = 0;
  virtual bool CanNavigateInto(const std::string& id) = 0;
  virtual Result<Navigation> NavigateInto(const std::string& id) = 0;
  virtual Result<ItemPtr> GetItem(const std::string& id) = 0;
  virtual Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) = 0;
  /// Stores a copy of an item of any source here under targetName. Host folders and
  /// ZIP archives name the new entry targetName; images whose entries carry Spectrum
  /// names (TR-DOS, tape) take the name from the item's metadata as their converters do.
  virtual Status ImportItem(const PanelItem& item, const std::string& targetName) = 0;
  /// ImportItem under the item's own name.
  Status ImportItem(const PanelItem& item) { return ImportItem(item, item.String()); }
  /// Stores a batch in order and returns one status per item reached (fewer when the
  /// gate stopped the batch). Containers read themselves once, apply every item in
  /// memory and write once: an item that fails alone is reported and the others still
  /// go in; when the final write fails nothing changed and every item reports it.
  /// By default each item is imported on its own.
  virtual std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate);
  virtual Status DeleteItems(const std::vector<std::string>& ids) = 0;
  /// Size in bytes of the entry `id`, known without reading it (from stat, or from an
  /// archive's directory). Sources that hold no files fail.
  virtual Result<std::uint64_t> FileSize(const std::string& id);
  /// The stamp of the entry `id` (see FileStamp), when the source can tell that its
  /// content has not changed without reading it; none otherwise, and for a file changed
  /// too recently to tell. Callers that cache what they read keep it while the stamp
  /// stays the same.
  virtual std::optional<FileStamp> StampOf(const std::string&) { return std::nullopt; }
  /// The whole entry `id`; one larger than `limit` bytes fails without being read.
  virtual Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) = 0;
  virtual Status WriteFile(const std::string& id, ByteSpan data) = 0;
};

/// Optional capability: rename an entry to a free-form name (host, TAP, ZIP).
class StringRenamer {
 public:
  virtual ~StringRenamer() = default;
  virtual Status RenameItem(const std::string& id, const std::string& newName) = 0;
};

/// Optional capability: rename a TR-DOS entry (8-byte name, one-byte type).
class ZXRenamer {
 public:
  virtual ~ZXRenamer() = default;
  virtual Status RenameZX(const std::string& id, const std::array<std::uint8_t, 8>& name,
                          std::uint8_t ext) = 0;
};

/// Optional capability of an image file that may be cut short (a download or copy that
/// stopped part way). Every write into a cut image is refused with "%s is cut short;
/// nothing was written" until the user has accepted that its missing part is lost:
/// a write can only make the image look whole, with zeros or without what is missing.
class CutShortImage {
 public:
  virtual ~CutShortImage() = default;
  /// The image's file name when, as last read, it is cut short and the user has not
  /// accepted the loss; "" when a write needs no such consent.
  virtual std::string UnacceptedCut() const = 0;
  /// The user accepts that the missing part of the image, cut as it was last read, is
  /// lost: writes go through while it stays cut that way.
  virtual void AcceptLoss() = 0;
};

/// Optional capability: drop loaded content so the next use reads the container again.
class Invalidatable {
 public:
  virtual ~Invalidatable() = default;
  virtual void invalidate() = 0;
};

/// The item with this ID among loaded items, or "item not found: %s".
template <class T>
Result<ItemPtr> FindItemByID(const std::vector<std::shared_ptr<T>>& items, const std::string& id) {
  for (const auto& item : items) {
    if (item->ID() == id) return ItemPtr(item);
  }
  return std::unexpected(Error{"item not found: " + id});
}

/// The loaded items whose IDs are listed, in listing order; unknown IDs are skipped.
template <class T>
std::vector<ItemPtr> ItemsWithIDs(const std::vector<std::shared_ptr<T>>& items,
                                  const std::vector<std::string>& ids) {
  const std::set<std::string> wanted(ids.begin(), ids.end());
  std::vector<ItemPtr> out;
  for (const auto& item : items) {
    if (wanted.contains(item->ID())) out.push_back(item);
  }
  return out;
}

/// The batch frame containers share: `add` applies one item in memory (its failure is
/// that item's status); `write` stores the result once when at least one item went in,
/// and its failure becomes the status of every item that had gone in.
std::vector<Status> RunImportBatch(const std::vector<ImportRequest>& batch, const BatchGate& gate,
                                   const std::function<Status(const ImportRequest&)>& add,
                                   const std::function<Status()>& write);

/// The bytes of the image `id` of `parent`, read for a source of `format` ("TRD"): the
/// size the parent gives is checked against `maxBytes` before a byte is read, and a
/// larger file fails with "%s is too large to be a %s image (%s)".
Result<Bytes> ReadImageFile(DataSource& parent, const std::string& id, std::string_view format,
                            std::uint64_t maxBytes);

/// Reads everything an item's reader yields (at most `limit` bytes), closing it.
Result<Bytes> ReadItemBytes(const PanelItem& item, std::size_t limit);

/// The extension of a name: from the last dot that no slash follows, dot included; "" when none.
std::string ExtensionOf(const std::string& name);

/// A name made safe to use as one entry of a host directory: '/' and NUL become '_',
/// and "", "." and ".." get a leading '_', so joining it to a directory never leaves it.
std::string SafeEntryName(std::string name);

/// Lower-cases ASCII letters.
std::string ToLowerASCII(std::string s);

}  // namespace tolvane
