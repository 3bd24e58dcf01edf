// Batch imports into TRD and SCL images: every file that fits goes in, in order, with
// one write of the image; a file that does not fit is reported and skipped.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures/mem_source.hpp"
#include "fixtures/trdos_fixtures.hpp"
#include "tape_test_items.hpp"
#include "trdos/datasource_scl.hpp"
#include "trdos/datasource_trd.hpp"

namespace tolvane {
namespace {

using fixtures::CodeFile;
using testitems::hostFile;

// One scenario run by both tests. statuses has one entry per batch item ('' for success),
// lastNames is checked against the tail of the listing, and files is the total count afterwards.
struct BatchCase {
  const char* what;
  const char* path;
  Bytes image;
  // Opens the image with the TRD or SCL source, so the same cases cover both formats.
  SourcePtr (*open)(const std::string&, SourcePtr);
  std::vector<fixtures::MemItem> batch;
  std::vector<std::string> statuses;   // "" for a file that went in
  std::vector<std::string> lastNames;  // the image's last files afterwards
  std::size_t files;                   // files in the image afterwards
};

// Adapters that give both constructors the signature BatchCase::open needs.
SourcePtr openTRD(const std::string& path, SourcePtr parent) {
  return NewTRDDataSource(path, std::move(parent));
}
SourcePtr openSCL(const std::string& path, SourcePtr parent) {
  return NewSCLDataSource(path, std::move(parent));
}

// n one-sector CODE files F0…F(n-1), each seeded with its index.
std::vector<fixtures::TRDOSFileSpec> codeFiles(int n) {
  std::vector<fixtures::TRDOSFileSpec> out;
  for (int i = 0; i < n; ++i) out.push_back(CodeFile(fmt::format("F{}", i), 1, static_cast<std::uint8_t>(i)));
  return out;
}

// Each file is judged against the space the earlier ones left. In the first case 24 sectors are
// free: small takes 10, big needs 20 of the 14 left and is skipped, and rest fits the last 14.
std::vector<BatchCase> cases() {
  std::vector<BatchCase> out;
  // A 40-track single-sided disk holds 624 data sectors: 600 taken, 24 free.
  out.push_back({"a TRD disk that fills up half way through the batch",
                 "/mem/d.trd",
                 fixtures::MakeTRD({CodeFile("A", 200), CodeFile("B", 200), CodeFile("C", 200)},
                                   fixtures::DiskSpec(0x19)),
                 openTRD,
                 {hostFile("small", ".bin", Bytes(10 * 256, 1)), hostFile("big", ".bin", Bytes(20 * 256, 2)),
                  hostFile("rest", ".bin", Bytes(14 * 256, 3))},
                 {"", "failed to rebuild TRD: disk is full: cannot fit file 'big.C' (20 sectors needed)", ""},
                 {"C", "small", "rest"},
                 5});
  // 127 files plus last reach the 128-entry limit, so over would be the 129th.
  out.push_back({"a TRD catalogue with one free entry",
                 "/mem/d.trd",
                 fixtures::MakeTRD(codeFiles(127)),
                 openTRD,
                 {hostFile("last", ".bin", Bytes(10, 1)), hostFile("over", ".bin", Bytes(10, 2))},
                 {"", "failed to rebuild TRD: too many files: 129 (max 128)"},
                 {"F126", "last"},
                 128});
  // SCL allows 255 entries. After last, each further file fails on its own with the same count, so
  // skipping one does not make room for the next.
  out.push_back({"an SCL archive with one free entry",
                 "/mem/a.scl",
                 fixtures::MakeSCL(codeFiles(254)),
                 openSCL,
                 {hostFile("last", ".bin", Bytes(10, 1)), hostFile("over", ".bin", Bytes(10, 2)),
                  hostFile("again", ".bin", Bytes(10, 3))},
                 {"", "failed to rebuild SCL: too many files: 256 (max 255)",
                  "failed to rebuild SCL: too many files: 256 (max 255)"},
                 {"F253", "last"},
                 255});
  return out;
}

// The listed names without the padding of their name field.
std::vector<std::string> names(DataSource& src) {
  std::vector<std::string> out;
  auto rows = src.GetDisplayRows();
  EXPECT_TRUE(rows) << rows.error().message;
  if (rows) {
    for (const auto& r : *rows) out.push_back(r.Name.substr(0, r.Name.find_last_not_of(' ') + 1));
  }
  return out;
}

// Requests hold pointers to the items, so the items vector must outlive the returned requests.
std::vector<ImportRequest> requests(const std::vector<fixtures::MemItem>& items) {
  std::vector<ImportRequest> out;
  for (const auto& item : items) out.push_back({&item, item.String()});
  return out;
}

// Writes is exactly 1: the files that went in are saved together, even when some were skipped.
TEST(TRDOSBatchImport, FilesThatFitGoInWithOneWriteAndTheOthersAreReported) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    fixtures::MemImage o(c.path, c.image, c.open);
    const auto statuses = o.source->ImportItems(requests(c.batch), nullptr);
    ASSERT_EQ(statuses.size(), c.statuses.size());
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      EXPECT_EQ(statuses[i] ? "" : statuses[i].error().message, c.statuses[i]) << "item " << i;
    }
    EXPECT_EQ(o.parent->Writes, 1);
    const auto listed = names(*o.source);
    ASSERT_EQ(listed.size(), c.files);
    // Only the tail is compared, since new files land after the existing ones in batch order.
    EXPECT_EQ(std::vector<std::string>(listed.end() - static_cast<std::ptrdiff_t>(c.lastNames.size()),
                                       listed.end()),
              c.lastNames);
  }
}

// With writes failing, the single save fails: the first status carries the save error and the
// image still matches the input.
TEST(TRDOSBatchImport, AFailedWriteFailsEveryFileAndLeavesTheImage) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    fixtures::MemImage o(c.path, c.image, c.open);
    o.parent->FailWrites = true;
    const auto statuses = o.source->ImportItems(requests(c.batch), nullptr);
    ASSERT_EQ(statuses.size(), c.statuses.size());
    // The message names the format in upper case, derived from GetType.
    const std::string format = o.source->GetType() == "trd" ? "TRD" : "SCL";
    EXPECT_EQ(statuses[0].error().message,
              fmt::format("failed to save {}: write {}: no space left on device", format, c.path));
    EXPECT_EQ(o.Image(), c.image);
  }
}

}  // namespace
}  // namespace tolvane
