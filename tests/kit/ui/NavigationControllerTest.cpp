/*
 * Drives a navigation controller inside a test window and checks its stack, its life-cycle calls,
 * its bar and its effect on the pages it shows. Pages and the delegate append to one journal, so a
 * test can compare the exact interleaving of appearance and delegate calls. Time moves when a test
 * advances it, which lets animations be examined halfway and after their end. The base fixture
 * puts a one-page stack on screen, and derived fixtures add a second page for the edge swipe,
 * shortcuts to the bar, or a surrounding tab bar controller. The expected geometry rests on a 375
 * x 667 window with a 20-point status bar and a 44-point navigation bar.
 */
#include "kit/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ContainerTestSupport.h"
#include "ViewRenderSupport.h"
#include "kit/core/RunLoop.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Button.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"

namespace kit {
namespace {

using test::Page;
using testing::UiTest;
using Journal = std::vector<std::string>;

// Writes the delegate's calls into the same journal as the pages.
struct NavJournal : Object, NavigationControllerDelegate {
  // Keeps a plain pointer and does not own the journal, so the vector has to outlive the delegate
  // and whatever still calls it.
  explicit NavJournal(Journal* j) : journal(j) {}
  Journal* journal;
  // Entries are the call's name, a dot and the title, the same shape as the page entries such as
  // "B.willAppear" but with the call first. The animated flag is not recorded, so animated and
  // unanimated runs can be compared with the same strings.
  void willShowViewController(NavigationController*, ViewController* vc, bool) override {
    journal->push_back("willShow." + vc->title());
  }
  void didShowViewController(NavigationController*, ViewController* vc, bool) override {
    journal->push_back("didShow." + vc->title());
  }
};

// Starts a test with page A as the root of a visible stack and an empty journal. Anything found in
// the journal afterwards was caused by the test body.
class NavigationControllerTest : public UiTest {
 protected:
  // The base set-up has to run first, because the lines after it use the window. The delegate is
  // set before the stack goes on screen, so A's first appearance is logged too; clearing the
  // journal last drops those entries.
  void SetUp() override {
    UiTest::SetUp();
    a = std::make_shared<Page>("A", &journal);
    nav = std::make_shared<NavigationController>(a);
    nav->setDelegate(&delegate);
    window_->setRootViewController(nav);
    window_->makeKeyAndVisible();
    window_->layoutIfNeeded();
    journal.clear();
  }
  // The page is not put on the stack. Its title doubles as its tag in the journal, so pages in one
  // test need different names to be told apart.
  std::shared_ptr<Page> page(const std::string& name) { return std::make_shared<Page>(name, &journal); }
  // Reads the transform as currently presented, so in the middle of an animation it gives the
  // moving position. At rest it is expected to be 0.
  double offsetOf(ViewController& vc) { return vc.view()->presentationTransform().tx; }

  Journal journal;
  // Bound to the fixture's own journal, which is declared above it. Page and delegate calls
  // therefore land in one sequence.
  NavJournal delegate{&journal};
  std::shared_ptr<Page> a;
  std::shared_ptr<NavigationController> nav;
};

// The delegate writes to a separate journal while the page writes to the fixture's, so the
// expected list holds delegate calls alone. No time is advanced: the first appearance must report
// both calls before setRootViewController returns.
TEST_F(NavigationControllerTest, RootAppearanceTellsTheDelegate) {
  Journal seen;
  NavJournal d(&seen);
  auto root = page("R");
  auto other = std::make_shared<NavigationController>(root);
  other->setDelegate(&d);
  window_->setRootViewController(other);
  EXPECT_EQ(seen, (Journal{"willShow.R", "didShow.R"}));
  EXPECT_EQ(other->topViewController(), root.get());
  EXPECT_EQ(root->parentViewController(), other.get());
  EXPECT_EQ(root->navigationController(), other.get());
}

// A stack may be created without a root. Until it has controllers, its top is null and a pop
// returns null instead of failing.
TEST_F(NavigationControllerTest, AnEmptyStackTakesItsControllersLater) {
  auto empty = std::make_shared<NavigationController>();
  EXPECT_EQ(empty->topViewController(), nullptr);
  EXPECT_EQ(empty->popViewControllerAnimated(false), nullptr);
  auto r = page("R"), s = page("S");
  // The repeated r is dropped and its first position counts: the stack becomes r, s. That is why S
  // appears below and the back button carries R's title.
  empty->setViewControllers({r, s, r});  // each controller once
  EXPECT_EQ(empty->viewControllers().size(), 2u);
  window_->setRootViewController(empty);
  window_->layoutIfNeeded();
  // A's two entries come from the fixture's stack leaving the window. R has none, since a covered
  // page takes no part in the appearance, and there are no delegate entries because this stack was
  // given no delegate.
  EXPECT_EQ(journal, (Journal{"A.willDisappear", "A.didDisappear", "S.willAppear", "S.didAppear"}));
  EXPECT_EQ(empty->navigationBar().topItem(), &s->navigationItem());
  EXPECT_EQ(empty->navigationBar().backButtonTitle(), "R");
  EXPECT_EQ(empty->visibleViewController(), s.get());
}

// Follows one animated push and one animated pop. The "will" calls must come at once and the "did"
// calls after the animation, with the leaving page reported before the arriving one in both
// halves.
TEST_F(NavigationControllerTest, PushAndPopRunTheLifeCycleInOrder) {
  auto b = page("B");
  nav->pushViewController(b, true);
  EXPECT_EQ(journal, (Journal{"A.willDisappear", "B.willAppear", "willShow.B"}));
  EXPECT_TRUE(nav->isTransitioning());
  EXPECT_EQ(nav->topViewController(), b.get());

  // Halfway: B comes in from the right over A, which moves left.
  advance(NavigationController::kTransitionDuration / 2);
  // B has to be strictly between its start at 375 and its end at 0. A moves the same way but at
  // most a third of the width, 375 / 3 = 125 points; the extra 0.01 allows for rounding.
  EXPECT_GT(offsetOf(*b), 0);
  EXPECT_LT(offsetOf(*b), 375);
  EXPECT_LT(offsetOf(*a), 0);
  EXPECT_GT(offsetOf(*a), -375.0 / 3 - 0.01);

  // Together with the half already elapsed this makes one and a half durations, so the animation
  // is certainly over and the second half of the journal must be there.
  advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(journal, (Journal{"A.willDisappear", "B.willAppear", "willShow.B", "A.didDisappear", "B.didAppear",
                              "didShow.B"}));
  EXPECT_FALSE(nav->isTransitioning());
  // After the transition the covered page's view is out of the hierarchy, although A stays on the
  // stack. The pop has to put it back.
  EXPECT_EQ(a->view()->superview(), nullptr);
  EXPECT_EQ(b->view()->superview(), nav->view().get());
  EXPECT_EQ(b->view()->frame(), (Rect{0, 0, 375, 667}));
  EXPECT_EQ(b->parentViewController(), nav.get());

  journal.clear();
  // The popped page is returned straight away while its view is still sliding out. The parent link
  // and superview are checked after the animation below.
  auto popped = nav->popViewControllerAnimated(true);
  EXPECT_EQ(popped, b);
  EXPECT_EQ(journal, (Journal{"B.willDisappear", "A.willAppear", "willShow.A"}));
  advance(NavigationController::kTransitionDuration / 2);
  EXPECT_GT(offsetOf(*b), 0);
  EXPECT_LT(offsetOf(*a), 0);
  advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(journal, (Journal{"B.willDisappear", "A.willAppear", "willShow.A", "B.didDisappear", "A.didAppear",
                              "didShow.A"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_EQ(b->parentViewController(), nullptr);
  EXPECT_EQ(b->view()->superview(), nullptr);
  // A was shifted left while covered. A leftover offset would show the root page displaced after
  // the pop.
  EXPECT_EQ(offsetOf(*a), 0);
}

// Without animation the same six entries must be in the journal when the push returns, with no
// clock advance in between.
TEST_F(NavigationControllerTest, UnanimatedPushGivesTheSameOrderAtOnce) {
  auto b = page("B");
  nav->pushViewController(b, false);
  EXPECT_EQ(journal, (Journal{"A.willDisappear", "B.willAppear", "willShow.B", "A.didDisappear", "B.didAppear",
                              "didShow.B"}));
  EXPECT_FALSE(nav->isTransitioning());
}

// Popping at the root, or to the controller that is already on top, returns null or an empty list
// and makes no appearance or delegate call, whether animation was asked for or not.
TEST_F(NavigationControllerTest, TheRootIsNeverPopped) {
  EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
  EXPECT_TRUE(nav->popToRootViewController(false).empty());
  EXPECT_TRUE(nav->popToViewController(a.get(), false).empty());
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(a->view()->superview(), nav->view().get());

  // Pushing what is already on the stack changes nothing either.
  nav->pushViewController(a, false);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Starts a pop while a push is still animating. The push must first be completed, with its "did"
// calls, so that B never gets willDisappear before its didAppear.
TEST_F(NavigationControllerTest, PopDuringARunningPushFinishesThePushFirst) {
  auto b = page("B");
  nav->pushViewController(b, true);
  advance(0.1);
  auto popped = nav->popViewControllerAnimated(true);
  EXPECT_EQ(popped, b);
  EXPECT_EQ(journal, (Journal{"A.willDisappear", "B.willAppear", "willShow.B", "A.didDisappear", "B.didAppear",
                              "didShow.B", "B.willDisappear", "A.willAppear", "willShow.A"}));
  // The push's own animation ending later must not disturb the pop.
  advance(NavigationController::kTransitionDuration + 0.1);
  // Nine entries were there when the pop began, and its end adds B.didDisappear, A.didAppear and
  // didShow.A, giving 12. A larger count would mean the interrupted push reported its end a second
  // time.
  EXPECT_EQ(journal.size(), 12u);
  EXPECT_EQ(journal.back(), "didShow.A");
  EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<ViewController>>{a}));
  EXPECT_EQ(a->view()->superview(), nav->view().get());
  EXPECT_EQ(b->view()->superview(), nullptr);
  EXPECT_EQ(offsetOf(*a), 0);
}

// Pops several pages at once. The removed controllers come back in stack order, lowest first, so C
// precedes D although D was on top.
TEST_F(NavigationControllerTest, PopToViewControllerAndRoot) {
  auto b = page("B"), c = page("C"), d = page("D");
  nav->pushViewController(b, false);
  nav->pushViewController(c, false);
  nav->pushViewController(d, false);
  journal.clear();
  auto popped = nav->popToViewController(b.get(), false);
  EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{c, d}));
  // Only the tops take part in the appearance.
  EXPECT_EQ(journal, (Journal{"D.willDisappear", "B.willAppear", "willShow.B", "D.didDisappear", "B.didAppear",
                              "didShow.B"}));
  EXPECT_EQ(c->parentViewController(), nullptr);
  popped = nav->popToRootViewController(false);
  EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b}));
  EXPECT_EQ(nav->topViewController(), a.get());
}

// Replaces the whole stack three times: with a new top above A, with a single unrelated page, and
// with a new page slipped in below an unchanged top.
TEST_F(NavigationControllerTest, SetViewControllersPushesOrPopsByTheNewTop) {
  auto c = page("C"), d = page("D");
  nav->setViewControllers({a, c, d}, true);
  EXPECT_EQ(journal, (Journal{"A.willDisappear", "D.willAppear", "willShow.D"}));
  advance(NavigationController::kTransitionDuration + 0.05);
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_EQ(c->parentViewController(), nav.get());
  EXPECT_FALSE(c->isViewLoaded());  // never shown
  // The item behind the back button belongs to C, the controller directly below the top, even
  // though C's view was never loaded.
  ASSERT_NE(nav->navigationBar().backItem(), nullptr);
  EXPECT_EQ(nav->navigationBar().backItem()->title(), "C");

  journal.clear();
  auto e = page("E");
  nav->setViewControllers({e}, false);
  EXPECT_EQ(journal, (Journal{"D.willDisappear", "E.willAppear", "willShow.E", "D.didDisappear", "E.didAppear",
                              "didShow.E"}));
  // Controllers missing from the new list must lose their parent, including C, which sat in the
  // middle and never appeared.
  for (auto& gone : {a, c, d}) EXPECT_EQ(gone->parentViewController(), nullptr);
  EXPECT_EQ(nav->childViewControllers().size(), 1u);

  // The same top: no appearance calls, only the stack below changes.
  journal.clear();
  // Animation is requested here, yet with E still on top there is nothing to animate, so no
  // transition may start.
  nav->setViewControllers({a, e}, true);
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(nav->isTransitioning());
  EXPECT_EQ(nav->viewControllers().size(), 2u);
}

// Changes the stack before its container is in a window. When it does appear, B alone is shown; R
// below it never appears and its view is not even loaded.
TEST_F(NavigationControllerTest, ChangesWhileHiddenWaitForTheContainerToAppear) {
  auto root = page("R");
  auto other = std::make_shared<NavigationController>(root);
  auto b = page("B");
  other->pushViewController(b, true);  // not in a window: no animation, no appearance
  EXPECT_FALSE(other->isTransitioning());
  EXPECT_TRUE(journal.empty());
  window_->setRootViewController(other);
  EXPECT_EQ(journal, (Journal{"A.willDisappear", "A.didDisappear", "B.willAppear", "B.didAppear"}));
  EXPECT_EQ(b->view()->superview(), other->view().get());
  EXPECT_FALSE(root->isViewLoaded());
}

// The bar's back button has to call the virtual popViewControllerAnimated, so that a subclass can
// refuse. A bar that changed the stack directly would get past the override, and the stack would
// shrink to one at the first tap.
TEST_F(NavigationControllerTest, TheBackButtonGoesThroughAnOverriddenPop) {
  struct Locked : NavigationController {
    using NavigationController::NavigationController;
    bool locked = true;
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated) override {
      if (locked) return nullptr;
      return NavigationController::popViewControllerAnimated(animated);
    }
  };
  auto locked = std::make_shared<Locked>(page("R"));
  window_->setRootViewController(locked);
  locked->pushViewController(page("P"), false);
  window_->layoutIfNeeded();
  ASSERT_NE(locked->navigationBar().backButton(), nullptr);
  tapAt(test::centerInWindow(locked->navigationBar().backButton()));
  advance(0.5);
  // Both controllers are still there because the override returned null. The same tap pops once
  // the flag is cleared, which shows that the first tap failed through the override and not by
  // missing the button.
  EXPECT_EQ(locked->viewControllers().size(), 2u);
  locked->locked = false;
  tapAt(test::centerInWindow(locked->navigationBar().backButton()));
  advance(0.5);
  EXPECT_EQ(locked->viewControllers().size(), 1u);
}

// --- Interactive pop ---

class InteractivePopTest : public NavigationControllerTest {
 protected:
  // Adds B without animation on top of A, then clears the journal again, so the entries start with
  // the gesture.
  void SetUp() override {
    NavigationControllerTest::SetUp();
    b = page("B");
    nav->pushViewController(b, false);
    journal.clear();
  }
  // Drags from the left edge to x, then waits `pause` seconds before lifting the finger.
  void edgeDrag(double x, double pause) {
    // The finger goes down at x = 5 and reaches x in six equal steps of 16 ms. For x = 120 a step
    // is 115 / 6, about 19 points, or roughly 1,200 points per second. With no pause the finger
    // lifts at that speed.
    touch(1, TouchPhase::Began, {5, 300});
    for (int i = 1; i <= 6; ++i) {
      clock_->advance(0.016);
      touch(1, TouchPhase::Moved, {5 + (x - 5) * i / 6, 300});
    }
    // A move to the same place after the pause adds a sample with time but no distance. The
    // release then counts as slow, and the outcome depends on how far the finger got.
    if (pause > 0) {
      clock_->advance(pause);
      touch(1, TouchPhase::Moved, {x, 300});
    }
    touch(1, TouchPhase::Ended, {x, 300});
    RunLoop::main().drain();
  }
  std::shared_ptr<Page> b;
};

// Looks at the gesture while the finger is still down. The page has moved by the distance from the
// touch-down point, 105 - 5 = 100, with none lost to the distance needed to recognise the drag.
TEST_F(InteractivePopTest, TheTopViewFollowsTheFinger) {
  touch(1, TouchPhase::Began, {5, 300});
  clock_->advance(0.05);
  touch(1, TouchPhase::Moved, {40, 302});
  clock_->advance(0.05);
  touch(1, TouchPhase::Moved, {105, 302});
  EXPECT_EQ(nav->interactivePopGestureRecognizer()->state(), GestureState::Changed);
  EXPECT_NEAR(offsetOf(*b), 100, 0.5);
  EXPECT_LT(offsetOf(*a), 0);
  EXPECT_EQ(a->view()->superview(), nav->view().get());
  // The "will" calls are made as soon as the swipe starts, before it is known whether the pop will
  // go through. The cancelled case further down has to balance them.
  EXPECT_EQ(journal, (Journal{"B.willDisappear", "A.willAppear", "willShow.A"}));
  // The touch is still active at this point. Cancelling it and letting time pass ends the gesture
  // inside this test.
  window_->cancelAllTouches();
  advance(0.5);
}

// The finger travels 245 of 375 points, about 65 percent, and rests before lifting. The journal
// must match that of a pop made from code.
TEST_F(InteractivePopTest, ReleasedPastHalfwayThePopCompletes) {
  edgeDrag(250, 0.3);  // slow at the end: the position decides
  advance(NavigationController::kTransitionDuration + 0.1);
  EXPECT_EQ(journal, (Journal{"B.willDisappear", "A.willAppear", "willShow.A", "B.didDisappear", "A.didAppear",
                              "didShow.A"}));
  EXPECT_EQ(nav->topViewController(), a.get());
  EXPECT_EQ(b->parentViewController(), nullptr);
  EXPECT_EQ(b->view()->superview(), nullptr);
  EXPECT_EQ(nav->navigationBar().topItem(), &a->navigationItem());
}

// Only 115 of 375 points, about 31 percent, but released without a pause. Here the speed completes
// the pop, where the slow release of the next test does not.
TEST_F(InteractivePopTest, AFastFlickCompletesEvenShortOfHalfway) {
  edgeDrag(120, 0);
  advance(NavigationController::kTransitionDuration + 0.1);
  EXPECT_EQ(nav->topViewController(), a.get());
}

TEST_F(InteractivePopTest, ReleasedEarlyThePopIsCancelled) {
  edgeDrag(100, 0.3);
  advance(NavigationController::kTransitionDuration + 0.1);
  // A was told it would appear, so it now gets the disappearing pair, and B, told it would
  // disappear, gets the appearing pair. The delegate hears didShow.B without a willShow.B before
  // it.
  EXPECT_EQ(journal, (Journal{"B.willDisappear", "A.willAppear", "willShow.A", "A.willDisappear", "A.didDisappear",
                              "B.willAppear", "B.didAppear", "didShow.B"}));
  EXPECT_EQ(nav->topViewController(), b.get());
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  EXPECT_EQ(b->parentViewController(), nav.get());
  EXPECT_EQ(a->view()->superview(), nullptr);
  EXPECT_EQ(offsetOf(*b), 0);
  EXPECT_EQ(nav->navigationBar().topItem(), &b->navigationItem());
}

// Two refusals: a 200-point drag that starts at x = 100, away from the edge, and an edge drag when
// the root is the only controller. Neither may leave an entry in the journal.
TEST_F(InteractivePopTest, NeverBeginsWithOneControllerOrAwayFromTheEdge) {
  // Away from the edge.
  dragFrom({100, 300}, {300, 300});
  advance(0.5);
  EXPECT_EQ(nav->topViewController(), b.get());
  EXPECT_TRUE(journal.empty());

  nav->popViewControllerAnimated(false);
  journal.clear();
  edgeDrag(300, 0);
  advance(0.5);
  EXPECT_NE(nav->interactivePopGestureRecognizer()->state(), GestureState::Began);
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(nav->topViewController(), a.get());
}

// --- The bar ---

class NavigationBarTest : public NavigationControllerTest {
 protected:
  NavigationBar& bar() { return nav->navigationBar(); }
  // Gives an empty string when there is no title view or when it is not a label, because the cast
  // yields null in both cases. An empty result therefore does not prove that a blank label is
  // shown.
  std::string titleText() {
    auto* label = dynamic_cast<Label*>(bar().titleView());
    return label ? label->text() : std::string();
  }
};

// The page's guide length is the 20-point status bar plus the 44-point bar, 64. With the bar
// hidden just the 20 remain.
TEST_F(NavigationBarTest, SitsUnderTheStatusBarAcrossTheWidth) {
  EXPECT_EQ(bar().frame(), (Rect{0, 20, 375, 44}));
  EXPECT_EQ(a->topLayoutGuideLength(), 64);
  EXPECT_EQ(a->bottomLayoutGuideLength(), 0);
  EXPECT_EQ(a->view()->frame(), (Rect{0, 0, 375, 667}));  // under the translucent bar

  nav->setNavigationBarHidden(true, false);
  window_->layoutIfNeeded();
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_TRUE(bar().isHidden());
  EXPECT_EQ(a->topLayoutGuideLength(), 20);

  // The bar must be unhidden as soon as the animated call returns, or its slide in could not be
  // seen. Its final frame is checked after the animation.
  nav->setNavigationBarHidden(false, true);
  EXPECT_FALSE(bar().isHidden());
  advance(NavigationController::kBarHideDuration + 0.05);
  EXPECT_EQ(bar().frame(), (Rect{0, 20, 375, 44}));
  EXPECT_EQ(a->topLayoutGuideLength(), 64);
}

// Below an opaque bar the page starts at 64 and is 667 - 64 = 603 high. Nothing covers it there,
// so its top guide length is 0. Extending under opaque bars gives it the full window again.
TEST_F(NavigationBarTest, OpaqueBarsPushTheViewDown) {
  bar().setTranslucent(false);
  nav->view()->setNeedsLayout();
  window_->layoutIfNeeded();
  EXPECT_EQ(a->view()->frame(), (Rect{0, 64, 375, 603}));
  EXPECT_EQ(a->topLayoutGuideLength(), 0);

  a->setExtendedLayoutIncludesOpaqueBars(true);
  nav->view()->setNeedsLayout();
  window_->layoutIfNeeded();
  EXPECT_EQ(a->view()->frame(), (Rect{0, 0, 375, 667}));

  // A translucent bar with a view that does not extend under the top.
  bar().setTranslucent(true);
  // The edges are passed as an unsigned mask. With the top edge left out, the page starts below
  // the bar even though the bar is translucent.
  a->setEdgesForExtendedLayout(unsigned(RectEdge::Bottom));
  nav->view()->setNeedsLayout();
  window_->layoutIfNeeded();
  EXPECT_EQ(a->view()->frame().y(), 64);
}

TEST_F(NavigationBarTest, ShowsTheTopTitleAndABackButtonThatPops) {
  a->setTitle("首页");
  EXPECT_EQ(titleText(), "首页");
  EXPECT_EQ(bar().backButton(), nullptr);

  auto b = page("详情");
  nav->pushViewController(b, false);
  window_->layoutIfNeeded();
  EXPECT_EQ(titleText(), "详情");
  ASSERT_NE(bar().backButton(), nullptr);
  EXPECT_EQ(bar().backButtonTitle(), "首页");
  EXPECT_EQ(bar().backButton()->accessibilityLabel(), "首页");
  // The title is centred on the bar.
  Rect title = bar().titleView()->frame();
  EXPECT_NEAR(title.midX(), 187.5, 1);
  // Centring must not push the title under the back button, so the title's left edge has to stay
  // beyond the button's right edge.
  EXPECT_GT(title.minX(), bar().backButton()->frame().maxX());

  tapAt(test::centerInWindow(bar().backButton()));
  EXPECT_TRUE(nav->isTransitioning());
  advance(NavigationController::kTransitionDuration + 0.1);
  EXPECT_EQ(nav->topViewController(), a.get());
  EXPECT_EQ(titleText(), "首页");
  EXPECT_EQ(bar().backButton(), nullptr);
}

// Covers a title view with a frame of its own, one sized by its content, and the change between
// them on push and pop. The button inside the first one must still receive taps.
TEST_F(NavigationBarTest, ATitleViewShowsCentredInsteadOfTheTitle) {
  a->setTitle("首页");
  // A tappable view of its own size, centred on the bar in place of the title text.
  auto switcher = make<View>(Rect{0, 0, 160, 30});
  auto button = make<Button>(Rect{0, 0, 160, 30});
  button->setTitle("精选");
  int taps = 0;
  button->addTarget(
      nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
  switcher->addSubview(button);
  a->navigationItem().setTitleView(switcher);
  driver().pump();
  EXPECT_FALSE(driver().containsText("首页"));
  // In window coordinates the top is 20 + (44 - 30) / 2 = 27. The left edge is (375 - 160) / 2 =
  // 107.5, placed on the whole point 108.
  EXPECT_EQ(driver().visibleRect(switcher.get()), (Rect{108, 27, 160, 30}));
  EXPECT_TRUE(driver().tapText("精选"));
  EXPECT_EQ(taps, 1);

  // The next page's title view has no size of its own: it takes the size of its text.
  auto b = page("详情");
  auto label = make<Label>();
  label->setText("自定义标题");
  b->navigationItem().setTitleView(label);
  nav->pushViewController(b, true);
  driver().advance(NavigationController::kTransitionDuration + 0.1);
  EXPECT_FALSE(driver().isVisible(switcher.get()));
  EXPECT_FALSE(driver().containsText("详情"));
  auto shown = driver().visibleRect(label.get());
  ASSERT_TRUE(shown);
  Size text = label->sizeThatFits({0, 0});
  // The label's width is rounded up to a whole point so that its text still fits. The height is
  // taken as measured.
  EXPECT_EQ(shown->size, (Size{std::ceil(text.width), text.height}));
  EXPECT_NEAR(shown->midX(), 187.5, 1);

  // Back again, the first title view returns where it was.
  ASSERT_NE(bar().backButton(), nullptr);
  EXPECT_TRUE(driver().tap(bar().backButton()));
  driver().advance(NavigationController::kTransitionDuration + 0.1);
  EXPECT_EQ(nav->topViewController(), a.get());
  EXPECT_EQ(driver().visibleRect(switcher.get()), (Rect{108, 27, 160, 30}));
  EXPECT_FALSE(driver().isVisible(label.get()));
}

// The back title comes from the page below: its back item's title if it has one, otherwise its own
// title. When that is empty or too long for the button, the default is shown.
TEST_F(NavigationBarTest, BackTitleComesFromTheItemBelow) {
  struct Case {
    std::string title;
    std::string backItemTitle;  // empty: no back item
    std::string shown;
  } cases[] = {
      {"列表", "", "列表"},
      {"列表", "上一页", "上一页"},
      {"", "", NavigationBar::kDefaultBackTitle},
      {"一个非常非常非常非常长的标题", "", NavigationBar::kDefaultBackTitle},
  };
  for (auto& c : cases) {
    auto root = page("R");
    root->setTitle(c.title);
    if (!c.backItemTitle.empty()) root->navigationItem().setBackBarButtonItem(BarButtonItem::withTitle(c.backItemTitle));
    auto stack = std::make_shared<NavigationController>(root);
    window_->setRootViewController(stack);
    stack->pushViewController(page("B"), false);
    window_->layoutIfNeeded();
    EXPECT_EQ(stack->navigationBar().backButtonTitle(), c.shown) << c.title;
  }
}

// Follows one page's items through replacement, supplementing, spacing and a custom view. Changes
// made while the page is on top must show after the next layout.
TEST_F(NavigationBarTest, ItemsFollowTheTopItem) {
  auto b = page("B");
  int taps = 0;
  auto done = BarButtonItem::withTitle("保存");
  done->setAction([&](BarButtonItem*) { ++taps; });
  b->navigationItem().setRightBarButtonItem(done);
  auto close = BarButtonItem::withTitle("关闭");
  b->navigationItem().setLeftBarButtonItem(close);
  nav->pushViewController(b, false);
  window_->layoutIfNeeded();

  // A left item replaces the back button unless it supplements it.
  EXPECT_EQ(bar().backButton(), nullptr);
  View* right = bar().viewForItem(done.get());
  View* left = bar().viewForItem(close.get());
  ASSERT_NE(right, nullptr);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->frame().minX(), 16);
  EXPECT_EQ(right->frame().maxX(), 375 - 16);
  tapAt(test::centerInWindow(right));
  EXPECT_EQ(taps, 1);

  b->navigationItem().setLeftItemsSupplementBackButton(true);
  window_->layoutIfNeeded();
  ASSERT_NE(bar().backButton(), nullptr);
  // The view is looked up again after the layout, so the check does not depend on the bar having
  // kept the earlier one.
  left = bar().viewForItem(close.get());
  ASSERT_NE(left, nullptr);
  EXPECT_GT(left->frame().minX(), bar().backButton()->frame().maxX());

  // A negative fixed space pulls the item to the edge; changed items show.
  b->navigationItem().setRightBarButtonItems({BarButtonItem::fixedSpace(-16), done});
  window_->layoutIfNeeded();
  // The first right item is the outermost. Its width of -16 cancels the 16-point margin: 375 - 16
  // + 16 = 375.
  EXPECT_EQ(bar().viewForItem(done.get())->frame().maxX(), 375);
  done->setTitle("完成");
  window_->layoutIfNeeded();
  EXPECT_EQ(bar().viewForItem(done.get())->accessibilityLabel(), "完成");

  // A custom view keeps its size and is centred vertically.
  auto custom = std::make_shared<View>(Rect{0, 0, 30, 20});
  b->navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(custom));
  window_->layoutIfNeeded();
  // The frame is in the bar's coordinates: x is 375 - 16 - 30 = 329 and y is (44 - 20) / 2 = 12.
  EXPECT_EQ(custom->frame(), (Rect{375 - 16 - 30, 12, 30, 20}));
}

// Three sources of colour: a black image painted in the bar's red tint, a blue image that keeps
// its own colour, and a black image whose item's green tint wins over the bar's. The images are
// solid, so the middle pixel is enough.
TEST_F(NavigationBarTest, ImageItemsArePaintedInTheTintUnlessOriginal) {
  bar().setTintColor(Color::rgb(255, 0, 0));
  auto tinted = BarButtonItem::withImage(Image::filled({20, 20}, Color::black()));
  auto original = BarButtonItem::withImage(
      Image::filled({20, 20}, Color::rgb(0, 0, 255))->withRenderingMode(ImageRenderingMode::AlwaysOriginal));
  a->navigationItem().setRightBarButtonItems({tinted, original});
  a->navigationItem().setLeftBarButtonItem(
      BarButtonItem::withImage(Image::filled({20, 20}, Color::black())));
  a->navigationItem().leftBarButtonItem()->setTintColor(Color::rgb(0, 160, 0));
  window_->layoutIfNeeded();
  auto shot = test::renderWindow(*window_);
  Color c1 = test::pixelAt(*shot, test::centerInWindow(bar().viewForItem(tinted.get())));
  Color c2 = test::pixelAt(*shot, test::centerInWindow(bar().viewForItem(original.get())));
  Color c3 = test::pixelAt(*shot, test::centerInWindow(bar().leftItemViews().front()));
  EXPECT_TRUE(test::near(c1, 255, 0, 0)) << c1.description();
  EXPECT_TRUE(test::near(c2, 0, 0, 255)) << c2.description();
  EXPECT_TRUE(test::near(c3, 0, 160, 0)) << c3.description();
}

TEST_F(NavigationBarTest, BackgroundAndShadowDrawing) {
  // Default: translucent light grey behind the status bar and the bar, hairline below.
  window_->setBackgroundColor(Color::whiteColor());
  a->view()->setBackgroundColor(Color::rgb(0, 0, 255));
  window_->layoutIfNeeded();
  auto shot = test::renderWindow(*window_);
  // Sampled behind the status bar. The page below is pure blue with no red, so a high red value
  // must come from the bar's background, which therefore reaches up to the window's top.
  Color status = test::pixelAt(*shot, {100, 5});
  EXPECT_GT(status.r, 0.75);  // mostly the bar's white over the blue view
  EXPECT_GT(status.b, 0.9);
  // The bar ends at y = 64, so 64.2 falls in the hairline just below it and 70 is plain page. The
  // line has to be visibly darker in blue than the page.
  Color line = test::pixelAt(*shot, {100, 64.2});
  Color under = test::pixelAt(*shot, {100, 70});
  EXPECT_LT(line.b, under.b - 0.1);

  // A bar tint colour, an empty shadow image: no line.
  bar().setBarTintColor(Color::rgb(0, 200, 0));
  bar().setTranslucent(false);
  bar().setShadowImage(std::make_shared<Image>(nullptr, 0, 0, 1));  // an empty image
  shot = test::renderWindow(*window_);
  EXPECT_TRUE(test::near(test::pixelAt(*shot, {100, 5}), 0, 200, 0));
  EXPECT_TRUE(test::near(test::pixelAt(*shot, {100, 40}), 0, 200, 0));
  EXPECT_TRUE(test::near(test::pixelAt(*shot, {100, 64.2}), 0, 0, 255));

  // A background image wins over the tint; a clear one shows what is under the bar.
  bar().setBackgroundImage(Image::filled({1, 1}, Color::rgb(255, 0, 0)));
  shot = test::renderWindow(*window_);
  EXPECT_TRUE(test::near(test::pixelAt(*shot, {100, 5}), 255, 0, 0));
  bar().setBackgroundImage(Image::filled({1, 1}, Color::clear()));
  shot = test::renderWindow(*window_);
  EXPECT_TRUE(test::near(test::pixelAt(*shot, {100, 30}), 0, 0, 255));

  // The application's own background views go over the bar's background, under the items.
  auto own = std::make_shared<View>(bar().bounds());
  own->setBackgroundColor(Color::rgb(255, 255, 0));
  bar().insertSubview(own, 0);
  a->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("编辑"));
  window_->layoutIfNeeded();
  // The application's view must be present and must not be the frontmost subview. If it were
  // missing, the index would equal the number of subviews and the comparison would fail as well.
  EXPECT_LT(std::find_if(bar().subviews().begin(), bar().subviews().end(), [&](auto& s) { return s == own; }) -
                bar().subviews().begin(),
            ptrdiff_t(bar().subviews().size() - 1));
  shot = test::renderWindow(*window_);
  EXPECT_TRUE(test::near(test::pixelAt(*shot, {100, 30}), 255, 255, 0));
}

// Over sharp black and white stripes: a translucent bar frosts them (blurred under its
// colour: the stripes merge, yet the content still tells through), an opaque bar hides them,
// a clear background image shows them as they are. Across the bar and behind the status bar.
TEST_F(NavigationBarTest, TranslucentBarsFrostWhatIsUnderThem) {
  window_->setBackgroundColor(Color::whiteColor());
  a->view()->setBackgroundColor(Color::whiteColor());
  // Stripes 4 points wide repeat every 8 points, so half of the page is black. Seen unchanged, a
  // row has a spread near 1 and a mean near 0.5.
  for (double x = 0; x < 375; x += 8) {
    auto stripe = std::make_shared<View>(Rect{x, 0, 4, 667});
    stripe->setBackgroundColor(Color::black());
    a->view()->addSubview(stripe);
  }
  struct Case {
    const char* name;
    std::function<void(NavigationBar&)> set;
    double minSpread, maxSpread;  // of the red channel along a row of the bar
    double minMean, maxMean;
  };
  const Case cases[] = {
      {"translucent", [](NavigationBar&) {}, 0, 0.02, 0.8, 0.95},
      {"opaque", [](NavigationBar& b) { b.setTranslucent(false); }, 0, 0.01, 0.96, 0.98},
      {"clear background image",
       [](NavigationBar& b) { b.setBackgroundImage(Image::filled({1, 1}, Color::clear())); }, 0.95, 1, 0.3, 0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one bar, so it goes back to the translucent default before each case applies
    // its own setting.
    bar().setTranslucent(true);
    bar().setBackgroundImage(nullptr);
    c.set(bar());
    // The expectation is tied to the case's name. Renaming the "translucent" case without changing
    // this line would break the check.
    EXPECT_EQ(bar().blursBackdrop(), std::string(c.name) == "translucent");
    window_->layoutIfNeeded();
    auto shot = test::renderWindow(*window_);
    for (double y : {10.0, 45.0}) {
      double lo = 1, hi = 0, sum = 0;
      int n = 0;
      // Takes 80 samples over 40 points, five whole stripe periods, so the mean is not skewed by
      // where the range begins.
      for (double x = 100; x < 140; x += 0.5, ++n) {
        double r = test::pixelAt(*shot, {x, y}).r;
        lo = std::min(lo, r), hi = std::max(hi, r), sum += r;
      }
      EXPECT_GE(hi - lo, c.minSpread) << "y " << y;
      EXPECT_LE(hi - lo, c.maxSpread) << "y " << y;
      EXPECT_GE(sum / n, c.minMean) << "y " << y;
      EXPECT_LE(sum / n, c.maxMean) << "y " << y;
    }
  }
}

// Bar buttons take touches wherever they draw (an arrow pulled out of its frame by a negative
// inset) and over 44 x 44 points however small they are; elsewhere the bar takes the touch.
TEST_F(NavigationBarTest, BarButtonsAnswerWhereTheyDrawAndOver44Points) {
  a->setTitle("首页");
  // The frame and the image inset shape the button. The last three fields say where the tap lands
  // and whether it must count.
  struct Case {
    const char* name;
    Rect frame;
    double imageInset;
    // Where to tap, from the button: its drawn image's middle, or its middle moved by `shift`.
    bool atImage;
    Point shift;
    bool answers;
  };
  const Case cases[] = {
      {"arrow pulled 13 points left", {0, 0, 100, 44}, -13, true, {}, true},
      {"arrow inside", {0, 0, 100, 44}, 0, true, {}, true},
      {"small button, 18 points off its middle", {0, 0, 10, 10}, 0, false, {18, 0}, true},
      {"small button, 21 points below its middle", {0, 0, 10, 10}, 0, false, {0, 21}, true},
      {"small button, 30 points off its middle", {0, 0, 10, 10}, 0, false, {30, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = page("详情");
    auto button = make<Button>(c.frame);
    button->setImage(test::solid({13, 21}, Color::black()));
    button->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    // The inset is the left one. At -13 the left-aligned image, 13 points wide, lies wholly
    // outside the button's frame, with its middle 6.5 points left of the edge, so a hit test on
    // the frame alone would miss the tap.
    button->setImageEdgeInsets({0, c.imageInset, 0, 0});
    int taps = 0;
    button->addTarget(nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
    b->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(button));
    nav->pushViewController(b, false);
    window_->layoutIfNeeded();
    Point at = c.atImage ? test::centerInWindow(button->imageView())
                         : test::centerInWindow(button.get()) + c.shift;
    // For the 10 x 10 button a 44-point area reaches 22 points from the middle. Offsets of 18 and
    // 21 are therefore inside and 30 is outside.
    tapAt(at);
    EXPECT_EQ(taps, c.answers ? 1 : 0);
    // Returns to the root so that the next case pushes onto the same one-page stack.
    nav->popViewControllerAnimated(false);
    window_->layoutIfNeeded();
  }
}

TEST_F(NavigationBarTest, TitleAttributesAndLayoutHooks) {
  int hookRuns = 0;
  int id = NavigationBar::addLayoutHook([&](NavigationBar&) { ++hookRuns; });
  bar().setTitleTextAttributes({Font::systemFont(20), Color::rgb(127, 127, 127)});
  window_->layoutIfNeeded();
  // The hook is registered on the class, not on this bar, and its closure refers to a local
  // counter. It has to be removed before the test returns, or a later layout could call it with a
  // dangling reference.
  NavigationBar::removeLayoutHook(id);
  EXPECT_GT(hookRuns, 0);
  auto* label = dynamic_cast<Label*>(bar().titleView());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->font().pointSize(), 20);
  EXPECT_EQ(label->textColor(), Color::rgb(127, 127, 127));
}

// --- Inside a tab bar controller ---

class TabbedNavigationTest : public NavigationControllerTest {
 protected:
  // Moves the fixture's stack from the window's root into the first tab. The move causes
  // appearance calls of its own, so the journal is cleared again at the end.
  void SetUp() override {
    NavigationControllerTest::SetUp();
    tabs = std::make_shared<TabBarController>();
    other = page("O");
    tabs->setViewControllers({nav, other});
    window_->setRootViewController(tabs);
    window_->layoutIfNeeded();
    journal.clear();
  }
  std::shared_ptr<TabBarController> tabs;
  std::shared_ptr<Page> other;
};

// Follows the tab bar through a push that hides it, a second push and a pop to the root. The
// page's bottom guide is 49 with the tab bar shown and 0 without it.
TEST_F(TabbedNavigationTest, HidesBottomBarWhenPushedHidesTheTabBarUntilPopped) {
  EXPECT_FALSE(tabs->tabBar().isHidden());
  EXPECT_EQ(a->bottomLayoutGuideLength(), 49);
  auto b = page("B");
  b->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(b, true);
  advance(NavigationController::kTransitionDuration / 2);
  // The bar slides out to the left with the push.
  EXPECT_FALSE(tabs->tabBar().isHidden());
  double x = tabs->tabBar().presentationTransform().tx;
  EXPECT_LT(x, 0);
  EXPECT_GT(x, -375);
  advance(NavigationController::kTransitionDuration);
  window_->layoutIfNeeded();
  EXPECT_TRUE(tabs->tabBar().isHidden());
  EXPECT_EQ(b->bottomLayoutGuideLength(), 0);

  // A further push keeps it hidden; popping back to the root shows it again.
  auto c = page("C");
  // C does not ask for a hidden tab bar itself. It stays hidden because B, still on the stack
  // below, does.
  nav->pushViewController(c, false);
  window_->layoutIfNeeded();
  EXPECT_TRUE(tabs->tabBar().isHidden());
  nav->popToRootViewController(true);
  advance(NavigationController::kTransitionDuration + 0.1);
  window_->layoutIfNeeded();
  EXPECT_FALSE(tabs->tabBar().isHidden());
  // The bar slid out by a transform. Unless that is reset, the bar could be unhidden and still sit
  // off to the left.
  EXPECT_TRUE(tabs->tabBar().transform().isIdentity());
  EXPECT_EQ(a->bottomLayoutGuideLength(), 49);
}

// The scroll view is the page's own root view here. Its insets are 64 at the top, status bar plus
// navigation bar, and 49 at the bottom for the tab bar; the offset of -64 starts the content just
// below the bar.
TEST_F(TabbedNavigationTest, ScrollInsetsAreAddedOnce) {
  struct ListPage : ViewController {
    void loadView() override { setView(std::make_shared<ScrollView>(Rect{0, 0, 375, 667})); }
  };
  auto list = std::make_shared<ListPage>();
  nav->pushViewController(list, false);
  window_->layoutIfNeeded();
  auto* scroll = dynamic_cast<ScrollView*>(list->view().get());
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->contentInset(), (EdgeInsets{64, 0, 49, 0}));
  EXPECT_EQ(scroll->scrollIndicatorInsets(), (EdgeInsets{64, 0, 49, 0}));
  EXPECT_EQ(scroll->contentOffset(), (Point{0, -64}));

  // Repeated layout passes must leave the insets alone. Adding them on each pass would give 128 at
  // the top after one more.
  for (int i = 0; i < 3; ++i) {
    nav->view()->setNeedsLayout();
    list->view()->setNeedsLayout();
    window_->layoutIfNeeded();
  }
  EXPECT_EQ(scroll->contentInset(), (EdgeInsets{64, 0, 49, 0}));

  // Only the change is applied; an inset of the page's own stays.
  scroll->setContentInset({64 + 10, 0, 49, 0});
  nav->setNavigationBarHidden(true, false);
  window_->layoutIfNeeded();
  // Hiding the bar takes off its 44 points: 74 - 44 = 30, which is the 20-point status bar plus
  // the page's own 10. Setting the inset afresh would have lost those 10.
  EXPECT_EQ(scroll->contentInset(), (EdgeInsets{30, 0, 49, 0}));

  // Pages that opt out keep their insets.
  auto plain = std::make_shared<ListPage>();
  plain->setAutomaticallyAdjustsScrollViewInsets(false);
  nav->pushViewController(plain, false);
  window_->layoutIfNeeded();
  EXPECT_EQ(dynamic_cast<ScrollView*>(plain->view().get())->contentInset(), (EdgeInsets{}));
}

// Here the scroll view is the first subview of an ordinary page view, and it must get the same
// insets as one that is the page's root view.
TEST_F(TabbedNavigationTest, AScrollViewAsFirstSubviewCountsToo) {
  auto page2 = page("S");
  auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 375, 667});
  page2->view()->addSubview(scroll);
  nav->pushViewController(page2, false);
  window_->layoutIfNeeded();
  EXPECT_EQ(scroll->contentInset(), (EdgeInsets{64, 0, 49, 0}));
}

// A screen built with constraints inside a navigation stack inside a tab: a view pinned to the
// layout guides sits between the navigation bar and the tab bar, whether the screen's view
// reaches under the bars or not.
class LayoutGuideTest : public UiTest {};

TEST_F(LayoutGuideTest, ViewsPinnedToTheGuidesSitBetweenTheBars) {
  // The body must end up at the same place in the window in both runs, although the screen's own
  // view begins at a different height, so the guides have to make up for the difference.
  for (unsigned edges : {unsigned(RectEdge::All), unsigned(RectEdge::None)}) {
    SCOPED_TRACE(edges);
    Journal journal;
    auto screen = std::make_shared<Page>("Guides", &journal);
    screen->setEdgesForExtendedLayout(edges);
    auto nav = std::make_shared<NavigationController>(screen);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav});
    window_->setRootViewController(tabs);
    window_->makeKeyAndVisible();
    auto body = make<View>();
    body->setTranslatesAutoresizingMaskIntoConstraints(false);
    View* root = screen->view().get();
    root->addSubview(body);
    LayoutConstraint::activate({
        body->topAnchor().constraintEqualToAnchor(screen->topLayoutGuide().bottomAnchor(), 4),
        body->bottomAnchor().constraintEqualToAnchor(screen->bottomLayoutGuide().topAnchor()),
        body->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
        body->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
    });
    window_->layoutIfNeeded();
    // Rectangles are converted to window coordinates before comparing, because the bars and the
    // body sit in different parent views.
    Rect navBar = nav->navigationBar().convertRectTo(nav->navigationBar().bounds(), nullptr);
    Rect tabBar = tabs->tabBar().convertRectTo(tabs->tabBar().bounds(), nullptr);
    ASSERT_EQ(navBar.maxY(), 64);
    ASSERT_LT(tabBar.minY(), 667);
    // The top is the bar's lower edge at 64 plus the constraint's 4 points, and the height runs
    // down to the tab bar. With the tab bar's top at 618, for example, it would be 618 - 68 = 550.
    EXPECT_EQ(body->convertRectTo(body->bounds(), nullptr), (Rect{0, 68, 375, tabBar.minY() - 68}));
  }
}

}  // namespace
}  // namespace kit
