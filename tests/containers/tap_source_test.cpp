// TAP source: listing, items, in-place writes, delete, rename, imports and the ".tap" factory.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tape_fixtures.hpp"
#include "formats/tap.hpp"
#include "formats/image_limits.hpp"
#include "sources/extension_registry.hpp"
#include "tape/datasource_tap.hpp"
#include "tape_test_items.hpp"

namespace tolvane {
namespace {

using testitems::hostFile;

using fixtures::Concat;
using fixtures::Counting;
using fixtures::MemItem;
using fixtures::MemSource;
using fixtures::TapBlock;
using fixtures::TapBlockWithChecksum;
using fixtures::TapeHeader;
using fixtures::TapHeaderBlock;
using fixtures::TapHeaderFile;

// Every fixture keeps its tape under this path, so the source's path is the directory /mem.
constexpr const char* kTape = "/mem/game.tap";

// Keeps a TAP image on a MemImage at kTape. rows() lists again on every call, and item() lists
// again and looks up that row's ID, so both follow the image as it is now.
struct Fixture : fixtures::MemImage<TAPDataSource> {
  explicit Fixture(Bytes tape) : MemImage(kTape, std::move(tape), NewTAPDataSource) {}
  // On a listing error, records a failure and returns no rows, so the test goes on and reports.
  std::vector<DisplayRow> rows() {
    auto r = source->GetDisplayRows();
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : std::vector<DisplayRow>{};
  }
  // Indexes with at(), which throws for a row past the end. The cast yields null if the item is
  // not a TAPItem.
  std::shared_ptr<TAPItem> item(std::size_t row) {
    auto r = rows();
    auto it = source->GetItem(r.at(row).ID);
    EXPECT_TRUE(it) << it.error().message;
    return std::dynamic_pointer_cast<TAPItem>(*it);
  }
};

// Flattens a row into its name followed by each cell's text in column order, for whole-row
// comparisons.
std::vector<std::string> cellTexts(const DisplayRow& r) {
  std::vector<std::string> out{r.Name};
  for (const auto& c : r.Cells) out.push_back(c.Text);
  return out;
}

// One block of each listed kind: a named program with a header, an unnamed bytes file with a
// header, a headerless data block, and a number-array header with no data block after it.
const Bytes kSample = Concat({
    TapHeaderFile(kTapeProgram, "hello", 10, 20, Counting(24)),
    TapHeaderFile(kTapeBytes, "", 16384, 32768, Counting(99)),
    TapBlock(0xFF, Counting(5)),
    TapHeaderBlock(kTapeNumArray, "nums", 7, 0xC100, 32768),
});

TEST(TAPSource, ListsRowsInTapeOrder) {
  Fixture f(kSample);
  f.source->Sort(1, false);  // no column sorts
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(cellTexts(rows[0]), (std::vector<std::string>{"hello     ", "Program", "20", "24", "10"}));
  // An empty header name lists as ten spaces, and the Line cell shows "-" for everything but the
  // program.
  EXPECT_EQ(cellTexts(rows[1]), (std::vector<std::string>{"          ", "Bytes", "16384", "99", "-"}));
  // A headerless block gets "Raw Data" as both name and type, with start 0.
  EXPECT_EQ(cellTexts(rows[2]), (std::vector<std::string>{"Raw Data  ", "Raw Data", "0", "5", "-"}));
  // 49408 is the 0xC100 given to the header, shown in decimal. 7 is the length the header
  // declares, though no data block follows it.
  EXPECT_EQ(cellTexts(rows[3]), (std::vector<std::string>{"nums      ", "Num Array", "49408", "7", "-"}));
  // IDs begin with the row's position, which is what keeps equal blocks apart.
  EXPECT_EQ(rows[0].ID, "0_hello     _0_20_24");
  EXPECT_EQ(rows[2].ID, "2_Raw Data  _255_0_0");
  EXPECT_EQ(rows[0].Cells[0].Align, Align::Left);
  EXPECT_EQ(rows[0].Cells[3].Align, Align::Right);
  EXPECT_TRUE(f.source->GetSortableColumns().empty());
  // The status line counts the loaded rows and adds the selection only when it is non-zero. After
  // invalidate the list is gone and GetStatusLine does not reload it, so the count reads 0.
  EXPECT_EQ(f.source->GetStatusLine(0), "Files: 4");
  EXPECT_EQ(f.source->GetStatusLine(2), "Files: 4 | Selected: 2");
  f.source->invalidate();
  EXPECT_EQ(f.source->GetStatusLine(0), "Files: 0");
}

// Covers the fixed answers of the source: its type, its path as the image's directory, its virtual
// dir as the image path, its columns, and the errors for operations a tape does not offer. Without
// a parent, listing fails and GetPath returns the path as given.
TEST(TAPSource, ContractConstants) {
  Fixture f(kSample);
  EXPECT_EQ(f.source->GetType(), "tap");
  EXPECT_EQ(f.source->GetPath(), "/mem");
  EXPECT_EQ(f.source->GetVirtualDir(), kTape);
  EXPECT_EQ(f.source->GetParentSource(), f.parent);
  const auto cols = f.source->GetColumns();
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols[0].Title, "Name");
  EXPECT_EQ(cols[0].Width, 0);
  EXPECT_EQ(cols[4].Title, "Line");
  EXPECT_EQ(cols[4].Color, colors::Yellow);
  EXPECT_FALSE(f.source->CanNavigateInto("0_x"));
  EXPECT_EQ(f.source->NavigateInto("x").error().message, "item not navigable");
  EXPECT_EQ(f.source->ReadFile("x", 1 << 20).error().message, "ReadFile not applicable for TAP nested");
  EXPECT_EQ(f.source->WriteFile("x", {}).error().message, "WriteFile not applicable for TAP nested");
  EXPECT_EQ(f.source->GetItem("nope").error().message, "item not found: nope");
  auto noParent = NewTAPDataSource("x.tap", nullptr);
  EXPECT_EQ(noParent->GetDisplayRows().error().message, "parent panel is nil");
  EXPECT_EQ(noParent->GetPath(), "x.tap");
}

// Item names join the trimmed header name, or "unnamed" for an empty one, to the type string. The
// metadata size is the data block's length.
TEST(TAPItem, NamesTypesAndReaders) {
  Fixture f(kSample);
  EXPECT_EQ(f.item(0)->String(), "hello.Program");
  EXPECT_EQ(f.item(1)->String(), "unnamed.Bytes");
  EXPECT_EQ(f.item(2)->String(), "Raw Data.Raw Data");
  const auto md = f.item(1)->GetMetadata();
  ASSERT_TRUE(md.FS);
  EXPECT_EQ(md.FS->Size, 99);
  EXPECT_EQ(f.item(2)->GetMetadata().FS->Size, 5);
  EXPECT_EQ(*ReadItemBytes(*f.item(0), 64 << 20), Counting(24));
  EXPECT_TRUE(ReadItemBytes(*f.item(3), 64 << 20)->empty()) << "a header alone reads as empty";

  TAPItem bare;
  EXPECT_EQ(bare.TypeString(), "???");
  EXPECT_EQ(bare.String(), "unnamed.???");
  EXPECT_EQ(bare.ID(), "0_unnamed.???");
  EXPECT_EQ(bare.GetReader().error().message, "EOF");
  EXPECT_EQ(bare.Write(Bytes{}).error().message, "no ZX metadata");
  // A header whose type byte is 9, one the source does not name, is reported as Unknown.
  TAPEntry odd;
  odd.HasHeader = true;
  odd.FileType = 9;
  TAPItem unknown(odd, 0);
  EXPECT_EQ(unknown.TypeString(), "Unknown");
}

// Two byte-identical headerless blocks must still get distinct IDs, so each row leads to its own
// block.
TEST(TAPItem, IdsOfEqualBlocksDiffer) {
  Fixture f(Concat({TapBlock(0xFF, Counting(3)), TapBlock(0xFF, Counting(3))}));
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].ID, rows[1].ID);
}

// A write must keep the data length. 100 bytes for the 99-byte block fails and leaves the image
// alone, while 99 new bytes replace just that block with a fresh checksum, equal to a tape built
// from the new data.
TEST(TAPItem, WriteReplacesOneBlockWithANewChecksum) {
  Fixture f(kSample);
  auto item = f.item(1);
  const auto bad = item->Write(Counting(100));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "data size mismatch: expected 99, got 100");
  EXPECT_EQ(f.Image(), kSample);

  ASSERT_TRUE(item->Write(Counting(99, 0x80)));
  EXPECT_EQ(f.source->GetStatusLine(0), "Files: 0") << "a write drops the loaded list";
  EXPECT_EQ(f.Image(),
            Concat({TapHeaderFile(kTapeProgram, "hello", 10, 20, Counting(24)),
                    TapHeaderFile(kTapeBytes, "", 16384, 32768, Counting(99, 0x80)),
                    TapBlock(0xFF, Counting(5)), TapHeaderBlock(kTapeNumArray, "nums", 7, 0xC100, 32768)}));

  // Once its Writer is cleared, a copied item has no way to save and reports itself read-only.
  TAPItem copy = *f.item(0);
  copy.Writer = {};
  EXPECT_EQ(copy.Write(Counting(24)).error().message, "item is read-only");
}

// Deleting the first block shifts every later block, so the item listed at row 3 no longer matches
// the tape and its write is refused.
TEST(TAPItem, WriteOfAStaleItemFailsWhenItsPositionIsGone) {
  Fixture f(kSample);
  auto last = f.item(3);
  ASSERT_TRUE(f.source->DeleteItems({f.rows()[0].ID}));
  EXPECT_EQ(last->Write(Bytes{}).error().message,
            "nums.Num Array has changed on disk since it was listed; nothing was written");
}

// The item keeps what it needs for writing after its source is destroyed, and the write still
// reaches the parent image.
TEST(TAPItem, WriteStillWorksAfterTheSourceIsGone) {
  Fixture f(kSample);
  auto item = f.item(2);
  f.source.reset();
  ASSERT_TRUE(item->Write(Counting(5, 9)));
  EXPECT_NE(f.Image(), kSample);
}

// With the parent refusing writes, write-back, import, delete and rename each return the parent's
// error behind a prefix, and the image keeps its bytes. Delete's prefix is worded differently from
// the others.
TEST(TAPSource, WriteFailureLeavesTheFileAndReportsIt) {
  Fixture f(kSample);
  auto item = f.item(0);
  f.parent->FailWrites = true;
  const auto r = item->Write(Counting(24, 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "failed to save TAP: write /mem/game.tap: no space left on device");
  EXPECT_EQ(f.Image(), kSample);
  EXPECT_EQ(f.source->ImportItem(hostFile("a", ".scr", Counting(3))).error().message,
            "failed to save TAP: write /mem/game.tap: no space left on device");
  EXPECT_EQ(f.source->DeleteItems({f.rows()[0].ID}).error().message,
            "error saving TAP: write /mem/game.tap: no space left on device");
  EXPECT_EQ(f.source->RenameItem(f.rows()[0].ID, "x").error().message,
            "failed to save TAP: write /mem/game.tap: no space left on device");
  EXPECT_EQ(f.Image(), kSample);
}

// Names are padded with spaces to ten characters, and longer ones are cut at ten: "twelve-chars"
// becomes "twelve-cha".
TEST(TAPSource, RenameRewritesTheHeaderName) {
  Fixture f(kSample);
  ASSERT_TRUE(f.source->RenameItem(f.rows()[0].ID, "a"));
  EXPECT_EQ(f.rows()[0].Name, "a         ");
  ASSERT_TRUE(f.source->RenameItem(f.rows()[1].ID, "twelve-chars"));
  EXPECT_EQ(f.rows()[1].Name, "twelve-cha");

  const Bytes before = f.Image();
  // Renaming a headerless block reports success but changes no byte.
  ASSERT_TRUE(f.source->RenameItem(f.rows()[2].ID, "named"));
  EXPECT_EQ(f.Image(), before) << "a headerless block has no name on tape";
  // An ID matching no listed row gets the same refusal as a tape changed on disk.
  EXPECT_EQ(f.source->RenameItem("9_x", "y").error().message,
            "9_x has changed on disk since it was listed; nothing was written");
}

// Deleting rows 1 and 2 keeps the survivors in their first order. Deleting both remaining rows
// then leaves a zero-byte file and an empty listing.
TEST(TAPSource, DeleteKeepsOrderAndAllGivesAnEmptyTape) {
  Fixture f(kSample);
  auto rows = f.rows();
  // An ID the tape no longer holds refuses the whole delete.
  EXPECT_EQ(f.source->DeleteItems({rows[1].ID, "unknown"}).error().message,
            "unknown has changed on disk since it was listed; nothing was written");
  EXPECT_EQ(f.Image(), kSample);
  ASSERT_TRUE(f.source->DeleteItems({rows[1].ID, rows[2].ID}));
  EXPECT_EQ(f.Image(), Concat({TapHeaderFile(kTapeProgram, "hello", 10, 20, Counting(24)),
                               TapHeaderBlock(kTapeNumArray, "nums", 7, 0xC100, 32768)}));
  rows = f.rows();
  ASSERT_TRUE(f.source->DeleteItems({rows[0].ID, rows[1].ID}));
  EXPECT_TRUE(f.Image().empty());
  EXPECT_TRUE(f.rows().empty());
}

// Custom loaders write headers whose type byte is none of 0-3, 255 among them, with
// parameters of their own. Every rebuild of the tape, whatever block it changes, keeps
// such a header and its data block byte for byte.
TEST(TAPSource, HeadersOfNonStandardTypesSurviveEveryRebuild) {
  // A header of type 0xFF with its data block, and a lone header of type 0x80; both list as
  // Unknown.
  const Bytes custom255 = fixtures::Concat({TapBlock(0x00, TapeHeader(0xFF, "turbo", 3, 0x1234, 0xABCD)),
                                            TapBlock(0xFF, Counting(3, 0x40))});
  const Bytes custom80 = TapBlock(0x00, TapeHeader(0x80, "stage2", 9, 0x5B00, 0x0102));
  const Bytes code = TapHeaderFile(kTapeBytes, "code", 32768, 32768, Counting(4));
  const Bytes tape = Concat({custom255, code, custom80});
  // Checks that the file still begins with custom255 and ends with custom80, byte for byte.
  auto keepsCustom = [&](const Bytes& file, const char* what) {
    ASSERT_GE(file.size(), custom255.size()) << what;
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(custom255.size())), custom255)
        << what;
    EXPECT_EQ(Bytes(file.end() - static_cast<std::ptrdiff_t>(custom80.size()), file.end()), custom80) << what;
  };

  // A second custom80 is appended, so after row 3 is deleted the file still ends with one.
  Fixture f(Concat({tape, custom80}));
  const auto rows = f.rows();
  ASSERT_EQ(rows.size(), 4u);
  // 4660 is the 0x1234 given to the custom header, and 3 is its declared length.
  EXPECT_EQ(cellTexts(rows[0]), (std::vector<std::string>{"turbo     ", "Unknown", "4660", "3", "-"}));
  EXPECT_EQ(f.item(0)->String(), "turbo.Unknown");

  ASSERT_TRUE(f.source->RenameItem(f.rows()[1].ID, "renamed"));
  keepsCustom(f.Image(), "rename");
  ASSERT_TRUE(f.item(1)->Write(Counting(4, 0x70)));
  keepsCustom(f.Image(), "write");
  ASSERT_TRUE(f.source->DeleteItems({f.rows()[3].ID}));
  EXPECT_EQ(
      f.Image(),
      Concat({custom255, TapHeaderFile(kTapeBytes, "renamed", 32768, 32768, Counting(4, 0x70)), custom80}))
      << "delete";

  // Copied to another tape, the custom header travels unchanged.
  Fixture other(code);
  // Rows 0 and 2 are the custom255 pair and the lone custom80; both are appended after code
  // unchanged.
  ASSERT_TRUE(other.source->ImportItem(*f.item(0)));
  ASSERT_TRUE(other.source->ImportItem(*f.item(2)));
  EXPECT_EQ(other.Image(), Concat({code, custom255, custom80}));
}

// A tape is never made larger than the largest one the program opens: an item that
// would push it past stays out with a message, the ones that fit still go in, and a
// single import that does not fit writes nothing.
TEST(TAPSource, ATapeNeverGrowsPastTheSizeItOpensAt) {
  // Fills the tape with 65,004-byte blocks until less than 300 plus one block remains below the
  // limit. Two 65-byte imports then fit, but a data block of room bytes cannot.
  const std::uint64_t limit = MaxImageBytes("TAP");
  Bytes tape;
  const Bytes block = TapBlock(0xFF, Bytes(65000, 0x33));  // 65,004 bytes each
  while (tape.size() + block.size() <= limit - 300) tape.insert(tape.end(), block.begin(), block.end());
  // The loop guarantees this range when the limit exceeds 300; the asserts below pin it.
  const std::size_t room = limit - tape.size();
  ASSERT_GE(room, 300u);
  ASSERT_LT(room, 300u + block.size());
  Fixture f(tape);
  ASSERT_FALSE(f.rows().empty());

  auto small = hostFile("small", ".bin", Bytes(40, 1));     // header and data blocks: 21 + 44 bytes
  auto big = hostFile("big", ".bin", Bytes(room, 2));        // more than the room left
  auto small2 = hostFile("small2", ".bin", Bytes(40, 3));
  // A batch keeps going after a refusal: the first and third items land, and the middle one fails
  // with a message naming the tape file.
  const auto statuses =
      f.source->ImportItems({{&small, "small.bin"}, {&big, "big.bin"}, {&small2, "small2.bin"}}, nullptr);
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_TRUE(statuses[0]);
  ASSERT_FALSE(statuses[1]);
  EXPECT_EQ(statuses[1].error().message,
            fmt::format("game.tap would grow past the largest TAP image ({} bytes); not added", limit));
  EXPECT_TRUE(statuses[2]);
  EXPECT_LE(f.Image().size(), limit);
  // Each small import adds 65 bytes, so the tape grows by exactly 130.
  EXPECT_EQ(f.Image().size(), tape.size() + 2 * 65);
  EXPECT_TRUE(ParseTAP(f.Image()));

  const Bytes before = f.Image();
  // Alone, the same oversized import fails and leaves the image as it was.
  auto st = f.source->ImportItem(big, "big.bin");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message.find("would grow past the largest TAP image"), std::string::npos) << st.error().message;
  EXPECT_EQ(f.Image(), before);
}

// The declared length of 1 covers only the flag byte. Listing, importing and deleting all fail on
// the parse with their own prefixes, and the parent sees no write.
TEST(TAPSource, BrokenTapeRefusesChanges) {
  const Bytes broken = {0x01, 0x00, 0xFF};
  Fixture f(broken);
  EXPECT_EQ(f.source->GetDisplayRows().error().message, "TAP block too short (must include flag and checksum)");
  EXPECT_EQ(f.source->ImportItem(hostFile("a", ".scr", Counting(3))).error().message,
            "failed to load TAP items: TAP block too short (must include flag and checksum)");
  EXPECT_EQ(f.source->DeleteItems({"0_x"}).error().message,
            "error loading TAP: TAP block too short (must include flag and checksum)");
  EXPECT_EQ(f.parent->Writes, 0);
  // Without a parent, import fails with its own message and reads no tape.
  EXPECT_EQ(NewTAPDataSource(kTape, nullptr)->ImportItem(hostFile("a", ".scr", Counting(3))).error().message,
            "parent panel is missing");
}

// The factory parses the image before building a source. A broken tape fails with the parse error
// under "invalid TAP image", a missing file fails with the parent's open error, and a good file
// gives a source that lists all four rows.
TEST(TAPSource, FactoryValidatesBeforeOpening) {
  auto registry = NewExtensionRegistry();
  registry->Register(".tap", OpenTAP);
  const DataSourceFactory* open = registry->Get(".tap");
  ASSERT_NE(open, nullptr);
  auto parent = std::make_shared<MemSource>();
  parent->Files["/mem/bad.tap"] = {0x01, 0x00, 0xFF};
  parent->Files["/mem/ok.tap"] = kSample;
  EXPECT_EQ((*open)("/mem/bad.tap", parent).error().message,
            "invalid TAP image: TAP block too short (must include flag and checksum)");
  EXPECT_EQ((*open)("/mem/none.tap", parent).error().message,
            "open /mem/none.tap: no such file or directory");
  auto src = (*open)("/mem/ok.tap", parent);
  ASSERT_TRUE(src);
  EXPECT_EQ((*src)->GetType(), "tap");
  EXPECT_EQ((*src)->GetParentSource(), parent);
  EXPECT_EQ((*src)->GetDisplayRows()->size(), 4u);
}

}  // namespace
}  // namespace tolvane
