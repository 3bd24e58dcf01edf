// What TRD and SCL sources have in common: a catalogue of TR-DOS files inside one
// file of the parent source, read afresh for every operation and written back whole
// through the parent after every change.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/trdos_file.hpp"
#include "sources/image_source.hpp"
#include "trdos/trdos_item.hpp"

namespace tolvane {

/// What a batch of new files meets in a TR-DOS image: the files there now, in catalogue
/// order, and the room left for more.
struct TRDOSRoom {
  std::vector<std::shared_ptr<TRDOSItem>> files;
  std::size_t entries = 0;  ///< catalogue entries still free
  std::size_t sectors = 0;  ///< sectors still free; SIZE_MAX where the format sets no bound
};

class TRDOSImageSource : public ImageSource<TRDOSItem>, public ZXRenamer {
 public:
  /// Reads the image afresh and tells what it holds and how much more it takes.
  Result<TRDOSRoom> Room();
  /// Name, Type, Sec, Start, Length, Line.
  std::vector<Column> GetColumns() const override;
  /// Files always show in catalogue order; the setting is only kept.
  void Sort(int column, bool asc) override {
    sortColumn = column;
    sortAsc = asc;
  }
  /// Appends the converted item to the catalogue and writes the image back.
  Status ImportItem(const PanelItem& item, const std::string& targetName) override;
  using DataSource::ImportItem;
  std::vector<Status> ImportItems(const std::vector<ImportRequest>& batch, const BatchGate& gate) override;
  /// Drops the files from the catalogue (their sectors are freed) and writes the image back.
  Status DeleteItems(const std::vector<std::string>& ids) override;
  /// Changes name and type letter of one file and writes the image back.
  Status RenameZX(const std::string& id, const std::array<std::uint8_t, 8>& name, std::uint8_t ext) override;

 protected:
  TRDOSImageSource(std::string path, SourcePtr parentSource, std::string formatName);

  /// One change of the catalogue.
  struct Change {
    enum class Kind { Rename, Write, Add, Remove };
    Kind kind = Kind::Rename;
    std::size_t index = 0;             ///< Rename, Write: the file's position
    trdos::File file;                  ///< Rename: the new name and type letter
    std::vector<trdos::File> added;    ///< Add: the new files, in order
    ByteSpan data;                     ///< Write: the file's new sectors
    std::vector<std::size_t> removed;  ///< Remove, Add: the positions of files that go (before any is added)
  };

  /// The files of an image; a format with a disk header keeps it as the last load's.
  virtual Result<std::vector<trdos::File>> parseImage(ByteSpan image) = 0;
  /// The image of the last load with the change made.
  virtual Result<Bytes> changedImage(ByteSpan image, const Change& change) = 0;
  /// The loaded files with the change made, for formats that rebuild the whole image.
  std::vector<trdos::File> changedFiles(const Change& change) const;
  /// Free catalogue entries and sectors of the image of the last load.
  virtual TRDOSRoom roomIn(ByteSpan image) const = 0;
  /// Takes a new file into a batch at a cost that does not grow with the files already
  /// taken. `image` is the last load with the batch so far and `filesAfter` the count of
  /// files once this one is in. A format that can add in place does so to `image`; one
  /// that rebuilds whole only checks and sets `stale`, and the batch makes the image
  /// once before its write. On failure `image` is as it was.
  virtual Status takeInPlace(Bytes& image, const trdos::File& file, std::size_t filesAfter,
                             bool& stale) const = 0;
  /// The format's converter: the item as a new file (index -1).
  virtual Result<std::shared_ptr<TRDOSItem>> convertItem(const PanelItem& item) const = 0;
  /// The format's item type around a parsed file.
  virtual std::shared_ptr<TRDOSItem> newItem(int index, ItemMetadata md) const = 0;

  Result<std::vector<std::shared_ptr<TRDOSItem>>> parseItems(ByteSpan image) override;
  DisplayRow rowOf(const TRDOSItem& item) const override;
  /// The file's sectors replaced in place.
  Result<Bytes> withItemData(const TRDOSItem& fresh, ByteSpan data) override;

  int sortColumn = 0;
  bool sortAsc = true;

 private:
  /// Adds to `removed` the positions of the loaded files with the name and type of `file`.
  void replacedBy(const trdos::File& file, std::vector<std::size_t>& removed) const;
  /// Makes the change to the image of the last load and writes the result through the
  /// parent; `buildVerb` and `saveVerb` start the two kinds of failure message.
  Status commit(const Change& change, const char* buildVerb, const char* saveVerb);
};

}  // namespace tolvane
