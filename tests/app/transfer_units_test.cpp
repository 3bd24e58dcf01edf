// The transfer building blocks on their own: list positions, host names, summaries, registries, export
// content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/mem_source.hpp"
#include "formats/hobeta.hpp"
#include "transfer/copy_registry.hpp"
#include "transfer/fs_to_zx_copy.hpp"
#include "transfer/rename_registry.hpp"
#include "transfer/transfer_actions.hpp"
#include "transfer/transfer_common.hpp"
#include "transfer/zx_to_fs_copy.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {

using fixtures::MemItem;

TEST(GetItemIndex, ReadsTheListPositionBeforeTheFirstUnderscore) {
  struct Case {
    std::string id;
    int want;
  };
  const std::vector<Case> cases = {
      {"12_GAME      _66_10_6912", 12},
      {"0_x", 0},
      {"7_", 7},
      {"/home/user/file_name.txt", -1},
      {"_abc", -1},
      {"abc_def", -1},
      {"12", -1},
      {"", -1},
      {"-3_x", -1},
      {"1a_x", -1},
      {"99999999999999_x", -1},
      {"dsk_0_GAME", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getItemIndex(MemItem(c.id, {})), c.want) << c.id;
  }
}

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
    EXPECT_EQ(got, want) << in;
    EXPECT_EQ(got.find('/'), std::string::npos);
    EXPECT_NE(got, "..");
    EXPECT_NE(got, ".");
    EXPECT_FALSE(got.empty());
  }
}

TEST(HostNames, NumbersGoBeforeTheExtension) {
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
  EXPECT_EQ(ErrorSummary(lines(1), false), "Errors copying items:\nf1: boom");
  EXPECT_EQ(ErrorSummary(lines(5), true),
            "Errors moving items:\nf1: boom\nf2: boom\nf3: boom\nf4: boom\nf5: boom");
  EXPECT_EQ(ErrorSummary(lines(7), false),
            "Errors copying items:\nf1: boom\nf2: boom\nf3: boom\nf4: boom\nf5: boom\n... and 2 more errors");
}

TEST(Questions, OverwriteQuestionTextsAndEscapedNames) {
  EXPECT_EQ(OverwriteQuestion({"a.txt"}), "File a.txt already exists in destination. Overwrite?");
  EXPECT_EQ(OverwriteQuestion({"a", "b"}),
            "The following 2 files already exist in destination:\n- a\n- b\nOverwrite them?");
  // A name from a file must not switch colours in the dialog.
  EXPECT_EQ(OverwriteQuestion({"[red]x"}), "File [[red]x already exists in destination. Overwrite?");
}

TEST(CopyRegistry, RoutesInOrderAndTheDefaultForEverythingElse) {
  CopyRegistry r;
  RegisterDefaultCopyHandlers(r);
  const std::vector<CopyRoute> want = {
      {"filesystem", "scl"}, {"filesystem", "trd"}, {"filesystem", "tap"}, {"filesystem", "tzx"},
      {"scl", "filesystem"}, {"trd", "filesystem"}, {"tap", "filesystem"}, {"tzx", "filesystem"},
      {"sna", "filesystem"}, {"z80", "filesystem"}, {"dsk", "filesystem"}, {"dsk", "trd"},
      {"dsk", "scl"},
  };
  EXPECT_EQ(r.Routes(), want);

  auto target = [](const CopyHandler& h) {
    return h.target<void (*)(App&, Panel&, Panel&, const std::vector<ItemPtr>&, bool)>();
  };
  using Fn = void (*)(App&, Panel&, Panel&, const std::vector<ItemPtr>&, bool);
  auto is = [&](const PanelType& s, const PanelType& d, Fn fn) {
    const CopyHandler handler = r.Get(s, d);  // the target lives inside the handler
    auto* got = target(handler);
    return got != nullptr && *got == fn;
  };
  EXPECT_TRUE(is("filesystem", "trd", fsToZxCopyHandler));
  EXPECT_TRUE(is("trd", "filesystem", zxToFsCopyHandler));
  EXPECT_TRUE(is("dsk", "filesystem", zxToFsCopyHandler));
  EXPECT_TRUE(is("sna", "filesystem", defaultCopyHandler));
  for (const auto& [s, d] : std::vector<std::pair<PanelType, PanelType>>{{"filesystem", "filesystem"},
                                                                         {"trd", "scl"},
                                                                         {"trd", "trd"},
                                                                         {"zip", "filesystem"},
                                                                         {"filesystem", "zip"},
                                                                         {"tap", "trd"},
                                                                         {"filesystem", "dsk"}}) {
    EXPECT_TRUE(is(s, d, defaultCopyHandler)) << s << " -> " << d;
  }

  // A later registration replaces the earlier one and keeps its place in the order.
  r.Register("filesystem", "trd", defaultCopyHandler);
  EXPECT_TRUE(is("filesystem", "trd", defaultCopyHandler));
  EXPECT_EQ(r.Routes().size(), want.size());
}

TEST(RenameRegistry, HandlersPerKindAndNoneForTheRest) {
  RenameRegistry r;
  RegisterDefaultRenameHandlers(r);
  using Fn = void (*)(App&, Panel&, const std::string&);
  auto is = [&](const PanelType& t, Fn fn) {
    RenameHandler h = r.Get(t);
    auto* got = h.target<Fn>();
    return got != nullptr && *got == fn;
  };
  EXPECT_TRUE(is("filesystem", singleFieldRenameHandler));
  EXPECT_TRUE(is("zip", singleFieldRenameHandler));
  EXPECT_TRUE(is("trd", zxRenameHandler));
  EXPECT_TRUE(is("scl", zxRenameHandler));
  EXPECT_TRUE(is("tap", tapRenameHandler));
  for (const char* t : {"tzx", "sna", "z80", "dsk", "unknown"}) EXPECT_FALSE(r.Get(t)) << t;
}

ItemMetadata ZXFile(const std::string& name, std::uint8_t type, std::uint16_t start, std::uint16_t length,
                    Bytes data) {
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
  EXPECT_EQ(GetZxToFsTargetFileName(game, true), "GAME.$B");
  EXPECT_EQ(GetZxToFsTargetFileName(game, false), "GAME.B");
  MemItem slash("A/B.C", {}, ZXFile("A/B", 'C', 0, 0, {}));
  EXPECT_EQ(GetZxToFsTargetFileName(slash, true), "A_B.$C");
  EXPECT_EQ(GetZxToFsTargetFileName(slash, false), "A_B.C");
  MemItem dots("..", {}, ZXFile("..", 'C', 0, 0, {}));
  EXPECT_EQ(GetZxToFsTargetFileName(dots, false), "__");
  // Without ZX metadata the item's own name is used, made safe.
  MemItem host("x/y", {});
  EXPECT_EQ(GetZxToFsTargetFileName(host, true), "x_y");
}

TEST(ZxToFsContent, HobetaAndRawForms) {
  // A 'C' file of 6912 bytes held in 27 sectors.
  Bytes screen = fixtures::Counting(6912, 5);
  Bytes padded = screen;
  padded.resize(27 * 256, 0);
  ItemMetadata md = ZXFile("SCREEN", 'C', 16384, 6912, padded);
  EXPECT_EQ(ZxToFsContent(*md.ZX, false), screen);
  const Bytes hob = ZxToFsContent(*md.ZX, true);
  ASSERT_EQ(hob.size(), 17u + 27u * 256u);
  EXPECT_TRUE(hobeta::IsHobeta(hob));
  EXPECT_EQ(std::string(hob.begin(), hob.begin() + 8), "SCREEN  ");
  EXPECT_EQ(hob[8], 'C');
  EXPECT_EQ(hob[9] | (hob[10] << 8), 16384);
  EXPECT_EQ(hob[11] | (hob[12] << 8), 6912);
  EXPECT_EQ(hob[14], 27);
  EXPECT_TRUE(std::equal(padded.begin(), padded.end(), hob.begin() + 17));

  // Non-zero bytes after the file's length keep the whole sectors.
  padded[6905] = 1;
  md = ZXFile("SCREEN", 'C', 16384, 6900, padded);
  EXPECT_EQ(ZxToFsContent(*md.ZX, false), padded);
}

TEST(ZxToFsNames, OnlyDSKItemsAnswerTheHeaderQuestion) {
  MemItem game("GAME.B", {}, ZXFile("GAME", 'B', 10, 20, {}));
  EXPECT_FALSE(Plus3HeaderOf(game).has_value());
  EXPECT_TRUE(ItemHobetaFlag(game, true));
  EXPECT_FALSE(ItemHobetaFlag(game, false));
}

TEST(ZXTextToBytes, DisplayCharactersGoBackToTheirBytes) {
  EXPECT_EQ(ZXTextToBytes("GAME"), "GAME");
  EXPECT_EQ(ZXTextToBytes("\u00A31"), std::string("\x60"
                                                  "1"));
  EXPECT_EQ(ZXTextToBytes("\u00A7X\u00A9"), std::string("\x01X\x7F"));
  EXPECT_EQ(ZXTextToBytes("\u00E9t\u00E9"), "?t?");
}

// Planning names against a real host directory.
TEST(CheckExistingFiles, NamesOnlyExistingFilesOfTheChosenFormInItemOrder) {
  AppHarness h;
  h.dir.Write("GAME.$B", "x");
  h.dir.Write("DATA.C", "x");
  h.dir.MkDir("CODE.C");  // a directory of that name is not a file to overwrite
  h.Start();
  std::vector<ItemPtr> items = {
      std::make_shared<MemItem>("DATA.C", Bytes{}, ZXFile("DATA", 'C', 0, 1, {})),
      std::make_shared<MemItem>("GAME.B", Bytes{}, ZXFile("GAME", 'B', 0, 1, {})),
      std::make_shared<MemItem>("CODE.C", Bytes{}, ZXFile("CODE", 'C', 0, 1, {})),
  };
  auto hob = CheckExistingFiles(h.Right(), items, true, true);
  ASSERT_TRUE(hob);
  EXPECT_EQ(*hob, (std::vector<std::string>{"GAME.$B"}));
  auto raw = CheckExistingFiles(h.Right(), items, false, true);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, (std::vector<std::string>{"DATA.C"}));
  auto own = CheckExistingFiles(h.Right(), items, false, false);
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, (std::vector<std::string>{"DATA.C"}));
}

}  // namespace
}  // namespace tolvane::testing
