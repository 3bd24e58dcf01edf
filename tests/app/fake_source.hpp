// A small in-memory container source for panel tests: a fixed list of entries inside an "image".
#pragma once

#include <string>
#include <vector>

#include "sources/datasource.hpp"

namespace tolvane::testing {

/// Lists `names` as files of an image whose entry in `parent` is `imageID`.
/// Set FailListing to make GetDisplayRows fail; Invalidations counts invalidate().
class FakeImageSource : public DataSource, public Invalidatable {
 public:
  // The parent may be null, in which case GetPath falls back to "/fake"; the names given here are
  // the entries the image lists, in this order.
  FakeImageSource(SourcePtr parent, std::string imageID, std::vector<std::string> names)
      : parent_(std::move(parent)), imageID_(std::move(imageID)), names_(std::move(names)) {}

  // When true, GetDisplayRows returns a "broken image" failure instead of rows; every other call
  // behaves the same.
  bool FailListing = false;
  // Incremented once per invalidate() call, so a test can count how often the panel asked for a
  // refresh.
  int Invalidations = 0;
  // Every ID passed to DeleteItems, in call order, with duplicates kept.
  std::vector<std::string> Deleted;

  PanelType GetType() const override { return "fake"; }
  std::string GetPath() const override { return parent_ ? parent_->GetPath() : "/fake"; }
  std::string GetVirtualDir() const override { return imageID_; }
  SourcePtr GetParentSource() override { return parent_; }
  std::vector<Column> GetColumns() const override { return {{"Name", 0, colors::Yellow}}; }
  Result<std::vector<DisplayRow>> GetDisplayRows() override {
    if (FailListing) return Fail("broken image");
    std::vector<DisplayRow> rows;
    // Each row's ID is "id_" plus the name, so "a.bin" gives "id_a.bin"; DeleteItems relies on
    // this three-character prefix.
    for (const auto& n : names_) rows.push_back(DisplayRow{"id_" + n, n, false, {}, {}});
    return rows;
  }
  std::string GetStatusLine(int n) override {
    // The count reads names_ as it is now, so deletions shrink it; with 3 names and n = 2 this
    // gives "Files: 3 | Selected: 2", and with n = 0 just "Files: 3".
    return "Files: " + std::to_string(names_.size()) + (n > 0 ? " | Selected: " + std::to_string(n) : "");
  }
  std::map<int, bool> GetSortableColumns() const override { return {}; }
  void Sort(int, bool) override {}
  bool CanNavigateInto(const std::string&) override { return false; }
  Result<Navigation> NavigateInto(const std::string&) override { return Fail("item not found"); }
  Result<ItemPtr> GetItem(const std::string& id) override { return Errorf("item not found: {}", id); }
  Result<std::vector<ItemPtr>> GetItems(const std::vector<std::string>&) override {
    return Fail("cannot read image");
  }
  Status ImportItem(const PanelItem&, const std::string&) override { return Fail("read-only"); }
  Status DeleteItems(const std::vector<std::string>& ids) override {
    for (const auto& id : ids) {
      Deleted.push_back(id);
      // substr(3) strips the "id_" prefix to get the name back and removes every equal name; an ID
      // shorter than three characters makes substr throw std::out_of_range.
      std::erase(names_, id.substr(3));
    }
    // Succeeds even when no name matched.
    return Ok();
  }
  Result<Bytes> ReadFile(const std::string&, std::uint64_t) override { return Fail("no"); }
  Status WriteFile(const std::string&, ByteSpan) override { return Fail("no"); }
  void invalidate() override { ++Invalidations; }

 private:
  SourcePtr parent_;
  std::string imageID_;
  // Shrinks as DeleteItems removes entries; GetDisplayRows and GetStatusLine both read the current
  // contents.
  std::vector<std::string> names_;
};

}  // namespace tolvane::testing
