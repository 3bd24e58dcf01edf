// The ZIP source over a hostile archive on disk. Listing every level, reading every
// entry, copying every folder out to a host directory, deleting, importing, renaming
// and writing back must not crash. A file and a folder never share an id; a change
// that succeeds leaves an archive that lists again, one that fails leaves the file
// as it was; a folder copy never writes outside its target nor makes a link.
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "fuzz_check.hpp"
#include "image_kinds.hpp"
#include "zip/datasource_zip.hpp"
#include "zip/zip.hpp"

using namespace tolvane;
using namespace tolvane::fuzz;

namespace {

namespace stdfs = std::filesystem;

// Lists a level and the levels below it (three deep at most), collecting its items.
void walk(const SourcePtr& src, int depth, std::vector<ItemPtr>& out) {
  auto rows = src->GetDisplayRows();
  if (!rows) return;
  (void)src->GetStatusLine(static_cast<int>(rows->size()));
  // A folder's id ends in "/" and no file's does, so a file and a folder of one name
  // are two items; folders are listed once. (Entries of exactly one name, which
  // a hostile archive may hold, are listed each with the same id.)
  std::set<std::string> folders;
  std::vector<std::string> list;
  for (const DisplayRow& row : *rows) {
    FUZZ_CHECK(row.IsDir == IsFolderID(row.ID));
    if (row.IsDir) FUZZ_CHECK(folders.insert(row.ID).second);
    list.push_back(row.ID);
  }
  auto items = src->GetItems(list);
  FUZZ_CHECK(items.has_value() && items->size() == list.size());
  for (const ItemPtr& item : *items) {
    out.push_back(item);
    if (depth >= 3 || !item->GetMetadata().FS->IsDir) continue;
    auto nav = src->NavigateInto(item->ID());
    if (nav && nav->Source) walk(nav->Source, depth + 1, out);
  }
}

// Nothing but regular files and folders below `dir`.
bool onlyFilesAndFolders(const std::string& dir) {
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(dir, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto st = it->symlink_status(ec);
    if (!stdfs::is_regular_file(st) && !stdfs::is_directory(st)) return false;
  }
  return !ec;
}

}  // namespace

TOLVANE_FUZZ_TARGET(zip_source) {
  static const std::string scratch = [] {
    const std::string dir = ScratchDir() + "/zip_source";
    ::mkdir(dir.c_str(), 0755);
    return dir;
  }();
  const std::string archive = scratch + "/a.zip";
  const std::string out = scratch + "/out";
  const Bytes image(data, data + size);
  WriteHostFile(archive, image);
  auto restore = [&](const Status& result) {
    const Bytes now = ReadHostFile(archive);
    if (result) {
      FUZZ_CHECK(ReadZIP(archive, "").has_value());
    } else {
      FUZZ_CHECK(now == image);
    }
    WriteHostFile(archive, image);
  };

  SourcePtr root = NewZIPDataSource(archive, "", nullptr, nullptr);
  std::vector<ItemPtr> items;
  walk(root, 0, items);
  if (items.empty()) return 0;

  for (const ItemPtr& item : items) {
    const auto* zi = dynamic_cast<const ZIPItem*>(item.get());
    FUZZ_CHECK(zi != nullptr);
    if (!zi->IsDir) {
      (void)ReadItemPrefix(*item);
      continue;
    }
    std::error_code ec;
    stdfs::remove_all(out, ec);
    ::mkdir(out.c_str(), 0755);
    (void)ExtractZIPDirectory(*zi, out, zi->String());
    FUZZ_CHECK(onlyFilesAndFolders(out));
    // The copy lands inside `out` only: the scratch folder holds the archive and `out`.
    std::size_t entries = 0;
    for (auto it = stdfs::directory_iterator(scratch, ec); !ec && it != stdfs::directory_iterator(); it.increment(ec))
      ++entries;
    FUZZ_CHECK(entries == 2);
  }

  // Changes, each on the original archive, through the root level's own source.
  const ItemPtr& first = items.front();
  const ItemPtr& last = items.back();
  auto* zip = dynamic_cast<ZIPDataSource*>(root.get());
  restore(zip->DeleteItems({first->ID()}));
  restore(zip->RenameItem(last->ID(), "renamed"));
  restore(zip->ImportItem(fixtures::MemItem("new.txt", Bytes(100, 'x'))));
  for (const ItemPtr& item : items) {
    if (item->GetMetadata().FS->IsDir) continue;
    auto bytes = ReadItemPrefix(*item, 4096);
    if (!bytes) continue;
    bytes->push_back(0x42);
    restore(item->Write(*bytes));
    break;
  }
  return 0;
}
