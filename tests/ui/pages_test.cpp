// Pages: stacking, drawing order, mouse order and focus returning when pages go away.
#include "ui/pages.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"
#include "ui/box.hpp"
#include "ui/flex.hpp"
#include "ui/form.hpp"
#include "ui/table.hpp"
#include "ui/wrapper.hpp"

namespace tolvane::ui {
namespace {

using testing::Harness;

// Redirects the focus like the frame's router: focusing the background page
// lands on the active panel's table.
class FocusRouter : public Wrapper {
 public:
  FocusRouter(std::shared_ptr<Widget> inner, std::shared_ptr<Widget> target)
      : Wrapper(std::move(inner)), target_(std::move(target)) {}
  void Focus(EventContext& ctx) override { ctx.SetFocus(target_); }

 private:
  std::shared_ptr<Widget> target_;
};

// Swallows every mouse event so nothing reaches the pages below.
class MouseBlocker : public Wrapper {
 public:
  using Wrapper::Wrapper;
  // Passes the event on so the wrapped dialog still sees it, then returns true for every event
  // wherever it lands, so nothing is offered to the pages below.
  bool OnMouse(const MouseEvent& ev, EventContext& ctx) override {
    Wrapper::OnMouse(ev, ctx);
    return true;
  }
};

// Members are built in declaration order, so the tables and the frame exist before h attaches
// pages to the 20x6 terminal.
struct PagesFixture : ::testing::Test {
  std::shared_ptr<Pages> pages = std::make_shared<Pages>();
  std::shared_ptr<Table> left = std::make_shared<Table>();
  std::shared_ptr<Table> right = std::make_shared<Table>();
  std::shared_ptr<Table> active = right;
  std::shared_ptr<Flex> frame = std::make_shared<Flex>(Direction::Horizontal);
  Harness h{20, 6, pages};

  void SetUp() override {
    for (auto& t : {left, right}) {
      t->SetCell(0, 0, TableCell("row0"));
      t->SetCell(1, 0, TableCell("row1"));
    }
    frame->AddItem(left, 0, 1, true).AddItem(right, 0, 1, true);
    // The router reads `active` when the focus arrives, as the frame does.
    class Router : public Wrapper {
     public:
      // Holds a pointer to the fixture's active member rather than its value, so a test that
      // reassigns active changes which table the next focus reaches.
      Router(std::shared_ptr<Widget> inner, std::shared_ptr<Table>* a) : Wrapper(std::move(inner)), a_(a) {}
      void Focus(EventContext& ctx) override { ctx.SetFocus(*a_); }

     private:
      std::shared_ptr<Table>* a_;
    };
    // The background page is added shown, and focusing pages afterwards passes through Router to
    // the table in active, which is right at first.
    pages->AddPage("background", std::make_shared<Router>(frame, &active), true, true);
    h.app.SetFocus(pages);
  }

  // A bordered form with one button and no handler, used as a modal dialog in the tests below.
  std::shared_ptr<Form> Dialog(const std::string& label) {
    auto form = std::make_shared<Form>();
    form->AddButton(label, nullptr);
    form->SetBorder(true);
    return form;
  }
};

TEST_F(PagesFixture, FocusingThePagesReachesTheActiveTable) {
  EXPECT_TRUE(right->HasFocus());
  EXPECT_FALSE(left->HasFocus());
  EXPECT_EQ(pages->GetFrontPageName(), "background");
}

// Removing the focused front page hands the focus to the page now in front: first the lower
// dialog, then the background, whose Router reads active at that moment and so focuses left.
// Removing a name that is already gone changes nothing.
TEST_F(PagesFixture, RemovingADialogReturnsFocusToThePageBelow) {
  auto d1 = Dialog("One");
  pages->AddPage("modal_1", std::make_shared<MouseBlocker>(d1), true, true);
  h.app.SetFocus(d1);
  EXPECT_TRUE(d1->HasFocus());
  auto d2 = Dialog("Two");
  pages->AddPage("modal_2", std::make_shared<MouseBlocker>(d2), true, true);
  h.app.SetFocus(d2);
  EXPECT_EQ(pages->GetPageCount(), 3);
  EXPECT_EQ(pages->GetFrontPageName(), "modal_2");

  pages->RemovePage("modal_2");
  EXPECT_TRUE(d1->HasFocus()) << "the lower dialog is focused again";
  EXPECT_TRUE(pages->HasPage("modal_1"));
  pages->RemovePage("modal_2");  // closing twice is harmless
  EXPECT_EQ(pages->GetPageCount(), 2);

  active = left;  // the other panel became active meanwhile
  pages->RemovePage("modal_1");
  EXPECT_TRUE(left->HasFocus()) << "the background page routes the focus to the active table";
  EXPECT_EQ(pages->GetPageCount(), 1);
}

// When the removed page did not hold the focus, the focus stays where it was.
TEST_F(PagesFixture, RemovingAnUnfocusedPageKeepsTheFocus) {
  auto d1 = Dialog("One");
  pages->AddPage("modal_1", d1, true, true);
  h.app.SetFocus(right);
  pages->RemovePage("modal_1");
  EXPECT_TRUE(right->HasFocus());
}

// This page is added with false as the third argument and the box is placed with SetRect, so
// columns 0 and 1 of row 1 still show the left table. The click at (15, 1) lies outside the box,
// over the right table, yet the blocker takes it; once the page is hidden the same click selects
// row 1 and the title is no longer drawn.
TEST_F(PagesFixture, TopPageDrawsOverAndTakesTheMouseFirst) {
  auto box = std::make_shared<Box>();
  box->SetBorder(true).SetTitle("Dlg");
  pages->AddPage("modal_1", std::make_shared<MouseBlocker>(box), false, true);
  box->SetRect({2, 1, 8, 3});
  h.app.Draw();
  EXPECT_EQ(h.Row(1).substr(0, 2), "ro");
  EXPECT_NE(h.term.RowText(1).find("Dlg"), std::string::npos);
  h.app.SetFocus(right);
  right->Select(0);
  h.Click(15, 1);  // over the right table but the blocker is on top
  EXPECT_EQ(right->GetSelectedRow(), 0);
  pages->HidePage("modal_1");
  h.Click(15, 1);
  EXPECT_EQ(right->GetSelectedRow(), 1);
  EXPECT_EQ(h.Row(1).find("Dlg"), std::string::npos);
}

// GetPageNames lists pages from bottom to top and GetFrontPageName skips hidden pages. SendToFront
// moves a page to the end of the list, and adding an existing name replaces that page and puts it
// on top, so the count stays at 3.
TEST_F(PagesFixture, NamesAndOrder) {
  pages->AddPage("a", std::make_shared<Box>(), true, true);
  pages->AddPage("b", std::make_shared<Box>(), true, false);
  EXPECT_EQ(pages->GetPageNames(), (std::vector<std::string>{"background", "a", "b"}));
  EXPECT_EQ(pages->GetFrontPageName(), "a") << "hidden pages are not in front";
  pages->SendToFront("background");
  EXPECT_EQ(pages->GetPageNames(), (std::vector<std::string>{"a", "b", "background"}));
  pages->AddPage("a", std::make_shared<Box>(), true, true);  // same name replaces
  EXPECT_EQ(pages->GetPageCount(), 3);
  EXPECT_EQ(pages->GetPageNames().back(), "a");
  EXPECT_EQ(pages->GetPage("nope"), nullptr);
}

}  // namespace
}  // namespace tolvane::ui
