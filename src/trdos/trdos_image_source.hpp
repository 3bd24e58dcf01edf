// What TRD and SCL sources have in common: a catalogue of TR-DOS files inside one
// file of the parent source, read afresh for every operation and written back whole
// through the parent after every change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/trdos_file.hpp"
#include "sources/datasource.hpp"
#include "trdos/trdos_item.hpp"

namespace tolvane {

class TRDOSImageSource : public DataSource, public ZXRenamer, public Invalidatable {
 public:
  /// The parent's path, or the image's own name when there is no parent.
  std::string GetPath() const override;
  std::string GetVirtualDir() const override { return sourcePath; }
  SourcePtr GetParentSource() override { return parent; }
  /// Name, Type, Sec, Start, Length, Line.
  std::vector<Column> GetColumns() const override;
  Result<std::vector<DisplayRow>> GetDisplayRows() override;
  std::map<int, bool> GetSortableColumns() const override { return {}; }
  /// Files always show in catalogue order; the setting is only kept.
  void Sort(int column, bool asc) override {
    sortColumn = column;
    sortAsc = asc;
  }
  bool CanNavigateInto(const std::string&) override { return false; }
  Result<Navigation> NavigateInto(const std::string&) override { return Fail("item not navigable"); }
  Result<ItemPtr> GetItem(const std::string& id) override;
  /// The matching files in catalogue order; unknown IDs are skipped.
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>& ids) override;
  /// Appends the converted item to the catalogue and writes the image back.
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  /// Appends every item that fits, in order, and writes the image back once.
  using DataSource::ImportItem;
  std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) override;
  /// Drops the files from the catalogue (their sectors are freed) and writes the image back.
  Status DeleteItems(const std::vector<std::string>& ids) override;
  Result<Bytes> ReadFile(const std::string& id, std::uint64_t limit) override;
  Status WriteFile(const std::string& id, ByteSpan data) override;
  /// Changes name and type letter of one file and writes the image back.
  Status RenameZX(const std::string& id, const std::array<std::uint8_t, 8>& name, std::uint8_t ext) override;
  void invalidate() override { items.clear(); }

 protected:
  TRDOSImageSource(std::string path, SourcePtr parentSource, std::string formatName);

  /// One change of the catalogue.
  struct Change {
    enum class Kind { Rename, Write, Remove };
    Kind kind = Kind::Rename;
    std::size_t index = 0;             ///< Rename, Write: the file's position
    trdos::File file;                  ///< Rename: the new name and type letter
    ByteSpan data;                     ///< Write: the file's new sectors
    std::vector<std::size_t> removed;  ///< Remove: the files' positions
  };

  /// New files going into the image of the last load, taken one at a time at a cost
  /// that does not grow with the files already taken; the image is made once, at the end.
  class Additions {
   public:
    virtual ~Additions() = default;
    /// Takes the file, or fails (no room in the catalogue or on the disk) and stays as it was.
    virtual Status add(const trdos::File& file) = 0;
    /// The image of the last load holding every file taken.
    virtual Result<Bytes> image() = 0;
  };

  /// The files of an image; a format with a disk header keeps it as the last load's.
  virtual Result<std::vector<trdos::File>> parseImage(ByteSpan image) = 0;
  /// The image of the last load with the change made.
  virtual Result<Bytes> changedImage(ByteSpan image, const Change& change) = 0;
  /// The loaded files with the change made, for formats that rebuild the whole image.
  std::vector<trdos::File> changedFiles(const Change& change) const;
  /// Starts adding files to the image of the last load.
  virtual std::unique_ptr<Additions> startAdditions() = 0;
  /// The format's converter: the item as a new file (index -1).
  virtual Result<std::shared_ptr<TRDOSItem>> convertItem(const PanelItem& item) const = 0;
  /// The format's item type around a parsed file.
  virtual std::shared_ptr<TRDOSItem> newItem(int index, ItemMetadata md) const = 0;

  /// The bytes of the last load.
  ByteSpan loadedImage() const { return image_; }
  /// The files of the last load, as a format that rebuilds its image needs them.
  std::vector<trdos::File> loadedFiles() const;

  /// Reads and parses the image afresh; on success `items` holds its files, each
  /// with a write-back bound to its position.
  Status ensureLoaded();

  std::string sourcePath;
  SourcePtr parent;
  std::vector<std::shared_ptr<TRDOSItem>> items;
  /// The items of the last listing the panel was given, for naming stale IDs.
  std::vector<std::shared_ptr<TRDOSItem>> shown;
  int sortColumn = 0;
  bool sortAsc = true;

 private:
  /// Replaces the data of the file at `index`, once the image as it is now on disk
  /// shows the listed file there.
  Status writeBack(int index, const ListedItem& listed, ByteSpan data);
  /// Makes the change to the image of the last load and writes the result through the
  /// parent; `buildVerb` and `saveVerb` start the two kinds of failure message.
  Status commit(const Change& change, const char* buildVerb, const char* saveVerb);

  Bytes image_;  // the bytes of the last load

  std::string format_;  // "TRD" or "SCL", as messages name it
};

}  // namespace tolvane
