// The copy and rename dialogs' building blocks on their own: question texts and registries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/copy_registry.hpp"
#include "app/default_extensions.hpp"
#include "app/rename_dialogs.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {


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

TEST(DefaultExtensions, EveryContainerFormatOpensByItsExtensionInAnyCase) {
  ExtensionRegistry r;
  RegisterDefaultExtensions(r);
  for (const char* ext : {".zip", ".scl", ".trd", ".tap", ".tzx", ".sna", ".z80", ".dsk"}) {
    EXPECT_NE(r.Get(ext), nullptr) << ext;
  }
  EXPECT_TRUE(r.IsContainerName("GAME.TRD"));
  EXPECT_TRUE(r.IsContainerName("x.Scl"));
  EXPECT_FALSE(r.IsContainerName("notes.txt"));
}

}  // namespace
}  // namespace tolvane::testing
