#include "app/base/PXMBaseViewAndNavController.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMScreenRegistry.h"
#include "app/base/UINavigationBar+Extension.h"
#include "kit/core/NotificationCenter.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/NavigationController.h"
#include "kit/widgets/PopupMenu.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using test_support::FeatureScreenTest;

// A tab root that counts the cache notifications it hears.
struct TabRoot : PXMBaseViewAndNavController {
  using PXMBaseViewAndNavController::PXMBaseViewAndNavController;
  // Runs in answer to the cache notification; counting the calls shows both that it arrived and
  // that it arrived once per post.
  void cleanCacheReloadData() override { ++cleanCacheReloads; }
  int cleanCacheReloads = 0;
};

// What the registry makes in place of a feature screen: its class name and the arguments.
struct StandInScreen : kit::ViewController {
  StandInScreen(std::string name, PXMScreenArgs args)
      : name(std::move(name)), args(std::move(args)) {}
  std::string name;
  PXMScreenArgs args;
};

class PXMBaseViewAndNavControllerTest : public FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    UINavigationBar_Extension::load();
    PXMScreenRegistry::shared().reset();
    for (const char* name :
         {PXMScreenNames::kSearch, PXMScreenNames::kFlyScreen, PXMScreenNames::kMovieHistory,
          PXMScreenNames::kEnshrine, PXMScreenNames::kCache, PXMScreenNames::kLocalVideo}) {
      PXMScreenRegistry::shared().registerScreen(name, [name](const PXMScreenArgs& args) {
        return std::make_shared<StandInScreen>(name, args);
      });
    }
  }
  void TearDown() override {
    // The menu does not belong to the fixture, so a test that ends with it open would hand it on
    // to the next.
    kit::PopupMenu::dismissMenu();
    // Puts back the model that the left title test changes.
    kit::Device::current().setModelIdentifier("iPhone7,2");
    FeatureScreenTest::TearDown();
  }

  // The root in a navigation container as the selected tab of a tab bar.
  void showInTab(const std::shared_ptr<TabRoot>& root) {
    // Each call builds new containers, and `nav` and `tabs` then refer to the latest root shown;
    // the bar test calls this twice.
    nav = std::make_shared<PXMBaseNavigationController>(root);
    tabs = std::make_shared<kit::TabBarController>();
    tabs->setViewControllers({nav});
    show(tabs);
  }
  std::shared_ptr<TabRoot> makeRoot() {
    return std::make_shared<TabRoot>("精选", "sepcial_unselected", "tab_selected_sel");
  }
  // Index 0 is search, 1 the fly screen and 2 the menu. An index past the end throws, and a
  // subview that is not a button gives null.
  kit::Button* rowButton(TabRoot& root, size_t index) {
    return dynamic_cast<kit::Button*>(root.rightButtonRow()->subviews().at(index).get());
  }
  // Null while the tab root itself is on top, so a check against null also proves that something
  // was pushed. Needs showInTab first, which sets `nav`.
  StandInScreen* pushedScreen() { return dynamic_cast<StandInScreen*>(nav->topViewController()); }

  std::shared_ptr<PXMBaseNavigationController> nav;
  std::shared_ptr<kit::TabBarController> tabs;
};

// Buttons are 28 wide and start 44 apart, so three take 2 * 44 + 28 = 116 points and search alone
// takes 28.
TEST_F(PXMBaseViewAndNavControllerTest, RightRowHoldsThreeButtonsOrSearchAlone) {
  struct Case {
    bool withHanmburger;
    double width;
    size_t buttons;
  };
  for (const Case& c : {Case{true, 116, 3}, Case{false, 28, 1}}) {
    SCOPED_TRACE(c.withHanmburger);
    auto root = makeRoot();
    // The view is loaded first, so the explicit call has the last word on the row. One button in
    // the second case also shows that nothing from an earlier setup stays behind.
    root->view();
    root->configNavBarWithHanmburger(c.withHanmburger);
    const auto& row = root->rightButtonRow();
    EXPECT_EQ(row->frame(), (kit::Rect{0, 0, c.width, 28}));
    ASSERT_EQ(row->subviews().size(), c.buttons);
    for (size_t i = 0; i < c.buttons; ++i)
      EXPECT_EQ(row->subviews()[i]->frame(), (kit::Rect{i * 44.0, 0, 28, 28}));
    const auto& items = root->navigationItem().rightBarButtonItems();
    ASSERT_EQ(items.size(), 2u);
    // The first item carries a negative width and works as a spacer; the row itself sits in the
    // second.
    EXPECT_EQ(items[0]->width(), -4);
    EXPECT_EQ(items[1]->customView(), row);
  }
}

// Only "iPhone7,1" gets the larger shift of -14. The later "iPhone8,1" takes the usual -11, so the
// choice follows the exact model and not its age.
TEST_F(PXMBaseViewAndNavControllerTest, LeftTitleShiftsMoreOnTheSixPlus) {
  struct Case {
    const char* model;
    double shift;
  };
  for (const Case& c : {Case{"iPhone7,1", -14}, Case{"iPhone7,2", -11}, Case{"iPhone8,1", -11}}) {
    SCOPED_TRACE(c.model);
    // Set before the root is made and its title built, since the shift depends on the model at
    // that time.
    ASSERT_TRUE(kit::Device::current().setModelIdentifier(c.model));
    auto root = makeRoot();
    root->setNavigationLeftItemName("分享");
    auto* button =
        dynamic_cast<kit::Button*>(root->navigationItem().leftBarButtonItem()->customView().get());
    ASSERT_NE(button, nullptr);
    // Picture and title move by the same amount, so they keep their distance from each other.
    EXPECT_EQ(button->imageEdgeInsets(), (kit::EdgeInsets{0, c.shift, 0, 0}));
    EXPECT_EQ(button->titleEdgeInsets(), (kit::EdgeInsets{0, c.shift, 0, 0}));
    EXPECT_EQ(button->frame(), (kit::Rect{0, 0, 50, 44}));
    // The title is built as a button but only shows text, so it must not react to taps.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->currentTitle(), "分享");
  }
}

TEST_F(PXMBaseViewAndNavControllerTest, BarsWithLogoAndThreeButtonsOrTitleAndSearch) {
  auto root = makeRoot();
  root->setNavigationLeftItemImage();
  showInTab(root);
  kit::View* logo = nav->navigationBar().leftItemViews().at(0);
  EXPECT_TRUE(driver().isVisible(logo));
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(driver().isVisible(rowButton(*root, i))) << i;
  kit::testing::writeSnapshot(*window_, "tab_root_bar_logo_three_buttons");

  auto titled = makeRoot();
  // The view is loaded before the row is cut down to search, and showing the root afterwards must
  // not bring the other two buttons back.
  titled->view();
  titled->setNavigationLeftItemName("分享");
  titled->removeRightHanmburger();
  showInTab(titled);
  EXPECT_TRUE(driver().containsText("分享"));
  EXPECT_EQ(titled->rightButtonRow()->subviews().size(), 1u);
  EXPECT_TRUE(driver().isVisible(rowButton(*titled, 0)));
  kit::testing::writeSnapshot(*window_, "tab_root_bar_title_search");

  titled->clearNavigationLeftItem();
  driver().pump();
  EXPECT_FALSE(driver().containsText("分享"));
}

TEST_F(PXMBaseViewAndNavControllerTest, SearchIsPresentedInItsOwnContainerToDismissItself) {
  auto root = makeRoot();
  showInTab(root);
  ASSERT_TRUE(driver().tap(rowButton(*root, 0)));
  driver().advance(kit::ViewController::kPresentDuration + 0.1);

  // Search arrives as a presented container with the screen on top of it, so it has a bar and a
  // stack of its own.
  auto* container = presentedAs<PXMBaseNavigationController>(*root);
  ASSERT_NE(container, nullptr);
  auto* search = topAs<StandInScreen>(*container);
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->name, PXMScreenNames::kSearch);
  const auto it = search->args.values.find(kScreenArgIsDismiss);
  ASSERT_NE(it, search->args.values.end());
  // The type is checked first, so a value of another type fails the test without being read as a
  // bool.
  EXPECT_TRUE(it->second.isBool() && it->second.asBool());
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "nothing pushed on the tab's stack";
}

TEST_F(PXMBaseViewAndNavControllerTest, FlyScreenIsPushedWithTheTabBarHidden) {
  auto root = makeRoot();
  showInTab(root);
  ASSERT_TRUE(driver().tap(rowButton(*root, 1)));
  // The top screen and the tab bar are read only after the push has settled.
  settleTransition(0.1);
  ASSERT_NE(pushedScreen(), nullptr);
  EXPECT_EQ(pushedScreen()->name, PXMScreenNames::kFlyScreen);
  EXPECT_FALSE(tabs->isTabBarShown());
}

TEST_F(PXMBaseViewAndNavControllerTest, MenuRowsPushTheirScreensWithTheTabBarHidden) {
  // A map goes through its entries sorted by title, not in the menu's order, so the order of the
  // rows is checked separately below.
  const std::map<std::string, std::string> screens = {
      {PXMBaseViewAndNavController::kMenuHistoryTitle, PXMScreenNames::kMovieHistory},
      {PXMBaseViewAndNavController::kMenuEnshrineTitle, PXMScreenNames::kEnshrine},
      {PXMBaseViewAndNavController::kMenuCacheTitle, PXMScreenNames::kCache},
      {PXMBaseViewAndNavController::kMenuLocalVideoTitle, PXMScreenNames::kLocalVideo},
  };
  auto root = makeRoot();
  root->setNavigationLeftItemImage();
  showInTab(root);
  ASSERT_TRUE(driver().tap(rowButton(*root, 2)));
  ASSERT_TRUE(kit::PopupMenu::isShown());
  std::vector<std::string> titles;
  for (const auto& row : kit::PopupMenu::menuView()->subviews())
    if (!row->accessibilityLabel().empty()) titles.push_back(row->accessibilityLabel());
  EXPECT_EQ(titles, (std::vector<std::string>{"观看历史", "我的收藏", "我的缓存", "本地视频"}));
  kit::testing::writeSnapshot(*window_, "tab_root_popup_menu");

  for (const auto& [title, screenName] : screens) {
    SCOPED_TRACE(title);
    // The first round finds the menu still open from the order check; later rounds open it again
    // because choosing a row closes it.
    if (!kit::PopupMenu::isShown()) {
      ASSERT_TRUE(driver().tap(rowButton(*root, 2)));
    }
    ASSERT_TRUE(driver().tapText(title));
    EXPECT_FALSE(kit::PopupMenu::isShown());
    settleTransition(0.1);
    ASSERT_NE(pushedScreen(), nullptr);
    EXPECT_EQ(pushedScreen()->name, screenName);
    EXPECT_TRUE(pushedScreen()->hidesBottomBarWhenPushed());
    EXPECT_FALSE(tabs->isTabBarShown());
    // Returns to the tab root, where the menu button is, for the next round; the tab bar has to
    // come back with it.
    nav->popViewControllerAnimated(true);
    settleTransition(0.1);
    EXPECT_TRUE(tabs->isTabBarShown());
  }
}

TEST_F(PXMBaseViewAndNavControllerTest, DimTapOverTheTabBarOnlyClosesTheMenu) {
  auto root = makeRoot();
  showInTab(root);
  // A second tab gives the tap something to switch to; with one tab the selected index could not
  // change.
  tabs->setViewControllers({nav, std::make_shared<PXMBaseNavigationController>(makeRoot())});
  driver().pump();
  ASSERT_TRUE(driver().tap(rowButton(*root, 2)));
  ASSERT_TRUE(kit::PopupMenu::isShown());
  const kit::Rect bar = tabs->tabBar().frame();
  // Two tabs split the bar in halves, so three quarters of the width is the middle of the second:
  // 281.25 on a bar 375 wide.
  driver().tap(kit::Point{bar.width() * 0.75, bar.midY()});  // over the second tab's item
  EXPECT_FALSE(kit::PopupMenu::isShown());
  // Still the first tab, so the tap closed the menu without also reaching the item under it.
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(PXMBaseViewAndNavControllerTest, UnknownTitleOrEmptySlotOpensNothing) {
  auto root = makeRoot();
  showInTab(root);
  auto stranger = kit::PopupMenuItem::menuItem("设置", nullptr, nullptr, nullptr);
  // The menu offers no row with this title, so the item is handed straight to the handler.
  root->respondOfMenu(stranger.get());
  settleTransition(0.1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // With the makers gone, even the known names yield no screen. The next test's SetUp registers
  // them again.
  PXMScreenRegistry::shared().reset();
  ASSERT_TRUE(driver().tap(rowButton(*root, 2)));
  // Choosing the row closes the menu, which leaves the two buttons tapped next within reach.
  ASSERT_TRUE(driver().tapText(PXMBaseViewAndNavController::kMenuCacheTitle));
  ASSERT_TRUE(driver().tap(rowButton(*root, 1)));
  ASSERT_TRUE(driver().tap(rowButton(*root, 0)));
  settleTransition(0.1);
  // Covers both routes: nothing was pushed by the menu row or the fly button, and nothing was
  // presented by search.
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_TRUE(tabs->isTabBarShown());
}

TEST_F(PXMBaseViewAndNavControllerTest, CacheNotificationReachesEveryLivingTabRoot) {
  kit::NotificationCenter& center = kit::NotificationCenter::defaultCenter();
  // The center is shared and may already have observers, so the test counts from this number and
  // not from zero.
  const size_t before = center.observerCount();
  auto first = makeRoot();
  auto second = makeRoot();
  // Loads both views before counting; each root then accounts for one observer.
  first->view();
  second->view();
  EXPECT_EQ(center.observerCount(), before + 2);

  center.post(kPXMCleanCacheNotifacation, &center);  // any sender
  EXPECT_EQ(first->cleanCacheReloads, 1);
  EXPECT_EQ(second->cleanCacheReloads, 1);

  // A rebuilt tab root leaves its observation behind with it.
  second.reset();
  EXPECT_EQ(center.observerCount(), before + 1);
  center.post(kPXMCleanCacheNotifacation);
  // The second post names no sender and still arrives, bringing the surviving root to two.
  EXPECT_EQ(first->cleanCacheReloads, 2);
}

}  // namespace
