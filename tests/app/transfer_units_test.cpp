// The copy and rename dialogs' building blocks on their own: question texts, registries, the composition root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/copy_dialogs.hpp"
#include "app/default_extensions.hpp"
#include "app/rename_dialogs.hpp"
#include "transfer_test_helpers.hpp"

namespace tolvane::testing {
namespace {


// One name gives a one-line question; several give a count, one "- " line per name, and then ask
// about the first name only. An opening bracket in a name comes out doubled, so "[red]x" shows as
// text.
TEST(Questions, OverwriteQuestionTextsAndEscapedNames) {
  EXPECT_EQ(OverwriteQuestion({"a.txt"}), "File a.txt already exists in destination. Overwrite?");
  EXPECT_EQ(OverwriteQuestion({"a", "b"}),
            "The following 2 files already exist in destination:\n- a\n- b\nOverwrite a?");
  // A name from a file must not switch colours in the dialog.
  EXPECT_EQ(OverwriteQuestion({"[red]x"}), "File [[red]x already exists in destination. Overwrite?");
}

// RegisterDefaultRenameHandlers fills the registry per panel type; a type with no handler gets an
// empty RenameHandler back, which tests false.
TEST(RenameRegistry, HandlersPerKindAndNoneForTheRest) {
  RenameRegistry r;
  RegisterDefaultRenameHandlers(r);
  using Fn = void (*)(App&, Panel&, const std::string&);
  auto is = [&](const PanelType& t, Fn fn) {
    RenameHandler h = r.Get(t);
    // target<Fn>() is non-null only when the handler holds exactly this plain function pointer, so
    // a lambda or other wrapper around the same function would not match.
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
  // IsContainerName matches a registered extension whatever its case, as "GAME.TRD" and "x.Scl"
  // show.
  EXPECT_TRUE(r.IsContainerName("GAME.TRD"));
  EXPECT_TRUE(r.IsContainerName("x.Scl"));
  EXPECT_FALSE(r.IsContainerName("notes.txt"));
}

}  // namespace
}  // namespace tolvane::testing
