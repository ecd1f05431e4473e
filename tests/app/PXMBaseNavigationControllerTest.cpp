/*
 * Drives a navigation controller and its bar with simulated touches and a simulated clock, then
 * checks the screen stack, the bar's alpha, the edge gesture and the frames of the bar's extra
 * views. The fixture loads the bar extension first and builds the controller around one root
 * screen; tests show it, push, and move the clock past the transition before they read a settled
 * state. The extension tests use bars of their own, which get their extra views at the first
 * layout in a window.
 */
#include "app/base/PXMBaseNavigationController.h"

#include <gtest/gtest.h>

#include "app/base/UINavigationBar+Extension.h"
#include "kit/render/Image.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/View.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using test_support::FeatureScreenTest;

// Fixed answers that a test can recognise when the container passes them on.
struct PortraitScreen : kit::ViewController {
  unsigned supportedInterfaceOrientations() const override { return kit::InterfaceOrientationMask::Portrait; }
  bool shouldAutorotate() const override { return false; }
  kit::StatusBarStyle preferredStatusBarStyle() const override { return kit::StatusBarStyle::LightContent; }
};

class PXMBaseNavigationControllerTest : public FeatureScreenTest {
 protected:
  // The extension is loaded before the controller is built, so before these tests have a bar to
  // lay out.
  void SetUp() override {
    FeatureScreenTest::SetUp();
    UINavigationBar_Extension::load();
    rootScreen = std::make_shared<PortraitScreen>();
    nav = std::make_shared<PXMBaseNavigationController>(rootScreen);
  }
  // Returns with the push finished, because the clock goes 0.1 past the transition. A test that
  // needs a push still under way must call pushViewController itself.
  void push() {
    nav->pushViewController(std::make_shared<PortraitScreen>(), true);
    driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
  }
  // Starts 100 points in, so this is a swipe across the page and not the edge gesture, whose test
  // begins at x = 2.
  void swipeRight() { driver().drag({100, 300}, {300, 300}, 0.15, 6); }

  // Kept so that tests can compare the container's answer with this very object.
  std::shared_ptr<PortraitScreen> rootScreen;
  std::shared_ptr<PXMBaseNavigationController> nav;
};

TEST_F(PXMBaseNavigationControllerTest, BarStaysFaintUntilTheFirstScreenIsShown) {
  nav->view();  // loads: the bar starts at 0.2
  EXPECT_DOUBLE_EQ(nav->navigationBar().alpha(), 0.2);
  EXPECT_EQ(nav->navigationBar().tintColor(), kit::Color::rgb(84, 84, 84));
  show(nav);
  EXPECT_DOUBLE_EQ(nav->navigationBar().alpha(), 1);
}

TEST_F(PXMBaseNavigationControllerTest, PopWithoutAnimationStillAnimates) {
  show(nav);
  push();
  auto popped = nav->popViewControllerAnimated(false);
  EXPECT_NE(popped, nullptr);
  // Asked before the clock moves: false was passed, yet a transition is running, so the stack is
  // counted only after it ends.
  EXPECT_TRUE(nav->isTransitioning());
  driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(PXMBaseNavigationControllerTest, RightSwipePopsButNeverTheRoot) {
  show(nav);
  // With the root alone on the stack the swipe must change nothing; the same swipe after a push
  // takes two screens back to one.
  swipeRight();
  driver().advance(0.5);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  push();
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  swipeRight();
  driver().advance(0.5);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(PXMBaseNavigationControllerTest, ForbiddenPopRefusesEveryWayBack) {
  show(nav);
  EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());  // one screen: off
  push();
  EXPECT_TRUE(nav->interactivePopGestureRecognizer()->isEnabled());
  nav->setForbiddenPop(true);
  // A refused pop returns null and leaves the stack at two screens, and the swipe that follows
  // must leave it there too.
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
  swipeRight();
  driver().advance(0.5);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  push();  // the next shown screen keeps the edge gesture off
  EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());
  nav->setForbiddenPop(false);
  // The stack holds three screens here, so null could only mean that the ban was still in force.
  EXPECT_NE(nav->popViewControllerAnimated(true), nullptr);
}

TEST_F(PXMBaseNavigationControllerTest, EdgeGestureIsOffDuringAPush) {
  show(nav);
  push();
  // Pushed directly, not through push(), so the clock stands still and the transition is
  // unfinished at the next check.
  nav->pushViewController(std::make_shared<PortraitScreen>(), true);
  EXPECT_FALSE(nav->interactivePopGestureRecognizer()->isEnabled());
  driver().advance(kit::NavigationController::kTransitionDuration + 0.1);
  EXPECT_TRUE(nav->interactivePopGestureRecognizer()->isEnabled());
}

TEST_F(PXMBaseNavigationControllerTest, BarAlphaFollowsTheEdgeSwipe) {
  show(nav);
  push();
  double width = nav->view()->bounds().width();
  driver().touch(1, kit::TouchPhase::Began, {2, 300});
  // Only the last position counts: alpha is the finger's x over the view's width, not the distance
  // from the start at 2. On a view 375 wide, 187.5 gives 0.5.
  for (double x : {40.0, 120.0, 187.5}) {
    driver().clock().advance(0.016);
    driver().touch(1, kit::TouchPhase::Moved, {x, 300});
  }
  EXPECT_NEAR(nav->navigationBar().alpha(), 187.5 / width, 1e-9);
  // Ends the touch and lets the cancelled swipe settle before the fixture is torn down.
  driver().touch(1, kit::TouchPhase::Cancelled, {187.5, 300});
  driver().advance(1);
}

TEST_F(PXMBaseNavigationControllerTest, QuestionsGoToTheTopScreen) {
  show(nav);
  EXPECT_EQ(nav->supportedInterfaceOrientations(), kit::InterfaceOrientationMask::Portrait);
  EXPECT_EQ(nav->preferredStatusBarStyle(), kit::StatusBarStyle::LightContent);
  EXPECT_EQ(nav->childViewControllerForStatusBarStyle(), rootScreen.get());
  // Portrait only, and refusing to rotate, still makes the container answer true.
  EXPECT_TRUE(nav->shouldAutorotate());
}

// --- The bar extension ---

class NavigationBarExtensionTest : public PXMBaseNavigationControllerTest {};

TEST_F(NavigationBarExtensionTest, ColourSetBeforeTheFirstLayoutIsStoredNotShown) {
  using namespace UINavigationBar_Extension;
  auto bar = std::make_shared<kit::NavigationBar>(kit::Rect{0, 20, 375, 44});
  // Both setters run while the bar has no extra views. The first layout then makes them clear,
  // whatever was stored, so a colour shows only when its setter runs after that layout.
  setEt_backGroundColor(*bar, kit::Color::rgb(255, 0, 0));
  setEt_statusBarAndNavBarColor(*bar, kit::Color::rgb(0, 255, 0));
  EXPECT_EQ(backGroundView(*bar), nullptr);
  window_->addSubview(bar);
  bar->layoutIfNeeded();
  ASSERT_NE(backGroundView(*bar), nullptr);
  EXPECT_EQ(backGroundView(*bar)->backgroundColor(), kit::Color::clear());
  EXPECT_EQ(statusBackView(*bar)->backgroundColor(), kit::Color::clear());
  // The getters return the stored value, which can differ from what the view shows.
  EXPECT_EQ(et_backGroundColor(*bar), kit::Color::rgb(255, 0, 0));
  EXPECT_EQ(et_statusBarAndNavBarColor(*bar), kit::Color::rgb(0, 255, 0));
}

TEST_F(NavigationBarExtensionTest, ViewsAreMadeOnceAndKeepTheirFirstFrames) {
  using namespace UINavigationBar_Extension;
  auto bar = std::make_shared<kit::NavigationBar>(kit::Rect{0, 20, 375, 44});
  window_->addSubview(bar);
  bar->layoutIfNeeded();
  auto background = backGroundView(*bar), strip = statusBackView(*bar), line = et_bootomLineView(*bar);
  ASSERT_TRUE(background && strip && line);
  EXPECT_EQ(background->frame(), (kit::Rect{0, 0, 375, 44}));
  // The bar sits at y = 20, so -20 in its own coordinates is the top of the window and the strip
  // fills the 20 points above the bar.
  EXPECT_EQ(strip->frame(), (kit::Rect{0, -20, 375, 20}));
  EXPECT_EQ(line->frame(), (kit::Rect{0, 44, 375, 0.5}));
  // Order: strip rearmost, then the background, then the line directly above it.
  auto& subs = bar->subviews();
  // Guards the three index reads below.
  ASSERT_GE(subs.size(), 3u);
  EXPECT_EQ(subs[0], strip);
  EXPECT_EQ(subs[1], background);
  EXPECT_EQ(subs[2], line);
  EXPECT_FALSE(background->isUserInteractionEnabled());

  // The bar grows from 375 to 667, but views that already have a height keep their object and
  // their old width.
  bar->setFrame(kit::Rect{0, 20, 667, 44});  // rotation
  bar->layoutIfNeeded();
  EXPECT_EQ(backGroundView(*bar), background);
  EXPECT_EQ(background->frame(), (kit::Rect{0, 0, 375, 44}));
  EXPECT_EQ(strip->frame(), (kit::Rect{0, -20, 375, 20}));
  EXPECT_EQ(line->frame(), (kit::Rect{0, 44, 375, 0.5}));
}

TEST_F(NavigationBarExtensionTest, FlatViewsAreReframedToTheBar) {
  using namespace UINavigationBar_Extension;
  auto bar = std::make_shared<kit::NavigationBar>(kit::Rect{0, 20, 375, 44});
  window_->addSubview(bar);
  bar->layoutIfNeeded();
  // Heights of 1 and 0 count as flat, so the next layout frames both views afresh from the new
  // width of 320. With their usual 44 and 20 they would have kept 375, as in the test above.
  backGroundView(*bar)->setFrame(kit::Rect{0, 0, 375, 1});
  statusBackView(*bar)->setFrame(kit::Rect{0, 0, 10, 0});
  bar->setFrame(kit::Rect{0, 20, 320, 44});
  bar->layoutIfNeeded();
  EXPECT_EQ(backGroundView(*bar)->frame(), (kit::Rect{0, 0, 320, 44}));
  EXPECT_EQ(statusBackView(*bar)->frame(), (kit::Rect{0, -20, 320, 20}));
}

TEST_F(NavigationBarExtensionTest, SettersColourTheirViews) {
  using namespace UINavigationBar_Extension;
  auto bar = std::make_shared<kit::NavigationBar>(kit::Rect{0, 20, 375, 44});
  window_->addSubview(bar);
  bar->layoutIfNeeded();
  const kit::Color red = kit::Color::rgb(255, 0, 0), blue = kit::Color::rgb(0, 0, 255);
  setEt_backGroundColor(*bar, red);
  EXPECT_EQ(backGroundView(*bar)->backgroundColor(), red);
  // No colour turns into clear here, whereas the bottom line further down keeps an empty colour.
  setEt_backGroundColor(*bar, std::nullopt);
  EXPECT_EQ(backGroundView(*bar)->backgroundColor(), kit::Color::clear());
  setEt_statusBarBackColor(*bar, blue);
  EXPECT_EQ(statusBackView(*bar)->backgroundColor(), blue);
  // One call paints both the strip and the background.
  setEt_statusBarAndNavBarColor(*bar, red);
  EXPECT_EQ(statusBackView(*bar)->backgroundColor(), red);
  EXPECT_EQ(backGroundView(*bar)->backgroundColor(), red);
  auto image = kit::Image::filled({2, 2}, blue);
  setEt_statusBarAndNavBarImage(*bar, image);
  // The image is drawn as the pattern of the background's colour, not in a view of its own.
  EXPECT_EQ(backGroundView(*bar)->backgroundColor()->pattern, image);
  EXPECT_EQ(et_statusBarAndNavBarImage(*bar), image);
  setEt_bootomLineColor(*bar, red);
  EXPECT_EQ(et_bootomLineView(*bar)->backgroundColor(), red);
  setEt_bootomLineColor(*bar, std::nullopt);  // no colour at all: the line is invisible
  EXPECT_EQ(et_bootomLineView(*bar)->backgroundColor(), std::nullopt);
  EXPECT_EQ(et_bootomLineColor(*bar), std::nullopt);
  setTitleTextColor(*bar, blue, kit::Font::boldSystemFont(18));
  EXPECT_EQ(bar->titleTextAttributes().foregroundColor, blue);
  EXPECT_EQ(bar->titleTextAttributes().font, kit::Font::boldSystemFont(18));
}

}  // namespace
