/*
 * Shows the tab root in a test window and checks the tabs it builds, the questions it hands to the
 * selected tab, the size of the interface after rotation and presentation, and that resting pages
 * stop drawing. Some tests build the real root with mainViewController(); others fill a bare
 * PXMMainViewController with Answering screens inside navigation controllers, so that a question
 * passes from the root through the selected navigation controller to a screen with known answers.
 * The last test covers the helpers that look up a tab's navigation controller and its first
 * screen.
 */
#include "shell/PXMMainViewController.h"

#include <gtest/gtest.h>

#include "app/base/PXMBaseNavigationController.h"
#include "shell/UITabBarController+RQViewController.h"
#include "catalogue/RQHandPickViewController.h"
#include "kit/core/Settings.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/View.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using test_support::FeatureScreenTest;

// A screen with chosen status-bar and orientation answers.
struct Answering : kit::ViewController {
  Answering(unsigned mask, kit::StatusBarStyle style, bool hidden, bool autorotate)
      : mask(mask), style(style), hidden(hidden), autorotate(autorotate) {}
  // Orientation bits; 0 allows no orientation at all and is used for the tab that must not rotate.
  unsigned mask;
  kit::StatusBarStyle style;
  bool hidden;
  bool autorotate;
  unsigned supportedInterfaceOrientations() const override { return mask; }
  kit::StatusBarStyle preferredStatusBarStyle() const override { return style; }
  bool prefersStatusBarHidden() const override { return hidden; }
  bool shouldAutorotate() const override { return autorotate; }
  // Only a mask exactly equal to Landscape prefers LandscapeRight. Every other mask, such as
  // AllButUpsideDown or 0, prefers Portrait even if it includes landscape.
  kit::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return mask == kit::InterfaceOrientationMask::Landscape ? kit::InterfaceOrientation::LandscapeRight
                                                            : kit::InterfaceOrientation::Portrait;
  }
};

class PXMMainViewControllerTest : public FeatureScreenTest {};

TEST_F(PXMMainViewControllerTest, FreshTabRootShowsFiveTabsWithTheFirstSelected) {
  auto root = PXMMainViewController::mainViewController();
  show(root);
  EXPECT_EQ(root->selectedIndex(), 0);
  const char* titles[] = {"精选", "视频", "游戏", "分享", "我的"};
  // Stops the test before the loop indexes five tabs that may not be there.
  ASSERT_EQ(root->viewControllers().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    auto* nav = screenAs<PXMBaseNavigationController>(root->viewControllers()[i].get(), "a tab");
    ASSERT_NE(nav, nullptr) << i;
    EXPECT_EQ(nav->tabBarItem().title(), titles[i]);
    // A negative offset moves the title up; the next test measures the effect on the laid-out bar.
    EXPECT_EQ(nav->tabBarItem().titlePositionAdjustment().vertical, -3);
    EXPECT_TRUE(nav->tabBarItem().image() && nav->tabBarItem().selectedImage()) << titles[i];
    // Looks for the title in the shown interface, as an item may hold a title that is never
    // displayed.
    EXPECT_NE(driver().find(titles[i]), nullptr) << titles[i];
  }
  // The tab itself is a navigation controller, so the page is its first child.
  EXPECT_NE(screenAs<RQHandPickViewController>(
                root->viewControllers()[0]->childViewControllers()[0].get(), "the first tab's page"),
            nullptr);
  // Every build is new: no tab is shared between two tab roots.
  auto other = PXMMainViewController::mainViewController();
  EXPECT_NE(other->viewControllers()[0], root->viewControllers()[0]);
}

TEST_F(PXMMainViewControllerTest, TitlesSitThreePointsAboveThePlatformsPosition) {
  auto root = PXMMainViewController::mainViewController();
  show(root);
  kit::TabBar& bar = root->tabBar();
  // The same items in a plain tab bar, without the adjustment.
  auto plain = std::make_shared<kit::TabBar>(bar.frame());
  // Title and image are carried over but the title offset is not, and the plain bar has the same
  // frame, so the offset is what should set the two layouts apart.
  std::vector<std::shared_ptr<kit::TabBarItem>> items;
  for (auto& vc : root->viewControllers()) {
    auto item = std::make_shared<kit::TabBarItem>();
    item->setTitle(vc->tabBarItem().title());
    item->setImage(vc->tabBarItem().image());
    items.push_back(item);
  }
  plain->setItems(items);
  plain->layoutIfNeeded();
  for (int i = 0; i < 5; ++i)
    EXPECT_DOUBLE_EQ(bar.titleFrameForItem(i).y(), plain->titleFrameForItem(i).y() - 3) << i;
}

TEST_F(PXMMainViewControllerTest, AppearanceQuestionsGoToTheSelectedTab) {
  auto root = std::make_shared<PXMMainViewController>();
  auto portrait = std::make_shared<PXMBaseNavigationController>(std::make_shared<Answering>(
      kit::InterfaceOrientationMask::Portrait, kit::StatusBarStyle::Default, false, false));
  auto landscape = std::make_shared<PXMBaseNavigationController>(std::make_shared<Answering>(
      kit::InterfaceOrientationMask::Landscape, kit::StatusBarStyle::LightContent, true, true));
  auto none = std::make_shared<PXMBaseNavigationController>(
      std::make_shared<Answering>(0, kit::StatusBarStyle::Default, false, true));
  // The order matters: the tab numbers in the table below are positions in this list.
  root->setViewControllers({portrait, landscape, none});
  show(root);

  struct Expect {
    // Also printed when a check fails, to tell which row it was.
    int tab;
    unsigned mask;
    kit::StatusBarStyle style;
    bool hidden;
    bool autorotate;
    kit::InterfaceOrientation orientation;
  };
  const Expect table[] = {
      // A screen that refuses to rotate but has a mask still lets the root autorotate.
      {0, kit::InterfaceOrientationMask::Portrait, kit::StatusBarStyle::Default, false, true,
       kit::InterfaceOrientation::Portrait},
      {1, kit::InterfaceOrientationMask::Landscape, kit::StatusBarStyle::LightContent, true, true,
       kit::InterfaceOrientation::LandscapeRight},
      // An empty mask says no, even though the screen itself would rotate.
      {2, 0, kit::StatusBarStyle::Default, false, false, kit::InterfaceOrientation::Portrait},
  };
  for (const Expect& e : table) {
    // The same root is asked again after each switch, so an answer kept from the tab before would
    // fail.
    root->setSelectedIndex(e.tab);
    EXPECT_EQ(root->supportedInterfaceOrientations(), e.mask) << e.tab;
    EXPECT_EQ(root->preferredStatusBarStyle(), e.style) << e.tab;
    EXPECT_EQ(root->prefersStatusBarHidden(), e.hidden) << e.tab;
    EXPECT_EQ(root->shouldAutorotate(), e.autorotate) << e.tab;
    EXPECT_EQ(root->preferredInterfaceOrientationForPresentation(), e.orientation) << e.tab;
    // The root names the selected navigation controller, not the screen inside it; the navigation
    // controller in turn names its own top screen.
    EXPECT_EQ(root->childViewControllerForStatusBarStyle(), root->viewControllers()[size_t(e.tab)].get());
  }
}

// Turning the phone: the selected tab decides through the root, by its mask. A screen that
// refuses to rotate itself but allows landscape still turns; a portrait-only one stays.
TEST_F(PXMMainViewControllerTest, DeviceRotationFollowsTheSelectedTabsMask) {
  auto root = std::make_shared<PXMMainViewController>();
  root->setViewControllers({std::make_shared<PXMBaseNavigationController>(std::make_shared<Answering>(
                                kit::InterfaceOrientationMask::Portrait, kit::StatusBarStyle::Default, false, true)),
                            std::make_shared<PXMBaseNavigationController>(
                                std::make_shared<Answering>(kit::InterfaceOrientationMask::AllButUpsideDown,
                                                            kit::StatusBarStyle::Default, false, false))});
  show(root);
  // The device is turned the same way in both cases. The portrait tab must stay at 375 by 667,
  // while the other swaps width and height to 667 by 375.
  const struct {
    int tab;
    kit::InterfaceOrientation expected;
    kit::Size size;
  } cases[] = {
      {0, kit::InterfaceOrientation::Portrait, {375, 667}},
      {1, kit::InterfaceOrientation::LandscapeRight, {667, 375}},
  };
  for (const auto& c : cases) {
    root->setSelectedIndex(c.tab);
    // Device and interface landscape are mirrored: a device turned to LandscapeLeft shows its
    // interface as LandscapeRight, which is what the second case expects.
    kit::Device::current().setOrientation(kit::DeviceOrientation::LandscapeLeft);
    driver().pump();
    EXPECT_EQ(kit::Screen::main().interfaceOrientation(), c.expected) << c.tab;
    EXPECT_EQ(window_->bounds().size, c.size) << c.tab;
    EXPECT_EQ(root->view()->bounds().size, c.size) << c.tab;
    EXPECT_EQ(root->tabBar().frame().width(), c.size.width) << c.tab;
    // Turned upright again so that the next case starts from portrait. The size is read without a
    // pump in between, so the turn back has to resize the view at once.
    kit::Device::current().setOrientation(kit::DeviceOrientation::Portrait);
    EXPECT_EQ(root->view()->bounds().size, (kit::Size{375, 667})) << c.tab;
  }
}

// The player's case: a landscape-only screen presented full screen from a portrait tab of
// the real tab root turns the whole interface, and its dismissal turns it back.
TEST_F(PXMMainViewControllerTest, LandscapeScreenOverAPortraitTabTurnsTheInterface) {
  using namespace UITabBarController_RQViewController;
  auto root = PXMMainViewController::mainViewController();
  show(root);
  // This is the page inside the selected tab's navigation controller, so the presentation starts
  // from deep in the hierarchy, not from the root.
  kit::ViewController* tabScreen = getTabBarSelectedRootVC(*root);
  ASSERT_NE(tabScreen, nullptr);
  // The mask is exactly Landscape, so this screen also prefers LandscapeRight, the orientation
  // checked once the presentation has ended.
  auto player = std::make_shared<Answering>(kit::InterfaceOrientationMask::Landscape,
                                            kit::StatusBarStyle::LightContent, true, true);
  tabScreen->presentViewController(player, true);
  // Goes 0.1 past the presentation's duration so that the frames are read at rest.
  driver().advance(kit::ViewController::kPresentDuration + 0.1);
  EXPECT_EQ(kit::Screen::main().interfaceOrientation(), kit::InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(window_->frame(), (kit::Rect{0, 0, 667, 375}));
  EXPECT_EQ(root->view()->frame(), (kit::Rect{0, 0, 667, 375}));
  EXPECT_EQ(player->view()->frame(), (kit::Rect{0, 0, 667, 375}));
  // The page underneath is resized along with the rest, although the player covers it.
  EXPECT_EQ(tabScreen->view()->bounds().width(), 667);

  player->dismissViewController(true);
  driver().advance(kit::ViewController::kPresentDuration + 0.1);
  EXPECT_EQ(kit::Screen::main().interfaceOrientation(), kit::InterfaceOrientation::Portrait);
  EXPECT_EQ(window_->frame(), (kit::Rect{0, 0, 375, 667}));
  EXPECT_EQ(root->view()->frame(), (kit::Rect{0, 0, 375, 667}));
  EXPECT_EQ(tabScreen->view()->bounds().width(), 375);
  // Back at the bottom of the upright screen: 667 high less the bar's 49 gives y = 618.
  EXPECT_EQ(root->tabBar().frame(), (kit::Rect{0, 618, 375, 49}));
}

TEST_F(PXMMainViewControllerTest, TappingATabTitleSwitchesTabs) {
  auto root = PXMMainViewController::mainViewController();
  show(root);
  // Titles are tapped by their text. This one is third in the list, hence index 2, and the other
  // is fifth, hence index 4.
  ASSERT_TRUE(driver().tapText("游戏"));
  driver().pump();
  EXPECT_EQ(root->selectedIndex(), 2);
  ASSERT_TRUE(driver().tapText("我的"));
  driver().pump();
  EXPECT_EQ(root->selectedIndex(), 4);
}

// Each tab's page, loaded from the sandbox and left alone, draws nothing and wakes nothing (its
// carousels' turning, frozen here, is all that moves on them).
TEST_F(PXMMainViewControllerTest, EachTabAtRestDrawsNothing) {
  // Set before the root is built, so the pages find motion already frozen when they load.
  kit::Settings::shared().set("motion.frozen", "1");
  startDataSandbox();
  // A fatal failure inside a helper only returns from that helper, so the test has to look for it
  // here and stop itself.
  ASSERT_FALSE(HasFatalFailure());
  auto root = PXMMainViewController::mainViewController();
  show(root);
  for (const char* tab : {"精选", "视频", "游戏", "分享", "我的"}) {
    SCOPED_TRACE(tab);
    ASSERT_TRUE(driver().tapText(tab));
    settleLoads(2);
    settleLoads(2);  // the pictures the first answers asked for, and what they bring along
    driver().clearOfTicks(5);  // the status bar's clock stays as it is, the caches' trims do not come
    // Counts the frames drawn and the timers fired while nothing touches the page; both must be
    // zero.
    const kit::testing::UIDriver::Idle idle = driver().idle(5);
    EXPECT_EQ(idle.frames, 0);
    EXPECT_EQ(idle.timers, 0u);
  }
  // The settings are shared, so the key is removed again for the tests that follow.
  kit::Settings::shared().set("motion.frozen", std::nullopt);
}

TEST_F(PXMMainViewControllerTest, CategoryFindsNavigationControllersAndRoots) {
  using namespace UITabBarController_RQViewController;
  auto root = std::make_shared<PXMMainViewController>();
  auto plainScreen = std::make_shared<kit::ViewController>();
  auto rootScreen = std::make_shared<kit::ViewController>();
  auto nav = std::make_shared<PXMBaseNavigationController>(rootScreen);
  auto emptyNav = std::make_shared<kit::NavigationController>();
  // Three kinds of tab: a navigation controller with a screen, a plain screen, and a navigation
  // controller with nothing on its stack.
  root->setViewControllers({nav, plainScreen, emptyNav});
  root->setSelectedIndex(0);

  struct Case {
    // Signed, so that a negative index can be asked for as well.
    long index;
    kit::NavigationController* nav;
    // Null both when the tab has no navigation controller and when its stack is empty; the field
    // above tells the two apart.
    kit::ViewController* first;
  };
  const Case cases[] = {
      {0, nav.get(), rootScreen.get()},  //
      {1, nullptr, nullptr},             // not a navigation controller
      {2, emptyNav.get(), nullptr},      // a navigation controller with an empty stack
      {3, nullptr, nullptr},             // equal to the number of tabs
      {7, nullptr, nullptr},             // beyond
      {-1, nullptr, nullptr},            // negative
  };
  for (const Case& c : cases) {
    // An index outside the tabs must give null here, so callers can pass one without checking the
    // range first.
    EXPECT_EQ(getTabBarIndexNavigationVC(*root, c.index), c.nav) << c.index;
    EXPECT_EQ(getTabBarIndexRootVC(*root, c.index), c.first) << c.index;
  }
  // With tab 0 selected, the helpers without an index must agree with the table's first row.
  EXPECT_EQ(getTabBarSelectedNavigationVC(*root), nav.get());
  EXPECT_EQ(getTabBarSelectedRootVC(*root), rootScreen.get());
  // The plain screen is now selected, so neither helper has a navigation controller to start from
  // and both give null.
  root->setSelectedIndex(1);
  EXPECT_EQ(getTabBarSelectedNavigationVC(*root), nullptr);
  EXPECT_EQ(getTabBarSelectedRootVC(*root), nullptr);
}

}  // namespace
