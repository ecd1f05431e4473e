#include "app/base/PXMBaseViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeindex>

#include "app/base/PXMBaseNavigationController.h"
#include "app/base/PXMBaseViewAndNavController.h"
#include "app/base/PXMFailureBarVeil.h"
#include "app/base/UINavigationBar+Extension.h"
#include "app/base/UIViewController+PXMAnimation.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/ui/BarItems.h"
#include "kit/ui/Button.h"
#include "kit/ui/KeyboardManager.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/TextField.h"
#include "tests/support/FailedPageBar.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using test_support::FeatureScreenTest;

class PlainScreen : public PXMBaseViewController {};
class CommentScreen : public PXMBaseViewController {
 public:
  bool isHaveComment() override { return true; }
};

class PXMBaseViewControllerTest : public FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    UINavigationBar_Extension::load();
  }
  // Taps the screen's back button as a user would.
  void tapBack(PXMBaseViewController& screen) {
    auto back = screen.navigationItem().leftBarButtonItem();
    ASSERT_NE(back, nullptr);
    back->trigger();
    settleTransition(0.5);
  }
};

// Pushed: back pops one level. Pushed inside a presented stack: back dismisses the whole stack.
// Presented as a root with isDismiss off: still dismissed. No container, not presented: back
// only ends editing.
TEST_F(PXMBaseViewControllerTest, BackPopsOrDismissesOrOnlyEndsEditing) {
  auto root = std::make_shared<PlainScreen>();
  auto nav = std::make_shared<PXMBaseNavigationController>(root);
  show(nav);
  auto pushed = std::make_shared<PlainScreen>();
  nav->pushViewController(pushed, true);
  settleTransition(0.5);
  tapBack(*pushed);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // A presented stack two screens deep: back on the upper one dismisses both.
  auto presentedRoot = std::make_shared<PlainScreen>();
  auto presentedNav = std::make_shared<PXMBaseNavigationController>(presentedRoot);
  root->presentViewController(presentedNav, true);
  settleTransition(0.5);
  auto deeper = std::make_shared<PlainScreen>();
  presentedNav->pushViewController(deeper, true);
  settleTransition(0.5);
  ASSERT_NE(deeper->presentingViewController(), nullptr);
  tapBack(*deeper);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_EQ(presentedNav->viewControllers().size(), 2u) << "dismissed whole, not popped";

  // A presented root with isDismiss off is dismissed all the same.
  auto lone = std::make_shared<PlainScreen>();
  EXPECT_FALSE(lone->isDismiss());
  root->presentViewController(std::make_shared<PXMBaseNavigationController>(lone), true);
  settleTransition(0.5);
  tapBack(*lone);
  EXPECT_EQ(root->presentedViewController(), nullptr);

  // A bare screen as the window's root: back only ends editing.
  auto bare = std::make_shared<PlainScreen>();
  show(bare);
  auto field = std::make_shared<kit::TextField>(kit::Rect{20, 100, 200, 30});
  bare->view()->addSubview(field);
  ASSERT_TRUE(field->becomeFirstResponder());
  tapBack(*bare);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_EQ(window_->rootViewController().get(), bare.get());
}

TEST_F(PXMBaseViewControllerTest, LookFlagsAndKeyboardAvoidance) {
  auto& keyboard = kit::KeyboardManager::sharedManager();
  keyboard.setEnabled(false);
  auto comment = std::make_shared<CommentScreen>();
  auto nav = std::make_shared<PXMBaseNavigationController>(comment);
  show(nav);
  // A comment screen exempts its own class and leaves the shared flag alone.
  EXPECT_TRUE(keyboard.disabledDistanceHandlingClasses().count(typeid(CommentScreen)));
  EXPECT_TRUE(keyboard.disabledToolbarClasses().count(typeid(CommentScreen)));
  EXPECT_FALSE(keyboard.isEnabled());

  // updateComment is reset when the view loads, not when it appears again.
  comment->setUpdateComment(true);
  auto plain = std::make_shared<PlainScreen>();
  nav->pushViewController(plain, true);
  settleTransition(0.5);
  EXPECT_TRUE(keyboard.isEnabled()) << "every other screen switches it on";
  EXPECT_FALSE(keyboard.disabledDistanceHandlingClasses().count(typeid(PlainScreen)));
  nav->popViewControllerAnimated(true);
  settleTransition(0.5);
  EXPECT_TRUE(comment->isUpdateComment());

  EXPECT_EQ(comment->view()->backgroundColor(), kit::Color::rgb(239, 239, 239));
  auto back = plain->navigationItem().leftBarButtonItem();
  ASSERT_NE(back, nullptr);
  auto* backButton = dynamic_cast<kit::Button*>(back->customView().get());
  ASSERT_NE(backButton, nullptr);
  EXPECT_EQ(backButton->imageForState(kit::ControlState::Normal), kit::Image::named("back"));
  EXPECT_EQ(backButton->imageEdgeInsets(), (kit::EdgeInsets{0, -10, 0, 0}));
  EXPECT_EQ(nav->navigationBar().backgroundImage(kit::BarMetrics::Default), kit::Image::named("translucent"));
  EXPECT_DOUBLE_EQ(nav->navigationBar().alpha(), 1);
  EXPECT_EQ(plain->supportedInterfaceOrientations(), unsigned(kit::InterfaceOrientationMask::Portrait));
  EXPECT_FALSE(plain->shouldAutorotate());

  comment->navigationItem().setTitle("视频详情");
  kit::testing::writeSnapshot(*window_, "base-screen");
}

// A tab root showing base screens as its pages (the video tab): the pages appear with it but
// leave its bar as the root set it, translucent without a picture, so that the bar frosts the
// content scrolled under it instead of letting it run through the clock and the titles.
class PagesRoot : public PXMBaseViewAndNavController {
 public:
  std::shared_ptr<PXMBaseViewController> page = std::make_shared<PlainScreen>();
  void viewDidLoad() override {
    PXMBaseViewAndNavController::viewDidLoad();
    addChildViewController(page);
    view()->addSubview(page->view());
    page->view()->setFrame(view()->bounds());
    page->didMoveToParentViewController(this);
  }
};

TEST_F(PXMBaseViewControllerTest, PagesInsideATabRootLeaveItsBarAlone) {
  auto root = std::make_shared<PagesRoot>();
  auto nav = std::make_shared<PXMBaseNavigationController>(root);
  show(nav);
  settleTransition(0.5);
  ASSERT_TRUE(root->page->isViewLoaded());
  // Red content all the way up, under the bar and the status bar.
  root->page->view()->setBackgroundColor(kit::Color::rgb(255, 0, 0));
  kit::NavigationBar& bar = nav->navigationBar();
  EXPECT_EQ(bar.backgroundImage(kit::BarMetrics::Default), nullptr);
  EXPECT_TRUE(bar.blursBackdrop());
  auto shot = kit::testing::renderSnapshot(*window_, 2);
  for (double y : {5.0, 40.0}) {
    kit::Color c = kit::testing::pixelAt(*shot, {300, y});
    EXPECT_GT(c.g, 0.6) << "y " << y << ": the bar's white over the red, not the red itself";
    EXPECT_GT(c.r, 0.9) << "y " << y;
  }
}

// A page whose bar items are white (a light status bar) asks for a veil under its bar while it
// shows a failure; a page with grey items, one inside a container screen, and a page that is not
// on top keep the bar as it is.
class LightScreen : public PXMBaseViewController {
 public:
  kit::StatusBarStyle preferredStatusBarStyle() const override {
    return kit::StatusBarStyle::LightContent;
  }
};

TEST_F(PXMBaseViewControllerTest, AFailedPageWithWhiteBarItemsStandsItsBarOnAVeil) {
  struct Case {
    const char* name;
    std::shared_ptr<PXMBaseViewController> page;
    bool inContainer;
    bool veiled;
  };
  const Case cases[] = {
      {"white items", std::make_shared<LightScreen>(), false, true},
      {"grey items", std::make_shared<PlainScreen>(), false, false},
      {"white items inside a container screen", std::make_shared<LightScreen>(), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = std::make_shared<PlainScreen>();
    auto nav = std::make_shared<PXMBaseNavigationController>(root);
    show(nav);
    std::shared_ptr<kit::ViewController> pushed = c.page;
    if (c.inContainer) {
      auto container = std::make_shared<PagesRoot>();
      container->page = c.page;
      pushed = container;
    }
    nav->pushViewController(pushed, false);
    settleTransition(0.5);
    kit::NavigationBar& bar = nav->navigationBar();
    auto inBar = [&] {
      return c.page->failureBarVeil() && c.page->failureBarVeil()->superview() == &bar;
    };
    EXPECT_FALSE(inBar()) << "no failure yet";

    UIViewController_PXMAnimation::endNetworkingAnimationError(*c.page, true);
    driver().pump();
    ASSERT_TRUE(c.page->showsFailure());
    EXPECT_EQ(inBar(), c.veiled);
    if (!c.veiled) continue;
    test_support::expectFailedPageBarReadable(*c.page);
    // Its items are drawn over the veil.
    ASSERT_FALSE(bar.leftItemViews().empty());
    const kit::View* items = bar.leftItemViews().front();
    while (items->superview() != &bar) items = items->superview();
    const auto& layers = bar.subviews();
    auto indexOf = [&](const kit::View* v) {
      for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].get() == v) return i;
      return layers.size();
    };
    EXPECT_LT(indexOf(c.page->failureBarVeil()), indexOf(items));

    // A page pushed over it has the bar to itself, until the failed page is back on top.
    auto next = std::make_shared<PlainScreen>();
    nav->pushViewController(next, false);
    settleTransition(0.5);
    EXPECT_FALSE(inBar());
    nav->popViewControllerAnimated(false);
    settleTransition(0.5);
    EXPECT_TRUE(inBar());

    // The page loads: the veil goes with the no-network view.
    UIViewController_PXMAnimation::endNetworkingAnimationError(*c.page, false);
    settleTransition(0.5);
    EXPECT_FALSE(c.page->showsFailure());
    EXPECT_FALSE(inBar());
  }
}

}  // namespace
