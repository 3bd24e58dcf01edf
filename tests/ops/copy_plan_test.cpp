// The copy engine's building blocks on their own: list positions, host names, summaries, export content.
#include "ops/copy_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "fixtures/tempdir.hpp"
#include "formats/hobeta.hpp"
#include "fs/datasource_fs.hpp"
#include "ops/image_to_host.hpp"

namespace tolvane {
namespace {

using fixtures::MemItem;

TEST(HostNames, SafeNamesAreAlwaysOneEntryOfTheDirectory) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GAME.B", "GAME.B"},
      {"A/B.C", "A_B.C"},
      {"../../etc", ".._.._etc"},
      {"", "_"},
      {".", "_"},
      {"..", "__"},
      {"...", "..."},
      {std::string("a\0b", 3), "a_b"},
      {"/", "_"},
      {"Raw Data.Raw Data", "Raw Data.Raw Data"},
  };
  for (const auto& [in, want] : cases) {
    const std::string got = SafeHostName(in);
    // in is printed so a failure shows which input it was, NUL included.
    EXPECT_EQ(got, want) << in;
    EXPECT_EQ(got.find('/'), std::string::npos);
    EXPECT_NE(got, "..");
    EXPECT_NE(got, ".");
    EXPECT_FALSE(got.empty());
  }
}

TEST(HostNames, NumbersGoBeforeTheExtension) {
  // The number goes before the last dot as "_N". A name with no dot gets it at the end, and a name
  // that starts with its only dot, such as ".$C", becomes "_2.$C".
  EXPECT_EQ(NumberedName("Raw Data.Raw Data", 2), "Raw Data_2.Raw Data");
  EXPECT_EQ(NumberedName("Block 16 (Standard Data)", 3), "Block 16 (Standard Data)_3");
  EXPECT_EQ(NumberedName("GAME.$B", 2), "GAME_2.$B");
  EXPECT_EQ(NumberedName(".$C", 2), "_2.$C");
}

TEST(ErrorSummary, ListsAtMostFiveAndCountsTheRest) {
  auto lines = [](int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("f" + std::to_string(i) + ": boom");
    return v;
  };
  // The header word follows the move flag, "copying" or "moving". Five lines are listed in full.
  EXPECT_EQ(ErrorSummary(lines(1), false), "Errors copying items:\nf1: boom");
  EXPECT_EQ(ErrorSummary(lines(5), true),
            "Errors moving items:\nf1: boom\nf2: boom\nf3: boom\nf4: boom\nf5: boom");
  // Seven lines give the first five and then one count line, "... and 2 more errors", for the
  // other two.
  EXPECT_EQ(ErrorSummary(lines(7), false),
            "Errors copying items:\nf1: boom\nf2: boom\nf3: boom\nf4: boom\nf5: boom\n... and 2 more errors");
}

ItemMetadata ZXFile(const std::string& name, std::uint8_t type, std::uint16_t start, std::uint16_t length,
                    Bytes data) {
  // ZXFile fills the catalogue name with spaces and copies at most ten characters of name into it.
  // FileExt holds the type letter. Length may differ from the size of data, which the content test
  // below relies on.
  ItemMetadata md;
  md.ZX = std::make_shared<ZXMetadata>();
  md.ZX->FileName.fill(' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 10), md.ZX->FileName.begin());
  md.ZX->FileExt = type;
  md.ZX->Start = start;
  md.ZX->Length = length;
  md.ZX->Data = std::move(data);
  return md;
}

TEST(ZxToFsNames, HobetaNamesComeFromTheCatalogueAndOtherNamesFromTheItem) {
  MemItem game("GAME.B", {}, ZXFile("GAME", 'B', 10, 20, {}));
  // The Hobeta form puts '$' before the type letter, and the raw form keeps the letter as it is.
  EXPECT_EQ(GetZxToFsTargetFileName(game, true), "GAME.$B");
  EXPECT_EQ(GetZxToFsTargetFileName(game, false), "GAME.B");
  MemItem slash("A/B.C", {}, ZXFile("A/B", 'C', 0, 0, {}));
  // The catalogue name is made safe the same way SafeHostName does it, so "A/B" becomes "A_B" in
  // both forms.
  EXPECT_EQ(GetZxToFsTargetFileName(slash, true), "A_B.$C");
  EXPECT_EQ(GetZxToFsTargetFileName(slash, false), "A_B.C");
  MemItem dots("..", {}, ZXFile("..", 'C', 0, 0, {}));
  EXPECT_EQ(GetZxToFsTargetFileName(dots, false), "__");
  // Without ZX metadata the item's own name is used, made safe.
  MemItem host("x/y", {});
  // Without ZX metadata, no '$' is added even when the Hobeta form is asked for.
  EXPECT_EQ(GetZxToFsTargetFileName(host, true), "x_y");
}

TEST(ZxToFsContent, HobetaAndRawForms) {
  // A 'C' file of 6912 bytes held in 27 sectors.
  Bytes screen = fixtures::Counting(6912, 5);
  Bytes padded = screen;
  padded.resize(27 * 256, 0);
  ItemMetadata md = ZXFile("SCREEN", 'C', 16384, 6912, padded);
  // The raw form is cut to Length, 6912, because every byte after it is zero.
  EXPECT_EQ(ZxToFsContent(*md.ZX, false), screen);
  const Bytes hob = ZxToFsContent(*md.ZX, true);
  // 6912 bytes fill exactly 27 sectors of 256, so the Hobeta form is the 17-byte header plus 6912
  // bytes, 6929 in all.
  ASSERT_EQ(hob.size(), 17u + 27u * 256u);
  EXPECT_TRUE(hobeta::IsHobeta(hob));
  // The header layout checked here is: eight name bytes, the type at 8, the start little-endian at
  // 9 to 10, the length little-endian at 11 to 12, the sector count at 14 and the data from 17.
  EXPECT_EQ(std::string(hob.begin(), hob.begin() + 8), "SCREEN  ");
  EXPECT_EQ(hob[8], 'C');
  EXPECT_EQ(hob[9] | (hob[10] << 8), 16384);
  EXPECT_EQ(hob[11] | (hob[12] << 8), 6912);
  EXPECT_EQ(hob[14], 27);
  EXPECT_TRUE(std::equal(padded.begin(), padded.end(), hob.begin() + 17));

  // Non-zero bytes after the file's length keep the whole sectors.
  padded[6905] = 1;
  // One non-zero byte at 6905, beyond the new Length of 6900, makes the raw form keep all 6912
  // padded bytes instead of cutting them.
  md = ZXFile("SCREEN", 'C', 16384, 6900, padded);
  EXPECT_EQ(ZxToFsContent(*md.ZX, false), padded);
}

TEST(ZxToFsNames, OnlyDSKItemsAnswerTheHeaderQuestion) {
  MemItem game("GAME.B", {}, ZXFile("GAME", 'B', 10, 20, {}));
  // This item has ZX metadata only, so Plus3HeaderOf gives no header.
  EXPECT_FALSE(Plus3HeaderOf(game).has_value());
  // For this item ItemHobetaFlag returns the requested flag unchanged.
  EXPECT_TRUE(ItemHobetaFlag(game, true));
  EXPECT_FALSE(ItemHobetaFlag(game, false));
}

// Planning names against a real host directory.
TEST(PlanTargets, ListsOnlyExistingFilesOfTheChosenFormInItemOrder) {
  // The folder holds GAME.$B, a Hobeta name; DATA.C, a raw name; and a directory called CODE.C.
  fixtures::TempDir dir;
  dir.Write("GAME.$B", "x");
  dir.Write("DATA.C", "x");
  dir.MkDir("CODE.C");  // a directory of that name is not a file to overwrite
  auto dst = NewFsDataSource(dir.Path(), nullptr, nullptr);
  std::vector<ItemPtr> items = {
      std::make_shared<MemItem>("DATA.C", Bytes{}, ZXFile("DATA", 'C', 0, 1, {})),
      std::make_shared<MemItem>("GAME.B", Bytes{}, ZXFile("GAME", 'B', 0, 1, {})),
      std::make_shared<MemItem>("CODE.C", Bytes{}, ZXFile("CODE", 'C', 0, 1, {})),
  };
  auto existing = [&](const std::vector<TargetCandidate>& names) {
    auto plan = PlanTargets(*dst, items, names);
    EXPECT_TRUE(plan) << plan.error().message;
    // On a planning error the lambda returns an empty list, so the comparisons fail instead of
    // dereferencing an error.
    return plan ? plan->existing : std::vector<std::string>{};
  };
  // Only GAME.$B matches in the Hobeta form. CODE.C is a directory and so is never listed, in any
  // form.
  EXPECT_EQ(existing(ZxToFsTargets(items, true)), (std::vector<std::string>{"GAME.$B"}));
  EXPECT_EQ(existing(ZxToFsTargets(items, false)), (std::vector<std::string>{"DATA.C"}));
  // OwnNames uses the item names DATA.C, GAME.B and CODE.C, so only DATA.C exists among them.
  EXPECT_EQ(existing(OwnNames(items)), (std::vector<std::string>{"DATA.C"}));
}

}  // namespace
}  // namespace tolvane
