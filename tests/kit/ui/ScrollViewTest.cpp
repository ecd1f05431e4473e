/*
 * Drives a ScrollView with simulated touches and a clock the tests move by hand, then checks its
 * offsets, its delegate calls and the views it lays out. Each test starts from the fixture's tall
 * view inside a window, with a recorder as delegate whose log shows the order of events. Touches
 * either go straight to the window or through helpers for slow drags, quick flicks and taps. Time
 * passes only when a test advances it, so a check placed between two advances sees an animation or
 * fling midway. Several tests clear the log or reset the offset between steps, because later
 * checks depend on the state earlier steps left behind.
 */
#include "kit/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kit/core/RunLoop.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/Control.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/LayoutConstraint.h"

namespace kit {
namespace {

using testing::UiTest;

// Records the delegate calls, except the many scrollViewDidScroll ones, which it counts.
struct Recorder : Object, ScrollViewDelegate {
  std::vector<std::string> log;
  int scrolls = 0;
  Point velocity;
  Point target;
  std::function<void(Point*)> changeTarget;
  View* zoomed = nullptr;
  void scrollViewDidScroll(ScrollView*) override { ++scrolls; }
  void scrollViewWillBeginDragging(ScrollView*) override { log.push_back("willBeginDragging"); }
  // The change hook runs before the target is stored, so `target` holds the resting point the
  // scroll view is finally given, not the one it first proposed.
  void scrollViewWillEndDragging(ScrollView*, Point v, Point* t) override {
    log.push_back("willEndDragging");
    velocity = v;
    if (changeTarget) changeTarget(t);
    target = *t;
  }
  void scrollViewDidEndDragging(ScrollView*, bool decelerate) override {
    log.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
  }
  void scrollViewWillBeginDecelerating(ScrollView*) override { log.push_back("willBeginDecelerating"); }
  void scrollViewDidEndDecelerating(ScrollView*) override { log.push_back("didEndDecelerating"); }
  void scrollViewDidEndScrollingAnimation(ScrollView*) override { log.push_back("didEndScrollingAnimation"); }
  // Null until a test sets `zoomed`, so by default the scroll view is offered no view to scale.
  View* viewForZooming(ScrollView*) override { return zoomed; }
  void scrollViewDidEndZooming(ScrollView*, View*, double) override { log.push_back("didEndZooming"); }
  void scrollViewDidScrollToTop(ScrollView*) override { log.push_back("didScrollToTop"); }
};

// Sets up a 375 by 667 view over 3000 points of content. It can scroll only vertically, with
// offsets from 0 to 3000 - 667 = 2333 while there are no insets.
class ScrollViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scroll_ = make<ScrollView>(Rect{0, 0, 375, 667});
    scroll_->setContentSize({375, 3000});
    scroll_->setDelegate(&recorder_);
    window_->addSubview(scroll_);
  }
  // Moves a finger slowly (no fling) and holds it before lifting.
  void slowDrag(Point from, Point to) {
    touch(1, TouchPhase::Began, from);
    // Twenty moves 20 ms apart take 0.4 seconds, so a 100-point drag goes 5 points a step.
    // Multiplying before dividing by 20 makes the last step land exactly on `to`, which the exact
    // offset checks rely on.
    for (int i = 1; i <= 20; ++i) {
      clock_->advance(0.02);
      touch(1, TouchPhase::Moved, {from.x + (to.x - from.x) * i / 20, from.y + (to.y - from.y) * i / 20});
    }
    clock_->advance(0.3);
    touch(1, TouchPhase::Ended, to);
    RunLoop::main().drain();
  }
  Recorder recorder_;
  std::shared_ptr<ScrollView> scroll_;
};

TEST_F(ScrollViewTest, DragFollowsTheFingerAndRubberBandsBeyondTheEdges) {
  touch(1, TouchPhase::Began, {200, 400});
  touch(1, TouchPhase::Moved, {200, 300});
  EXPECT_TRUE(scroll_->isDragging());
  // The offset grows as the finger moves up: 400 - 300 = 100.
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 100}));
  touch(1, TouchPhase::Moved, {200, 500});  // 100 points above the top edge
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, -50}));  // half the finger's movement
  // The finger rests before lifting, so what follows is the spring back from beyond the edge and
  // not a fling. It is still reported to the delegate as a deceleration.
  clock_->advance(0.3);
  touch(1, TouchPhase::Ended, {200, 500});
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"willBeginDragging", "willEndDragging",
                                                     "didEndDragging(decelerate)", "willBeginDecelerating"}));
  EXPECT_TRUE(scroll_->isDecelerating());
  advance(0.2);
  EXPECT_GT(scroll_->contentOffset().y, -50);
  EXPECT_LT(scroll_->contentOffset().y, 0);
  advance(1.5);
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));  // sprang back to the edge
  EXPECT_FALSE(scroll_->isDecelerating());
  EXPECT_EQ(recorder_.log.back(), "didEndDecelerating");

  // Without bouncing the content stops at the edge.
  scroll_->setBounces(false);
  // The finger pulls down 200 points from offset 0, which would show a negative offset if bouncing
  // were still on.
  slowDrag({200, 300}, {200, 500});
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
}

TEST_F(ScrollViewTest, FlickDeceleratesToTheAnnouncedTargetOnTheClock) {
  // 100 points in 80 ms is 1.25 points per millisecond, which is why the velocity check can ask
  // for more than 1.
  dragFrom({200, 500}, {200, 400});  // 100 points in 80 ms
  EXPECT_GT(recorder_.velocity.y, 1.0);  // points per millisecond, offset growing
  double target = recorder_.target.y;
  EXPECT_GT(target, 300);
  EXPECT_TRUE(scroll_->isDecelerating());
  double before = scroll_->contentOffset().y;
  advance(0.1);
  EXPECT_GT(scroll_->contentOffset().y, before);
  advance(5);
  EXPECT_FALSE(scroll_->isDecelerating());
  // Exact equality is intended: the fling must finish on the very point announced to the delegate,
  // not merely near it.
  EXPECT_EQ(scroll_->contentOffset().y, target);
  EXPECT_EQ(recorder_.log.back(), "didEndDecelerating");
  EXPECT_EQ(std::count(recorder_.log.begin(), recorder_.log.end(), "didEndDecelerating"), 1);
  EXPECT_GT(recorder_.scrolls, 20);

  // A finger that rests before lifting does not fling.
  recorder_.log.clear();
  slowDrag({200, 500}, {200, 400});
  EXPECT_EQ(recorder_.log.back(), "didEndDragging");
  // The earlier fling left the offset at `target`, and this drag adds its own 100 points with no
  // coasting after it.
  EXPECT_EQ(scroll_->contentOffset().y, target + 100);
}

TEST_F(ScrollViewTest, DelegateMayMoveTheRestingPointAndATouchStopsDeceleration) {
  recorder_.changeTarget = [](Point* t) { t->y = 1000; };
  dragFrom({200, 500}, {200, 400});
  advance(6);
  EXPECT_EQ(scroll_->contentOffset().y, 1000);

  // Clearing the hook lets the next fling choose its own resting point. Otherwise it would again
  // be sent to 1000.
  recorder_.changeTarget = nullptr;
  dragFrom({200, 500}, {200, 300});
  advance(0.2);
  ASSERT_TRUE(scroll_->isDecelerating());
  // A second touch id lands while the content is coasting. Touching down is enough to stop it,
  // with no movement needed.
  touch(2, TouchPhase::Began, {100, 100});
  EXPECT_FALSE(scroll_->isDecelerating());
  double stopped = scroll_->contentOffset().y;
  // Time passes to show that the fling has really ended and leaves no later step to move the
  // content.
  advance(0.5);
  EXPECT_EQ(scroll_->contentOffset().y, stopped);
  touch(2, TouchPhase::Ended, {100, 100});

  // Setting the offset without animation stops a fling too; the plain property does not.
  dragFrom({200, 500}, {200, 300});
  // This overload has no animation argument: it changes the offset but leaves the fling running.
  // The next call passes false and ends the fling.
  scroll_->setContentOffset({0, 100});
  EXPECT_TRUE(scroll_->isDecelerating());
  scroll_->setContentOffset({0, 100}, false);
  EXPECT_FALSE(scroll_->isDecelerating());
  EXPECT_FALSE(RunLoop::main().isTracking());
  advance(1);
  EXPECT_EQ(scroll_->contentOffset().y, 100);
}

TEST_F(ScrollViewTest, DraggingPutsTheRunLoopInTrackingMode) {
  int fired = 0;
  auto timer = Timer::scheduled(0.05, true, [&](Timer&) { ++fired; });
  touch(1, TouchPhase::Began, {200, 400});
  touch(1, TouchPhase::Moved, {200, 380});
  EXPECT_TRUE(RunLoop::main().isTracking());
  // Half a second would let a 0.05-second timer fire about ten times if the run loop were in its
  // default mode.
  advance(0.5);
  EXPECT_EQ(fired, 0);  // default-mode timers wait while the user drags
  clock_->advance(0.3);
  touch(1, TouchPhase::Ended, {200, 380});
  EXPECT_FALSE(RunLoop::main().isTracking());
  advance(0.2);
  EXPECT_GT(fired, 0);
  // The repeating timer's callback holds a reference to the local `fired`, so it must be stopped
  // before the test returns.
  timer->invalidate();
}

TEST_F(ScrollViewTest, PagingSnapsToPageMultiples) {
  scroll_->setContentSize({375 * 3, 667});
  scroll_->setPagingEnabled(true);
  // A page is 375 points wide. A slow drag of 100 reaches 0.27 of a page and falls back, while 250
  // reaches 0.67 and goes on. A flick of 60 is only 0.16 of a page, so there it is the speed that
  // decides.
  struct Case {
    double dx;
    bool flick;
    double page;
  } cases[] = {
      {-100, false, 0},  // less than half a page, slowly: back
      {-250, false, 1},  // more than half: next page
      {-60, true, 1},    // a short flick turns the page
      {60, true, 0},     // and back
  };
  for (const Case& c : cases) {
    // Each case starts from page 0 with an empty log, so the page it reaches and its last event
    // owe nothing to the case before.
    scroll_->setContentOffset({0, 0});
    recorder_.log.clear();
    if (c.flick) dragFrom({200, 300}, {200 + c.dx, 300});
    else slowDrag({200, 300}, {200 + c.dx, 300});
    advance(2);
    EXPECT_EQ(scroll_->contentOffset(), (Point{c.page * 375, 0})) << c.dx;
    EXPECT_EQ(recorder_.target, (Point{c.page * 375, 0})) << c.dx;
    EXPECT_EQ(recorder_.log.back(), "didEndDecelerating") << c.dx;
  }
  // A flick never turns more than one page.
  scroll_->setContentSize({375 * 5, 667});
  scroll_->setContentOffset({375, 0});
  // The finger travels 500 points from page 1, so the raw offset would be 375 + 500 = 875, already
  // past page 2 at 750. The view must still settle on page 2.
  dragFrom({370, 300}, {-130, 300}, 3, 0.01);
  advance(2);
  EXPECT_EQ(scroll_->contentOffset(), (Point{750, 0}));
}

TEST_F(ScrollViewTest, AnimatedOffsetReportsEveryFrameAndTheEnd) {
  scroll_->setContentOffset({0, 600}, true);
  // The animated call returns before anything has moved; the offset changes only as the clock
  // advances.
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
  advance(0.15);
  double mid = scroll_->contentOffset().y;
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 600);
  advance(0.3);
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 600}));
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"didEndScrollingAnimation"}));
  EXPECT_GE(recorder_.scrolls, 10);

  // Already there: nothing to animate and no end callback.
  scroll_->setContentOffset({0, 600}, true);
  advance(0.5);
  EXPECT_EQ(recorder_.log.size(), 1u);

  // scrollRectToVisible scrolls the least needed, within the content.
  scroll_->scrollRectToVisible(Rect{0, 1500, 10, 100}, false);
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 1600 - 667}));
  // This rectangle ends at 3090, beyond the content, so the offset stops at the largest allowed
  // value, 2333.
  scroll_->scrollRectToVisible(Rect{0, 2990, 10, 100}, false);
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 3000 - 667}));
  // With a top inset of 64, content point 0 is clear of the inset only at offset -64, so that is
  // where the rectangle at the top takes the view.
  scroll_->setContentInset({64, 0, 49, 0});
  scroll_->scrollRectToVisible(Rect{0, 0, 10, 10}, false);
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, -64}));
}

TEST_F(ScrollViewTest, SwipesAcrossANestedListReachTheEnclosingPager) {
  auto pager = make<ScrollView>(Rect{0, 0, 375, 667});
  pager->setContentSize({750, 667});
  pager->setPagingEnabled(true);
  window_->addSubview(pager);
  // The list moves from the window into the pager, so both scroll views lie under the same finger
  // and must settle which one takes the drag.
  scroll_->removeFromSuperview();
  pager->addSubview(scroll_);

  // 200 points sideways is just over half a 375-point page, enough for a slow drag to turn it.
  slowDrag({300, 300}, {100, 310});  // mostly horizontal
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
  advance(2);
  EXPECT_EQ(pager->contentOffset(), (Point{375, 0}));

  // Back to page 0, because on page 1 the list is off screen and the next drag would miss it.
  pager->setContentOffset({0, 0});
  slowDrag({200, 400}, {210, 200});  // mostly vertical
  EXPECT_EQ(pager->contentOffset(), (Point{0, 0}));
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 200}));
}

TEST_F(ScrollViewTest, ControlsInsideGetTapsButADragCancelsThem) {
  auto button = make<Control>(Rect{100, 100, 120, 44});
  scroll_->addSubview(button);
  std::vector<std::string> events;
  button->addTarget(nullptr, [&](Control*) { events.push_back("up-inside"); }, ControlEvent::TouchUpInside);
  button->addTarget(nullptr, [&](Control*) { events.push_back("cancel"); }, ControlEvent::TouchCancel);
  tapAt({150, 120});
  EXPECT_EQ(events, (std::vector<std::string>{"up-inside"}));
  events.clear();
  // The finger moves 60 points up, so the scroll view takes over the touch and the button hears a
  // cancel in place of a tap.
  dragFrom({150, 120}, {150, 60});
  EXPECT_EQ(events, (std::vector<std::string>{"cancel"}));
  EXPECT_GT(scroll_->contentOffset().y, 0);

  // A scroll view that may not cancel content touches leaves the drag to the control.
  advance(5);
  // The wait above lets the fling run out first, since setting the plain property would not stop
  // it.
  scroll_->setContentOffset({0, 0});
  scroll_->setCanCancelContentTouches(false);
  events.clear();
  dragFrom({150, 120}, {150, 400});
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
  EXPECT_TRUE(events.empty());  // lifted far outside: neither inside nor cancelled
}

TEST_F(ScrollViewTest, DisabledScrollingIgnoresDragsButNotProgrammaticOffsets) {
  scroll_->setScrollEnabled(false);
  dragFrom({200, 500}, {200, 300});
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 0}));
  scroll_->setContentOffset({0, 40});
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, 40}));
}

TEST_F(ScrollViewTest, ZoomScalesTheDelegatesViewAndItsContentSize) {
  auto image = make<View>(Rect{0, 0, 300, 600});
  scroll_->addSubview(image);
  scroll_->setContentSize({300, 600});
  // The delegate must supply the view before the scale is set, since this is the view whose frame
  // is scaled.
  recorder_.zoomed = image.get();
  EXPECT_EQ(scroll_->pinchGestureRecognizer(), nullptr);  // no zoom range yet
  scroll_->setMinimumZoomScale(0.5);
  scroll_->setMaximumZoomScale(4);
  ASSERT_NE(scroll_->pinchGestureRecognizer(), nullptr);

  scroll_->setZoomScale(2);
  EXPECT_EQ(image->frame(), (Rect{0, 0, 600, 1200}));
  EXPECT_EQ(scroll_->contentSize(), (Size{600, 1200}));
  scroll_->setZoomScale(10);  // limited to the maximum
  EXPECT_EQ(scroll_->zoomScale(), 4);

  // The rectangle is in unscaled content coordinates. Its centre is (137.5, 75): x gives 550 -
  // 187.5 = 362.5, and y gives 300 - 333.5 = -33.5, which is raised to 0.
  scroll_->zoomToRect(Rect{100, 50, 75, 50}, true);
  advance(0.5);
  EXPECT_EQ(scroll_->zoomScale(), 4);  // 375 / 75 = 5, limited
  EXPECT_EQ(scroll_->contentOffset(), (Point{137.5 * 4 - 187.5, 0}));  // centred on the rect, clamped
  EXPECT_EQ(recorder_.log.back(), "didEndZooming");

  // Two fingers spreading apart zoom in about their midpoint.
  scroll_->setZoomScale(1);
  scroll_->setContentOffset({0, 0});
  // Both fingers go in one call, so they arrive together. Their distance grows from 40 to 80
  // points, doubling the scale, while the midpoint stays at (120, 100).
  window_->sendTouches({{1, TouchPhase::Began, {100, 100}}, {2, TouchPhase::Began, {140, 100}}});
  clock_->advance(0.02);
  window_->sendTouches({{1, TouchPhase::Moved, {80, 100}}, {2, TouchPhase::Moved, {160, 100}}});
  EXPECT_TRUE(scroll_->isZooming());
  EXPECT_NEAR(scroll_->zoomScale(), 2, 1e-9);
  // The content point under the fingers (120, 100) stays under them.
  EXPECT_NEAR(scroll_->contentOffset().x, 120 * 2 - 120, 1e-9);
  // At scale 2 the content is 600 by 1200, so offsets up to (225, 533) are allowed and (120, 100)
  // is not clamped.
  EXPECT_NEAR(scroll_->contentOffset().y, 100 * 2 - 100, 1e-9);
  window_->sendTouches({{1, TouchPhase::Ended, {80, 100}}, {2, TouchPhase::Ended, {160, 100}}});
  EXPECT_FALSE(scroll_->isZooming());
}

TEST_F(ScrollViewTest, IndicatorsShowWhileDraggingAndFadeAfterwards) {
  EXPECT_TRUE(scroll_->subviews().empty());  // made on first use
  touch(1, TouchPhase::Began, {200, 400});
  touch(1, TouchPhase::Moved, {200, 300});
  ASSERT_EQ(scroll_->subviews().size(), 1u);  // vertical only: the content is as wide as the view
  // A plain pointer: it stays usable only while the scroll view keeps the indicator.
  View* indicator = scroll_->subviews()[0].get();
  EXPECT_EQ(indicator->alpha(), 1);
  Rect f = indicator->frame();
  EXPECT_NEAR(f.maxX(), 375 - 2.5, 0.01);
  // The track is the view's height less 6 points, and the indicator takes the visible share of the
  // content: 661 * 667 / 3000, about 147 points.
  EXPECT_NEAR(f.height(), (667 - 6) * 667 / 3000.0, 0.01);
  EXPECT_GT(f.y(), 100);  // in content coordinates, below the offset
  clock_->advance(0.3);
  touch(1, TouchPhase::Ended, {200, 300});
  advance(1);
  EXPECT_EQ(indicator->presentationAlpha(), 0);
}

TEST_F(ScrollViewTest, ScrollToTopDirectionalLockAndKeyboardDismissal) {
  scroll_->setContentInset({64, 0, 0, 0});
  scroll_->setContentOffset({0, 800});
  // The top is -64 because of the inset. The move is animated, so the delegate hears the end of
  // the animation first and then the scroll to the top.
  EXPECT_TRUE(scroll_->scrollToTop());
  advance(0.5);
  EXPECT_EQ(scroll_->contentOffset(), (Point{0, -64}));
  EXPECT_EQ(recorder_.log, (std::vector<std::string>{"didEndScrollingAnimation", "didScrollToTop"}));
  scroll_->setScrollsToTop(false);
  // Moves away from the top again, so the refusal below comes from the setting and not from
  // already being there.
  scroll_->setContentOffset({0, 800});
  EXPECT_FALSE(scroll_->scrollToTop());

  // Content that scrolls both ways: a mostly vertical drag stays vertical when locked.
  scroll_->setContentSize({2000, 3000});
  scroll_->setContentOffset({500, 500});
  // The drag is 15 points sideways and 100 vertically. Unlocked, both are added to (500, 500);
  // locked, the second drag adds only the 100.
  slowDrag({200, 400}, {185, 300});
  EXPECT_EQ(scroll_->contentOffset(), (Point{515, 600}));
  scroll_->setDirectionalLockEnabled(true);
  slowDrag({200, 400}, {185, 300});
  EXPECT_EQ(scroll_->contentOffset(), (Point{515, 700}));

  // Dragging ends editing when the scroll view says so.
  struct Editor : View {
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
  };
  auto editor = make<Editor>(Rect{0, 0, 100, 30});
  window_->addSubview(editor);
  ASSERT_TRUE(editor->becomeFirstResponder());
  // The first drag runs under the default mode and must leave the editor alone, which shows that
  // the mode set next is what ends editing.
  slowDrag({200, 400}, {200, 300});
  EXPECT_TRUE(editor->isFirstResponder());
  scroll_->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::OnDrag);
  slowDrag({200, 400}, {200, 300});
  EXPECT_FALSE(editor->isFirstResponder());
}

TEST_F(ScrollViewTest, ObserversHearOffsetsAndPanStates) {
  std::vector<ScrollViewChange> changes;
  int id = scroll_->addObserver([&](ScrollView&, ScrollViewChange c) { changes.push_back(c); });
  scroll_->setContentOffset({0, 10});
  // Offset 10 is still valid for the shorter content, so only the size change is reported, with no
  // offset correction beside it.
  scroll_->setContentSize({375, 2000});
  EXPECT_EQ(changes, (std::vector<ScrollViewChange>{ScrollViewChange::ContentOffset, ScrollViewChange::ContentSize}));
  changes.clear();
  // The slow drag does not fling, so the pan's end is the last change and no coasting offsets
  // follow it.
  slowDrag({200, 400}, {200, 380});
  EXPECT_EQ(changes.front(), ScrollViewChange::PanState);
  EXPECT_EQ(changes.back(), ScrollViewChange::PanState);
  scroll_->removeObserver(id);
  changes.clear();
  scroll_->setContentOffset({0, 0});
  EXPECT_TRUE(changes.empty());
}

// A page built with constraints: a content view pinned to the scroll view's edges (its
// content area) and as wide as its frame, holding a long wrapping text. The text gets its
// whole height, the content size follows, and dragging reaches the end of the text.
TEST_F(ScrollViewTest, ConstraintsInsideGiveTheContentSize) {
  // Clears the fixture's size so that the size checked later can come only from the constraints.
  scroll_->setContentSize({0, 0});
  auto content = make<View>();
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  scroll_->addSubview(content);
  auto text = make<Label>();
  text->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Zero means no limit on the number of lines, so the label can grow to the height its text
  // needs.
  text->setNumberOfLines(0);
  std::string words;
  for (int i = 0; i < 600; ++i) words += i % 7 ? "word " : "全景 ";
  text->setText(words);
  content->addSubview(text);
  // The edge constraints tie the content view to the scrollable area, which has no width of its
  // own to offer. The width constraint refers to the scroll view's frame, and that is what makes
  // the text wrap.
  LayoutConstraint::activate({
      content->leadingAnchor().constraintEqualToAnchor(scroll_->leadingAnchor()),
      content->trailingAnchor().constraintEqualToAnchor(scroll_->trailingAnchor()),
      content->topAnchor().constraintEqualToAnchor(scroll_->topAnchor()),
      content->bottomAnchor().constraintEqualToAnchor(scroll_->bottomAnchor()),
      content->widthAnchor().constraintEqualToAnchor(scroll_->widthAnchor()),
      text->leadingAnchor().constraintEqualToAnchor(content->leadingAnchor(), 16),
      text->trailingAnchor().constraintEqualToAnchor(content->trailingAnchor(), -16),
      text->topAnchor().constraintEqualToAnchor(content->topAnchor(), 20),
      text->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor(), -24),
  });
  window_->layoutIfNeeded();
  // 343 is the text's width after the side margins, 375 - 16 - 16. The 44 added below is the top
  // and bottom margins, 20 + 24.
  double textHeight = text->sizeThatFits({343, 0}).height;
  ASSERT_GT(textHeight, 1000);
  EXPECT_EQ(text->frame(), (Rect{16, 20, 343, textHeight}));
  EXPECT_EQ(content->frame(), (Rect{0, 0, 375, textHeight + 44}));
  EXPECT_EQ(scroll_->contentSize(), (Size{375, textHeight + 44}));

  // Each drag moves 500 points, so four cover up to 2000 points of offset, and the wait lets any
  // overshoot spring back before the next one.
  for (int i = 0; i < 4; ++i) {
    slowDrag({200, 600}, {200, 100});
    advance(2);  // past the end it springs back to the end
  }
  EXPECT_EQ(scroll_->contentOffset().y, textHeight + 44 - 667);
  // Converting to a null view gives window coordinates. At the end of the content the 24-point
  // bottom margin stays below the text.
  Rect onScreen = text->convertRectTo(text->bounds(), nullptr);
  EXPECT_EQ(onScreen.maxY(), 667 - 24) << "the end of the text is reachable";

  // A shorter text shrinks the content again.
  text->setText("short");
  window_->layoutIfNeeded();
  // The short text fits on one line, so its height can be asked for without giving a width.
  EXPECT_EQ(scroll_->contentSize().height, text->sizeThatFits({0, 0}).height + 44);
}

}  // namespace
}  // namespace kit
