/*
 * Checks a waiting view that is shown and hidden through static calls naming only the host view,
 * so the tests find it again among the host's subviews, by type or by tag. One test follows where
 * it goes and how it fills its host, another that repeated showing leaves no constraints behind.
 * The last moves the test clock by hand and reads the ring's angle from its layer. Frames are read
 * only after layoutIfNeeded(), because the waiting view gets its size in layout.
 */
#include "app/feedback/ZZZWaitingView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Layer.h"

namespace {

class ZZZWaitingViewTest : public kit::testing::UiTest {
 protected:
  std::shared_ptr<kit::View> host() {
    auto view = std::make_shared<kit::View>(kit::Rect{0, 0, 200, 120});
    view->setBackgroundColor(kit::Color::rgb(60, 60, 60));
    window_->addSubview(view);
    return view;
  }
  // Counts direct subviews only, each successful cast adding 1. A waiting view deeper down is left
  // out, which lets the test tell `inner` (0) from `holder` (1).
  static int waitingViews(kit::View& view) {
    int n = 0;
    for (const auto& sub : view.subviews()) n += dynamic_cast<ZZZWaitingView*>(sub.get()) != nullptr;
    return n;
  }
};

TEST_F(ZZZWaitingViewTest, OneWaitingViewPerViewFillingItWithTheRingInTheMiddle) {
  auto view = host();
  ZZZWaitingView::hideInView(view.get());  // none yet: nothing happens
  ZZZWaitingView::showWaitViewInView(view.get());
  auto other = std::make_shared<kit::View>(kit::Rect{0, 0, 10, 10});
  view->addSubview(other);
  // `other` was added above the waiting view in between, so finding the waiting view last among
  // the subviews proves that this call moved it.
  ZZZWaitingView::showWaitViewInView(view.get());  // the same one, brought to the front
  EXPECT_EQ(waitingViews(*view), 1);
  auto* waiting = dynamic_cast<ZZZWaitingView*>(view->subviews().back().get());
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(waiting->tag(), ZZZWaitingView::kTag);
  EXPECT_EQ(waiting->srcView(), view.get());
  view->layoutIfNeeded();
  EXPECT_EQ(waiting->frame(), view->bounds());
  // The 50 point ring is centred in the 200 x 120 host: (200 - 50) / 2 = 75 and (120 - 50) / 2 =
  // 35.
  EXPECT_EQ(waiting->imageView()->frame(), (kit::Rect{75, 35, 50, 50}));
  ASSERT_EQ(waiting->imageView()->layer().sublayers().size(), 2u);

  // A waiting view deeper down counts as present: nothing new is added.
  auto inner = std::make_shared<kit::View>(kit::Rect{0, 0, 100, 100});
  window_->addSubview(inner);
  auto holder = std::make_shared<kit::View>(kit::Rect{0, 0, 50, 50});
  inner->addSubview(holder);
  ZZZWaitingView::showWaitViewInView(holder.get());
  ZZZWaitingView::showWaitViewInView(inner.get());
  EXPECT_EQ(waitingViews(*inner), 0);
  EXPECT_EQ(waitingViews(*holder), 1);

  ZZZWaitingView::hideInView(view.get());
  EXPECT_EQ(waitingViews(*view), 0);
}

// A screen's long-lived view that shows and hides the waiting view again and again holds no
// more constraints afterwards than before, and the view fills it each time.
TEST_F(ZZZWaitingViewTest, ShowAndHideLeaveNoConstraintsBehind) {
  auto view = host();
  const size_t before = view->constraints().size();
  // Several rounds against the count taken before the first show, so that even one constraint left
  // per round is noticed.
  for (int cycle = 0; cycle < 3; ++cycle) {
    ZZZWaitingView::showWaitViewInView(view.get());
    view->layoutIfNeeded();
    auto* waiting = dynamic_cast<ZZZWaitingView*>(view->viewWithTag(ZZZWaitingView::kTag));
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->frame(), view->bounds()) << cycle;
    ZZZWaitingView::hideInView(view.get());
    EXPECT_EQ(view->constraints().size(), before) << cycle;
  }
}

// A full turn every 0.75 s, still turning long after.
TEST_F(ZZZWaitingViewTest, TheRingTurnsWithoutEnd) {
  auto view = host();
  ZZZWaitingView::showWaitViewInView(view.get());
  auto* waiting = dynamic_cast<ZZZWaitingView*>(view->viewWithTag(ZZZWaitingView::kTag));
  ASSERT_NE(waiting, nullptr);
  const kit::Layer& layer = waiting->imageView()->layer();
  // Reads the rotation out of the layer's matrix at the clock's present time. atan2 gives an angle
  // between -pi and pi, not a running total.
  auto angle = [&] {
    kit::AffineTransform t = layer.animatedTransform({}, clock_->now());
    return std::atan2(t.b, t.a);
  };
  const double start = clock_->now();
  for (double at : {0.1875, 0.375, 0.5625, 60.0 + 0.1875}) {
    clock_->set(start + at);
    const double turned = std::fmod(at, ZZZWaitingView::kTurnSeconds) / ZZZWaitingView::kTurnSeconds;
    // Folds the expected angle into the same range as atan2. At 0.5625 s the ring has made 0.75 of
    // a turn, 1.5 pi, which becomes -0.5 pi; at 60.1875 s, 80 whole turns drop out and 0.25 of a
    // turn is left.
    const double expected = std::remainder(turned * 2 * M_PI, 2 * M_PI);
    EXPECT_NEAR(angle(), expected, 1e-6) << at;
  }
  EXPECT_TRUE(layer.hasRunningAnimations(clock_->now()));
  kit::testing::writeSnapshot(*view, "zzz-waiting-view");
}

}  // namespace
