/*
 * Runs a tab bar controller with three pages in a real window and checks selection, layout,
 * appearance calls and how the bar draws its items. Pages and the delegate write to one shared
 * journal, so a test can compare the exact order of questions, life cycle calls and notifications.
 * Selection comes in two ways: a tap asks the delegate first and tells it afterwards, while a
 * choice in code goes straight to the switch. Setup clears the journal once the first page is up,
 * so each test starts with page 0 shown and no entries.
 */
#include "kit/ui/TabBarController.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Control.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBar.h"

namespace kit {
namespace {

using test::Page;
using testing::UiTest;
using Journal = std::vector<std::string>;

// Records the delegate's calls and vetoes tabs by title.
struct TabJournal : Object, TabBarControllerDelegate {
  // Keeps only a pointer; the journal belongs to the fixture and must outlive this object.
  explicit TabJournal(Journal* j) : journal(j) {}
  Journal* journal;
  // The title of the tab to turn down; while it is empty every tab is allowed.
  std::optional<std::string> refused;
  // The question is logged before the answer is worked out, so a refused tab still leaves its
  // "should." entry.
  bool shouldSelectViewController(TabBarController*, ViewController* vc) override {
    journal->push_back("should." + vc->title());
    return !refused || vc->title() != *refused;
  }
  void didSelectViewController(TabBarController*, ViewController* vc) override {
    journal->push_back("didSelect." + vc->title());
  }
};

class TabBarControllerTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (const char* name : {"A", "B", "C"}) pages.push_back(std::make_shared<Page>(name, &journal));
    tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({pages[0], pages[1], pages[2]});
    tabs->setDelegate(&delegate);
    window_->setRootViewController(tabs);
    window_->makeKeyAndVisible();
    window_->layoutIfNeeded();
    // Drops what was recorded while the first tab was being installed and shown.
    journal.clear();
  }
  // Aims at the item's view as it is laid out now, so the bar must have been laid out before this
  // is called.
  void tapTab(size_t i) { tapAt(test::centerInWindow(tabs->tabBar().viewForItem(i))); }

  Journal journal;
  TabJournal delegate{&journal};
  std::vector<std::shared_ptr<Page>> pages;
  std::shared_ptr<TabBarController> tabs;
};

TEST_F(TabBarControllerTest, LaysOutTheSelectedChildAndTheBar) {
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(tabs->selectedViewController(), pages[0].get());
  // The window is 375x667, so a bar 49 high starts at 667 - 49 = 618.
  EXPECT_EQ(tabs->tabBar().frame(), (Rect{0, 618, 375, 49}));
  EXPECT_EQ(pages[0]->view()->frame(), (Rect{0, 0, 375, 667}));  // under the translucent bar
  EXPECT_EQ(pages[0]->bottomLayoutGuideLength(), 49);
  // Views are loaded on demand: a tab that has not been shown has none yet.
  EXPECT_FALSE(pages[1]->isViewLoaded());
  EXPECT_EQ(tabs->tabBar().items().size(), 3u);
  EXPECT_EQ(tabs->tabBar().selectedItem(), &pages[0]->tabBarItem());
  EXPECT_EQ(pages[2]->tabBarController(), tabs.get());

  // An opaque bar no longer has content beneath it, so the page ends where the bar begins, at 618.
  tabs->tabBar().setTranslucent(false);
  tabs->view()->setNeedsLayout();
  window_->layoutIfNeeded();
  EXPECT_EQ(pages[0]->view()->frame(), (Rect{0, 0, 375, 618}));
}

TEST_F(TabBarControllerTest, SwitchingTabsRunsTheLifeCycleInOrder) {
  tapTab(1);
  // The two pages' calls interleave: both "will" calls come before either "did", and the delegate
  // hears of the selection only after the new page has appeared.
  EXPECT_EQ(journal, (Journal{"should.B", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear",
                              "didSelect.B"}));
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_EQ(tabs->tabBar().selectedItem(), &pages[1]->tabBarItem());
  EXPECT_EQ(pages[0]->view()->superview(), nullptr);
  EXPECT_EQ(pages[1]->view()->superview(), tabs->view().get());

  // Switches made in code skip the delegate.
  journal.clear();
  tabs->setSelectedIndex(2);
  EXPECT_EQ(journal, (Journal{"B.willDisappear", "C.willAppear", "B.didDisappear", "C.didAppear"}));
}

TEST_F(TabBarControllerTest, ChoosingATabInCodeShowsItAsATapWouldWithoutAskingTheDelegate) {
  // By index, then by controller: the same appearance calls and bar highlight as a tap, and
  // no delegate call.
  struct Case {
    std::function<void()> choose;
    size_t shown;
  };
  const std::vector<Case> cases = {
      {[&] { tabs->setSelectedIndex(2); }, 2},
      {[&] { tabs->setSelectedViewController(pages[1].get()); }, 1},
      {[&] { tabs->setSelectedViewController(pages[0].get()); }, 0},
  };
  // Index of the page shown before each case, 0 after setup. The cases build on one another: 0 to
  // 2, 2 to 1, 1 to 0, so reordering them changes the expected journals.
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    journal.clear();
    c.choose();
    driver().pump();
    std::string from = pages[before]->title(), to = pages[c.shown]->title();
    EXPECT_EQ(journal, (Journal{from + ".willDisappear", to + ".willAppear", from + ".didDisappear",
                                to + ".didAppear"}));
    EXPECT_EQ(tabs->selectedIndex(), int(c.shown));
    EXPECT_EQ(tabs->selectedViewController(), pages[c.shown].get());
    EXPECT_EQ(tabs->tabBar().selectedItem(), &pages[c.shown]->tabBarItem());
    // Exactly one page may be visible. isViewLoaded() is tested first so that view() is not called
    // on a page without a view, such as page 1 during the first case.
    for (size_t i = 0; i < pages.size(); ++i)
      EXPECT_EQ(pages[i]->isViewLoaded() && driver().isVisible(pages[i]->view().get()),
                i == c.shown)
          << i;
    before = c.shown;
  }

  // A controller that is not one of the tabs changes nothing.
  journal.clear();
  // The stranger writes to the same journal, so showing it by mistake would leave entries.
  auto stranger = std::make_shared<Page>("X", &journal);
  tabs->setSelectedViewController(stranger.get());
  driver().pump();
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_TRUE(journal.empty());

  // A tap after a choice in code goes through the delegate as ever.
  tabs->setSelectedIndex(1);
  journal.clear();
  tapTab(2);
  EXPECT_EQ(journal, (Journal{"should.C", "B.willDisappear", "C.willAppear", "B.didDisappear",
                              "C.didAppear", "didSelect.C"}));
}

TEST_F(TabBarControllerTest, TheDelegateMayRefuseATab) {
  delegate.refused = "C";
  tapTab(2);
  EXPECT_EQ(journal, (Journal{"should.C"}));
  EXPECT_EQ(tabs->selectedIndex(), 0);
  // The highlight must stay with the page still shown, although the finger landed on another item.
  EXPECT_EQ(tabs->tabBar().selectedItem(), &pages[0]->tabBarItem());
}

TEST_F(TabBarControllerTest, IndicesOutsideTheTabsAreIgnored) {
  // With three tabs the valid indices are 0 to 2; 3 is the first one past the end.
  for (int index : {-1, 3, 100}) {
    tabs->setSelectedIndex(index);
    EXPECT_EQ(tabs->selectedIndex(), 0) << index;
  }
  tabs->setSelectedIndex(0);  // already selected: nothing happens
  EXPECT_TRUE(journal.empty());
}

TEST_F(TabBarControllerTest, ReplacingTheTabsKeepsTheSelectionWhenItStays) {
  tabs->setSelectedIndex(1);
  journal.clear();
  auto d = std::make_shared<Page>("D", &journal);
  // The selected page is in both lists, so it stays on screen without any appearance calls, while
  // page 0 loses its parent.
  tabs->setViewControllers({d, pages[1]});
  EXPECT_EQ(tabs->selectedIndex(), 1);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(pages[0]->parentViewController(), nullptr);
  // Now the selected page is gone. The selection falls to the remaining tab, with the same calls
  // as an ordinary switch.
  tabs->setViewControllers({d});
  EXPECT_EQ(tabs->selectedViewController(), d.get());
  EXPECT_EQ(journal, (Journal{"B.willDisappear", "D.willAppear", "B.didDisappear", "D.didAppear"}));
}

TEST_F(TabBarControllerTest, TappingTheShownStackAgainGoesBackToItsRoot) {
  auto root = std::make_shared<Page>("R", &journal);
  auto nav = std::make_shared<NavigationController>(root);
  tabs->setViewControllers({nav, pages[1]});
  window_->layoutIfNeeded();
  // Pushed without animation, so the stack is two deep and settled before the tap.
  nav->pushViewController(std::make_shared<Page>("P", &journal), false);
  // The stack shows its root's tab item.
  EXPECT_EQ(&nav->tabBarItem(), &root->tabBarItem());
  EXPECT_EQ(tabs->tabBar().items().front().get(), &root->tabBarItem());
  tapTab(0);
  // The return to the root may be animated; waiting past the transition lets it finish before the
  // stack is checked.
  advance(NavigationController::kTransitionDuration + 0.1);
  EXPECT_EQ(nav->topViewController(), root.get());
}

// --- The bar's items ---

class TabBarItemsTest : public TabBarControllerTest {
 protected:
  // The base setup must run first, since it creates the pages and the bar. The images are added
  // afterwards and need a layout pass of their own before frames are measured.
  void SetUp() override {
    TabBarControllerTest::SetUp();
    for (auto& p : pages) p->tabBarItem().setImage(Image::filled({25, 25}, Color::black()));
    window_->layoutIfNeeded();
  }
  TabBar& bar() { return tabs->tabBar(); }
};

TEST_F(TabBarItemsTest, EachItemHasAnEqualSlotWithTheImageAboveTheTitle) {
  for (size_t i = 0; i < 3; ++i) {
    Rect slot = bar().slotFrameForItem(i);
    // Three slots share the 375-point bar, 125 each; the tolerance leaves room for rounding to
    // whole points.
    EXPECT_NEAR(slot.width(), 125, 1);
    Rect image = bar().imageFrameForItem(i);
    Rect title = bar().titleFrameForItem(i);
    EXPECT_EQ(image.size, (Size{25, 25}));
    EXPECT_NEAR(image.midX(), slot.midX(), 0.5);
    EXPECT_NEAR(title.midX(), slot.midX(), 1);
    EXPECT_LE(image.maxY(), title.minY());
    EXPECT_LE(title.maxY(), 49);
  }
  EXPECT_TRUE(bar().badgeFrameForItem(0).isEmpty());
  pages[1]->tabBarItem().setBadgeValue("3");
  Rect badge = bar().badgeFrameForItem(1);
  Rect image = bar().imageFrameForItem(1);
  EXPECT_FALSE(badge.isEmpty());
  // The badge sticks out past the image's right edge and starts near its top, at most 10 points
  // below it.
  EXPECT_GT(badge.maxX(), image.maxX());
  EXPECT_LT(badge.minY(), image.minY() + 10);
}

TEST_F(TabBarItemsTest, TitlePositionAdjustmentMovesTheTitle) {
  Rect before = bar().titleFrameForItem(1);
  pages[1]->tabBarItem().setTitlePositionAdjustment({0, -3});
  window_->layoutIfNeeded();
  Rect after = bar().titleFrameForItem(1);
  EXPECT_EQ(after, before.offsetBy(0, -3));
  // The label on screen moved with it.
  auto* label = test::findByLabel<Label>(bar().viewForItem(1), "B");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->convertRectTo(label->bounds(), &bar()), after);
}

TEST_F(TabBarItemsTest, TheSelectedItemIsPaintedInTheTint) {
  // The tint is set on the window, not on the bar, so this also checks that the bar inherits it.
  window_->setTintColor(Color::rgb(254, 126, 0));
  // AlwaysOriginal exempts this image from tinting: it must stay blue although its item is
  // unselected.
  pages[2]->tabBarItem().setImage(
      Image::filled({25, 25}, Color::rgb(0, 0, 255))->withRenderingMode(ImageRenderingMode::AlwaysOriginal));
  window_->layoutIfNeeded();
  auto shot = test::renderWindow(*window_);
  // Samples the middle of an item's image in the window shot. shot is captured by reference, so
  // after it is rendered again below, the same lambda reads the new picture.
  auto imageColor = [&](size_t i) {
    Rect r = bar().convertRectTo(bar().imageFrameForItem(i), nullptr);
    return test::pixelAt(*shot, r.center());
  };
  EXPECT_TRUE(test::near(imageColor(0), 254, 126, 0)) << imageColor(0).description();
  EXPECT_TRUE(test::near(imageColor(1), 146, 146, 146)) << imageColor(1).description();
  EXPECT_TRUE(test::near(imageColor(2), 0, 0, 255)) << imageColor(2).description();

  // Titles follow the same colours unless their attributes say otherwise.
  auto* selectedTitle = test::findByLabel<Label>(bar().viewForItem(0), "A");
  auto* otherTitle = test::findByLabel<Label>(bar().viewForItem(1), "B");
  ASSERT_TRUE(selectedTitle && otherTitle);
  EXPECT_EQ(selectedTitle->textColor(), Color::rgb(254, 126, 0));
  EXPECT_EQ(otherTitle->textColor(), TabBar::defaultUnselectedColor());
  pages[1]->tabBarItem().setTitleTextAttributes({std::nullopt, Color::rgb(10, 20, 30)}, ControlState::Normal);
  // The item's own colour replaces the default on the existing label at once, without a layout
  // pass.
  EXPECT_EQ(otherTitle->textColor(), Color::rgb(10, 20, 30));

  // A selected image replaces the image while selected.
  pages[1]->tabBarItem().setSelectedImage(Image::filled({25, 25}, Color::black()));
  bar().setUnselectedItemTintColor(Color::rgb(0, 200, 0));
  // Selection moves from item 0 to item 1, so item 0 should take the new unselected green and item
  // 1 the window's tint.
  tabs->setSelectedIndex(1);
  window_->layoutIfNeeded();
  shot = test::renderWindow(*window_);
  EXPECT_TRUE(test::near(imageColor(0), 0, 200, 0)) << imageColor(0).description();
  EXPECT_TRUE(test::near(imageColor(1), 254, 126, 0)) << imageColor(1).description();
}

}  // namespace
}  // namespace kit
