/*
 * Checks the queries that walk a controller tree: which controller is on top of a window, whether
 * a page's view can be seen, whether presenting is refused along the chain, who presents whom, and
 * the running identifier. Each test builds a small tree from screen() and embed(), puts it in the
 * fixture's window with show(), and where needed presents over it with present(). The screen
 * registry and the identifier counter outlive a single test, so SetUp puts both back to a known
 * state first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/PXMScreenRegistry.h"
#include "app/base/UIViewController+RQControllerUnits.h"
#include "app/base/UIWindow+RQTopViewController.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::ViewController;
using test_support::FeatureScreenTest;
using UIWindow_RQTopViewController::topViewController;
namespace units = UIViewController_RQControllerUnits;

// Stands for the video tab root, which holds its pages as child controllers.
struct VideoTabRootStandIn : ViewController {};

std::shared_ptr<ViewController> screen() {
  return std::make_shared<ViewController>();
}

// Makes `child` a child of `parent` with its root view as a direct subview of the parent's.
void embed(ViewController& parent, const std::shared_ptr<ViewController>& child) {
  // The order is that of view controller containment: the parent link, then the view, then the
  // callback that ends the move. Asking for child->view() also loads it, so an embedded page has
  // its view in the tree before show().
  parent.addChildViewController(child);
  parent.view()->addSubview(child->view());
  child->didMoveToParentViewController(&parent);
}

class ControllerLookupsTest : public FeatureScreenTest {
 protected:
  void SetUp() override {
    FeatureScreenTest::SetUp();
    PXMScreenRegistry::shared().reset();
    PXMScreenRegistry::shared().registerClass(
        PXMScreenNames::kVideoTabRoot, [](const ViewController& c) {
          return dynamic_cast<const VideoTabRootStandIn*>(&c) != nullptr;
        });
    // EveryIdentifierIsNew expects the count to start at "0", whatever ran before it.
    units::resetIdentifierForTesting();
  }
  void present(ViewController& presenter, const std::shared_ptr<ViewController>& presented) {
    presenter.presentViewController(presented, false);
    // The clock runs past the full presentation time although the call asks for no animation, so
    // the lookups that follow see a settled presentation.
    driver().advance(ViewController::kPresentDuration + 0.1);
  }
};

// --- The top controller ---

TEST_F(ControllerLookupsTest, TabBarIsFollowedIntoTheSelectedStackBeforeWhatItPresents) {
  auto visible = screen();
  auto otherTab = std::make_shared<kit::NavigationController>(screen());
  auto selectedTab = std::make_shared<kit::NavigationController>(screen());
  selectedTab->pushViewController(visible, false);
  auto tabs = std::make_shared<kit::TabBarController>();
  // The selected stack is at index 1 and holds a pushed page, so an answer taken from the first
  // tab or from the stack's root would fail the check.
  tabs->setViewControllers({otherTab, selectedTab});
  tabs->setSelectedIndex(1);
  show(tabs);
  EXPECT_EQ(topViewController(*window_), visible.get());

  // What the tab bar presents is the selected stack's visible controller; a presented stack
  // is followed to its own top.
  auto presentedTop = screen();
  auto presentedStack = std::make_shared<kit::NavigationController>(presentedTop);
  present(*tabs, presentedStack);
  ASSERT_EQ(selectedTab->visibleViewController(), presentedStack.get());
  EXPECT_EQ(topViewController(*window_), presentedTop.get());
}

TEST_F(ControllerLookupsTest, PresentedScreenOverAStackIsOnTop) {
  auto top = screen();
  auto nav = std::make_shared<kit::NavigationController>(top);
  show(nav);
  auto presented = screen();
  // The presenter is the page inside the stack, not the stack itself; the lookup still has to
  // reach what it presented.
  present(*top, presented);
  EXPECT_EQ(topViewController(*window_), presented.get());

  // A bare root that presents answers what it presents.
  auto bare = screen();
  show(bare);
  auto overBare = screen();
  present(*bare, overBare);
  EXPECT_EQ(topViewController(*window_), overBare.get());
}

TEST_F(ControllerLookupsTest, ChildRootViewsLeadOnButTheVideoTabRootEndsTheSearch) {
  auto grandchild = screen();
  auto child = screen();
  embed(*child, grandchild);
  auto container = screen();
  container->view()->addSubview(
      std::make_shared<kit::View>(kit::Rect{0, 0, 10, 10}));  // a plain view first
  // The child's view comes second in the container, so the search must pass the plain view, which
  // is no child's root view, and then go down two levels to the grandchild.
  embed(*container, child);
  show(container);
  EXPECT_EQ(topViewController(*window_), grandchild.get());

  auto videoRoot = std::make_shared<VideoTabRootStandIn>();
  // The embedded page gives the search somewhere to go on to, so stopping at videoRoot is a real
  // decision.
  embed(*videoRoot, screen());
  auto nav = std::make_shared<kit::NavigationController>(videoRoot);
  show(nav);
  EXPECT_EQ(topViewController(*window_), videoRoot.get());

  // Without the class test registered, the tab root is an ordinary container.
  PXMScreenRegistry::shared().reset();
  // The same tree now gives another answer, which shows that the registered class test ended the
  // search and not the shape of the tree.
  EXPECT_NE(topViewController(*window_), videoRoot.get());
}

TEST_F(ControllerLookupsTest, WindowWithoutRootHasNoTopController) {
  kit::Window other(kit::Rect{0, 0, 375, 667});
  EXPECT_EQ(topViewController(other), nullptr);
}

// --- isShowing ---

TEST_F(ControllerLookupsTest, ShowingDependsOnFullScreenTouchTakingOpaqueSiblingsInFront) {
  struct Case {
    const char* name;
    kit::Rect frame;
    bool interaction;
    double alpha;
    bool hidden;
    // True puts the sibling above the page's view, false below it.
    bool inFront;
    bool showing;
  };
  const kit::Rect full{0, 0, 375, 667};
  // A cover counts by containing the whole screen, not by equal size: {-10, -10, 400, 700} reaches
  // from -10 to 390 and from -10 to 690, so it covers 375 x 667, while {0, 20, 375, 647} leaves
  // the top 20 points free. The hidden flag makes no difference here, but zero alpha or disabled
  // touches do.
  const Case cases[] = {
      {"full screen cover", full, true, 1, false, true, false},
      {"larger than the screen", {-10, -10, 400, 700}, true, 1, false, true, false},
      {"hidden still counts", full, true, 1, true, true, false},
      {"transparent", full, true, 0, false, true, true},
      {"no touches", full, false, 1, false, true, true},
      {"not the whole screen", {0, 20, 375, 647}, true, 1, false, true, true},
      {"behind", full, true, 1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = screen();
    auto page = screen();
    embed(*host, page);
    auto sibling = std::make_shared<kit::View>(c.frame);
    sibling->setUserInteractionEnabled(c.interaction);
    sibling->setAlpha(c.alpha);
    sibling->setHidden(c.hidden);
    if (c.inFront)
      host->view()->addSubview(sibling);
    else
      host->view()->insertSubview(sibling, 0);
    show(host);
    EXPECT_EQ(units::isShowing(*page), c.showing);
  }
}

TEST_F(ControllerLookupsTest, CoverOverAnAncestorHidesNestedViews) {
  auto host = screen();
  auto page = screen();
  auto wrapper = std::make_shared<kit::View>(kit::Rect{0, 0, 375, 300});
  host->view()->addSubview(wrapper);
  page->view()->setFrame({0, 0, 375, 300});
  wrapper->addSubview(page->view());
  // The cover is a sibling of wrapper, not of the page's view, so isShowing has to look at the
  // siblings of each ancestor too.
  host->view()->addSubview(std::make_shared<kit::View>(kit::Rect{0, 0, 375, 667}));
  show(host);
  EXPECT_FALSE(units::isShowing(*page));
  // The cover lies inside the host's own view, so it is not in front of it.
  EXPECT_TRUE(units::isShowing(*host));
}

TEST_F(ControllerLookupsTest, OnlyViewsInTheKeyWindowAreShowing) {
  auto root = screen();
  show(root);
  EXPECT_TRUE(units::isShowing(*root));

  // This window gets a root but is not made key, so being in some window is not enough.
  auto other = std::make_shared<kit::Window>(kit::Rect{0, 0, 375, 667});
  auto elsewhere = screen();
  other->setRootViewController(elsewhere);
  driver().pump();
  EXPECT_FALSE(units::isShowing(*elsewhere));

  auto detached = screen();
  detached->view();
  EXPECT_FALSE(units::isShowing(*detached));
  EXPECT_FALSE(units::isShowing(*screen())) << "a view never loaded";
}

// --- Presenting ---

TEST_F(ControllerLookupsTest, ArbitraryPresentingIsRefusedByAnyAncestor) {
  auto root = screen();
  auto child = screen();
  embed(*root, child);
  show(root);
  auto presentedTop = screen();
  auto presentedStack = std::make_shared<kit::NavigationController>(presentedTop);
  present(*child, presentedStack);

  EXPECT_TRUE(units::allowsArbitraryPresenting(*child)) << "never set";
  EXPECT_TRUE(units::arbitraryPresentingEnabled(*root));
  EXPECT_TRUE(units::arbitraryPresentingEnabled(*presentedTop));

  // The presented stack reaches the root through the controller that presented it.
  units::setAllowsArbitraryPresenting(*root, false);
  // allowsArbitraryPresenting reads the controller's own flag; arbitraryPresentingEnabled also
  // asks everything above it, which is why the child and the presented top turn false as well.
  EXPECT_FALSE(units::allowsArbitraryPresenting(*root));
  EXPECT_FALSE(units::arbitraryPresentingEnabled(*root));
  EXPECT_FALSE(units::arbitraryPresentingEnabled(*child));
  EXPECT_FALSE(units::arbitraryPresentingEnabled(*presentedTop));

  units::setAllowsArbitraryPresenting(*root, true);
  // A refusal works upwards from the one who asks: the stack around presentedTop and the child
  // that presented it are not bound by a flag below them.
  units::setAllowsArbitraryPresenting(*presentedTop, false);
  EXPECT_FALSE(units::arbitraryPresentingEnabled(*presentedTop));
  EXPECT_TRUE(units::arbitraryPresentingEnabled(*presentedStack));
  EXPECT_TRUE(units::arbitraryPresentingEnabled(*child));
}

TEST_F(ControllerLookupsTest, PresentingAndPresented) {
  auto root = screen();
  auto tabs = std::make_shared<kit::TabBarController>();
  tabs->setViewControllers({std::make_shared<kit::NavigationController>(root)});
  show(tabs);
  EXPECT_FALSE(units::isPresenting(*root));
  EXPECT_FALSE(units::isPresented(*root));

  auto alone = screen();
  present(*root, alone);
  EXPECT_TRUE(units::isPresenting(*root));
  // The presentation was asked of root, yet the tab bar around it reports presenting too.
  EXPECT_TRUE(units::isPresenting(*tabs));
  EXPECT_TRUE(units::isPresented(*alone));
  EXPECT_FALSE(units::isPresented(*root));
  alone->dismissViewController(false);
  driver().advance(ViewController::kPresentDuration + 0.1);
  EXPECT_FALSE(units::isPresenting(*root));

  // A screen deeper in a presented stack was presented through its container.
  auto stackRoot = screen();
  auto pushed = screen();
  auto stack = std::make_shared<kit::NavigationController>(stackRoot);
  stack->pushViewController(pushed, false);
  present(*root, stack);
  EXPECT_TRUE(units::isPresented(*pushed));
  EXPECT_TRUE(units::isPresented(*stackRoot));
}

// The counter is shared by the controllers and moves on with each call: asking a twice gives "0"
// and "1". The value therefore cannot serve as a lasting key for a controller.
TEST_F(ControllerLookupsTest, EveryIdentifierIsNew) {
  auto a = screen();
  auto b = screen();
  EXPECT_EQ(units::rq_identifier(*a), "0");
  EXPECT_EQ(units::rq_identifier(*a), "1");
  EXPECT_EQ(units::rq_identifier(*b), "2");
}

}  // namespace
