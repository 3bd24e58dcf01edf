// Entering container files through the extension registry, leaving them, failures, and syncing two panels.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/form_modal.hpp"
#include "app_harness.hpp"
#include "fake_source.hpp"
#include "ui/form.hpp"

namespace tolvane::testing {
namespace {

// Registers ".img" (a working fake image), ".bad" (a factory that fails) and
// ".brk" (an image whose listing fails), then relists the left panel.
void registerFakes(AppHarness& h, std::vector<std::shared_ptr<FakeImageSource>>* made = nullptr) {
  h.app->Extensions->Register(
      ".img", [made](const std::string& id, SourcePtr parent) -> Result<SourcePtr> {
        auto s =
            std::make_shared<FakeImageSource>(parent, id, std::vector<std::string>{"GAME", "[red]LOADER"});
        if (made) made->push_back(s);
        return SourcePtr(s);
      });
  h.app->Extensions->Register(".bad", [](const std::string&, SourcePtr) -> Result<SourcePtr> {
    return Fail("invalid BAD image: too short");
  });
  h.app->Extensions->Register(".brk", [](const std::string& id, SourcePtr parent) -> Result<SourcePtr> {
    auto s = std::make_shared<FakeImageSource>(parent, id, std::vector<std::string>{});
    s->FailListing = true;
    return SourcePtr(s);
  });
  (void)h.Left().Refresh();
  (void)h.Right().Refresh();
  h.Pump();
}

void cursorTo(AppHarness& h, const std::string& id) {
  ASSERT_TRUE(h.Active().SelectByID(id));
  h.Pump();
}

TEST(PanelNavigation, EnterImageAndLeaveReselectsIt) {
  AppHarness h;
  h.dir.Write("a.txt", std::string("x"));
  h.dir.Write("Disk.IMG", std::string("image bytes"));
  h.dir.Write("z.txt", std::string("x"));
  h.Start();
  registerFakes(h);
  // A registered extension (any case) is drawn light green.
  int y = h.RowOf(" Disk.IMG");
  EXPECT_EQ(h.term.StyleAt(2, y).fg, colors::LightGreen);

  cursorTo(h, h.dir / "Disk.IMG");
  h.Key(ui::Key::Enter);
  EXPECT_EQ(h.Left().GetType(), "fake");
  EXPECT_TRUE(h.Shows(" GAME"));
  EXPECT_TRUE(h.Shows(" [red]LOADER"));
  // The title names the image once, not its folder and then its path again.
  EXPECT_TRUE(h.Left().TitleText().ends_with("/Disk.IMG")) << h.Left().TitleText();
  EXPECT_EQ(h.Left().TitleText().find("::"), std::string::npos) << h.Left().TitleText();
  h.Key(ui::Key::Enter);                                          // ".."
  EXPECT_EQ(h.Left().GetType(), "filesystem");
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "Disk.IMG");
}

TEST(PanelNavigation, FactoryAndListingErrorsKeepTheUserInPlace) {
  for (const char* name : {"x.bad", "y.brk"}) {
    AppHarness h;
    h.dir.Write(name, std::string("junk"));
    h.Start();
    registerFakes(h);
    cursorTo(h, h.dir / name);
    h.Key(ui::Key::Enter);
    EXPECT_EQ(h.PageCount(), 2) << name;
    EXPECT_TRUE(h.Shows(std::string(name) == "x.bad" ? "invalid BAD image: too short" : "broken image"))
        << name;
    EXPECT_EQ(h.Left().GetType(), "filesystem");
    h.Key(ui::Key::Enter);
    EXPECT_EQ(h.PageCount(), 1);
    EXPECT_TRUE(h.Left().GetTable()->HasFocus());
    EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / name);
  }
}

TEST(PanelNavigation, AFailedFirstListingLeavesANewPanelEmpty) {
  AppHarness h;
  h.Start();
  auto src = std::make_shared<FakeImageSource>(nullptr, "img", std::vector<std::string>{"A"});
  src->FailListing = true;
  auto p = NewPanel(h.app.get(), src);
  auto st = p->Refresh();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message, "broken image");
  EXPECT_EQ(p->GetTable()->GetRowCount(), 0);  // not even a header; the caller never shows it
  EXPECT_EQ(p->GetCurrentRowID(), "");
}

TEST(PanelNavigation, AFailedReloadMovesToTheNearestHostFolderThatExists) {
  AppHarness h;
  h.dir.Write("keep.txt", std::string("x"));
  h.dir.Write("a/b/d.img", std::string("x"));
  h.Start();
  std::vector<std::shared_ptr<FakeImageSource>> made;
  registerFakes(h, &made);
  for (const char* step : {"a", "a/b", "a/b/d.img"}) {
    cursorTo(h, h.dir / step);
    h.Key(ui::Key::Enter);
  }
  ASSERT_EQ(h.Left().GetType(), "fake");
  // The image and its folders vanish behind our back; the image can no longer be listed.
  made.back()->FailListing = true;
  std::filesystem::remove_all(h.dir / "a");

  EXPECT_TRUE(h.Left().Refresh().has_value());
  h.Pump();
  EXPECT_TRUE(h.Shows("broken image"));
  EXPECT_EQ(h.Left().GetType(), "filesystem");
  EXPECT_EQ(h.Left().GetPath(), h.dir.Path());
  EXPECT_EQ(h.Left().GetTable()->GetRowCount(), 3) << "header, \"..\" and keep.txt";
  h.Key(ui::Key::Enter);  // closes the message
  EXPECT_EQ(h.PageCount(), 1);
  h.Key(ui::Key::Down);
  EXPECT_EQ(h.Left().GetCurrentRowID(), h.dir / "keep.txt");

  // A host folder that vanished: the same, with the folder's own error.
  h.dir.MkDir("gone/deeper");
  (void)h.Left().Refresh();
  cursorTo(h, h.dir / "gone");
  h.Key(ui::Key::Enter);
  cursorTo(h, h.dir / "gone/deeper");
  h.Key(ui::Key::Enter);
  ASSERT_EQ(h.Left().GetPath(), h.dir / "gone/deeper");
  std::filesystem::remove_all(h.dir / "gone");
  EXPECT_TRUE(h.Left().Refresh().has_value());
  h.Pump();
  EXPECT_EQ(h.PageCount(), 2) << "the folder's error is shown\n" << h.Screen();
  EXPECT_EQ(h.Left().GetPath(), h.dir.Path());
}

TEST(PanelNavigation, GetItemsErrorIsShownAndNothingIsSelected) {
  AppHarness h;
  h.dir.Write("d.img", std::string("x"));
  h.Start();
  registerFakes(h);
  cursorTo(h, h.dir / "d.img");
  h.Key(ui::Key::Enter);
  h.Key(ui::Key::Down);  // GAME
  EXPECT_TRUE(h.Left().GetSelectedItems().empty());
  h.Pump();
  EXPECT_TRUE(h.Shows("Error getting items: cannot read image"));
}

TEST(PanelNavigation, DeleteInOneImagePanelInvalidatesAndRefreshesTheOther) {
  AppHarness h;
  h.dir.Write("d.img", std::string("x"));
  h.Start();
  std::vector<std::shared_ptr<FakeImageSource>> made;
  registerFakes(h, &made);
  cursorTo(h, h.dir / "d.img");
  h.Key(ui::Key::Enter);
  h.Key(ui::Key::Tab);
  cursorTo(h, h.dir / "d.img");
  h.Key(ui::Key::Enter);
  ASSERT_EQ(made.size(), 2u);
  // Both panels show the image; delete "[red]LOADER" on the right.
  cursorTo(h, "id_[red]LOADER");
  h.Key(ui::FKey(8));
  // The source cannot name the item, so the row's name is asked about, as itself.
  EXPECT_TRUE(h.Shows("Delete [red]LOADER?")) << h.Screen();
  h.Key(ui::Key::Enter);
  EXPECT_EQ(made[1]->Deleted, std::vector<std::string>{"id_[red]LOADER"});
  EXPECT_EQ(made[0]->Invalidations, 1);  // the left panel's source was told to reload
  EXPECT_EQ(made[1]->Invalidations, 0);
}

TEST(PanelNavigation, AltF1MarksTheLeftPanelWhileTheRightIsActive) {
  AppHarness h;
  h.Start();
  h.Key(ui::Key::Tab);
  h.Key(ui::FKey(1), ui::Mod::Alt);
  EXPECT_EQ(h.app->driveMenuSlot, h.app->slots[0].get());
  EXPECT_EQ(h.term.CellAt(3, 1).ch, U'▲');
  EXPECT_EQ(h.term.CellAt(63, 1).ch, U'▼');
  // Anchored one cell right of the left table's left edge, on its top row.
  EXPECT_EQ(h.term.CellAt(2, 2).ch, U'┌');
  h.Key(ui::Key::Escape);
  EXPECT_EQ(h.app->currentSlotIdx, 0);
}

TEST(PanelNavigation, CtrlCReachesTheDialogAsAReplacedKey) {
  AppHarness h;
  h.Start();
  auto form = std::make_shared<ui::Form>();
  std::optional<ui::KeyEvent> seen;
  form->AddButton("OK", [] {});
  form->SetInputCapture([&](const ui::KeyEvent& ev) -> std::optional<ui::KeyEvent> {
    seen = ev;
    return ev;
  });
  h.app->ShowFormModal(FormModalConfig{"", "x", form, 0, 0, nullptr});
  h.Pump();
  h.Key(ui::KeyEvent::Ctrl('c'));
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->IsCtrl('c'));
  EXPECT_TRUE(seen->replaced);
  EXPECT_FALSE(h.app->Application->Stopped());
}

}  // namespace
}  // namespace tolvane::testing
