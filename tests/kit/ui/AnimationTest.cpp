/*
 * Runs view and layer animations against a clock that moves only when a test calls advance, and
 * compares two sets of values. A property set inside an animate block has its new model value at
 * once, while the presentation getters report what is on screen at the current time. Where an end
 * is expected without time passing, the tests drain the main run loop so that the completion is
 * delivered before it is checked.
 */
#include "kit/ui/Animation.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "kit/testing/UiTest.h"

namespace kit {
namespace {

using testing::UiTest;

class AnimationTest : public UiTest {};

TEST_F(AnimationTest, ModelChangesAtOnceWhileTheScreenFollowsTheClock) {
  auto v = make<View>(Rect{0, 0, 100, 100});
  // A list rather than a flag, so a completion that came early or ran twice would show.
  std::vector<bool> done;
  View::animate(1.0, 0, AnimationOption::CurveLinear, [&] {
    v->setAlpha(0);
    v->setFrame(Rect{100, 0, 100, 100});
  }, [&](bool finished) { done.push_back(finished); });
  EXPECT_EQ(v->alpha(), 0);  // the model value
  EXPECT_EQ(v->presentationAlpha(), 1);
  advance(0.5);
  EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.02);
  // The frame change moves the centre from x = 50 to x = 150, so halfway through the linear second
  // it is at 100.
  EXPECT_NEAR(v->presentationCenter().x, 100, 2);
  EXPECT_TRUE(done.empty());
  advance(0.6);
  EXPECT_EQ(done, (std::vector<bool>{true}));
  EXPECT_FALSE(v->isAnimating());
  EXPECT_EQ(v->presentationCenter(), (Point{150, 50}));
}

TEST_F(AnimationTest, DelayHoldsTheOldValueThenMoves) {
  auto v = make<View>(Rect{0, 0, 10, 10});
  View::animate(0.5, 0.5, AnimationOption::CurveLinear, [&] { v->setAlpha(0); });
  advance(0.4);
  EXPECT_EQ(v->presentationAlpha(), 1);
  // The clock is now at 0.75 s: 0.5 s of delay and 0.25 s of the 0.5 s run, so the linear fade is
  // half done.
  advance(0.35);
  EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.05);
}

TEST_F(AnimationTest, ReplacingAnAnimationStartsFromWhatIsOnScreen) {
  auto v = make<View>(Rect{0, 0, 10, 10});
  std::vector<bool> first, second;
  View::animate(1.0, 0, AnimationOption::CurveLinear, [&] { v->setAlpha(0); },
                [&](bool f) { first.push_back(f); });
  advance(0.5);
  View::animate(1.0, 0, AnimationOption::CurveLinear, [&] { v->setAlpha(1); },
                [&](bool f) { second.push_back(f); });
  // No time passes here, so the screen must still show about 0.5. Starting from the first
  // animation's model value would show 0 instead.
  RunLoop::main().drain();
  EXPECT_EQ(first, (std::vector<bool>{false}));
  EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.02);
  advance(1.1);
  EXPECT_EQ(second, (std::vector<bool>{true}));
}

TEST_F(AnimationTest, NothingToAnimateStillCompletes) {
  auto v = make<View>(Rect{0, 0, 10, 10});
  bool called = false;
  // Alpha is already 1, so the block changes nothing, yet the completion must report true without
  // the 0.3 s being waited out.
  View::animate(0.3, [&] { v->setAlpha(1); }, [&](bool f) { called = f; });
  RunLoop::main().drain();
  EXPECT_TRUE(called);
}

TEST_F(AnimationTest, ChangeWithoutAnimationStopsTheRunningOne) {
  // A plain set, one inside performWithoutAnimation and one inside a zero-length animation all
  // jump: the running animation ends unfinished and the screen shows the new value at once.
  const std::vector<std::pair<const char*, std::function<void(View&)>>> jumps = {
      {"plain", [](View& v) { v.setAlpha(0.3); }},
      {"without animation", [](View& v) { View::performWithoutAnimation([&] { v.setAlpha(0.3); }); }},
      {"zero duration", [](View& v) { View::animate(0, [&] { v.setAlpha(0.3); }); }},
  };
  for (const auto& [name, jump] : jumps) {
    SCOPED_TRACE(name);
    auto v = make<View>(Rect{0, 0, 10, 10});
    std::vector<bool> done;
    View::animate(1.0, [&] { v->setAlpha(0); }, [&](bool f) { done.push_back(f); });
    // The clock has not moved since the fade began, so the screen is still near 1 and the model is
    // at 0; 0.3 can come from neither.
    jump(*v);
    RunLoop::main().drain();
    EXPECT_EQ(done, (std::vector<bool>{false}));
    EXPECT_EQ(v->presentationAlpha(), 0.3);
  }
}

TEST_F(AnimationTest, CurvesAndSpringsEndWhereTheyShould) {
  for (unsigned curve : std::vector<unsigned>{AnimationOption::CurveEaseInOut, AnimationOption::CurveEaseIn, AnimationOption::CurveEaseOut,
                         AnimationOption::CurveLinear, 7u << 16}) {
    EXPECT_NEAR(Animator::ease(curve, 0), 0, 1e-6);
    EXPECT_NEAR(Animator::ease(curve, 1), 1, 1e-6);
  }
  EXPECT_LT(Animator::ease(AnimationOption::CurveEaseIn, 0.25), 0.25);
  EXPECT_GT(Animator::ease(AnimationOption::CurveEaseOut, 0.25), 0.25);
  // An under-damped spring overshoots, and settles by the end.
  double peak = 0;
  // The peak must pass the target by more than 5%. The end is checked separately at exactly 1,
  // which the summed steps may miss.
  for (double t = 0; t <= 1; t += 0.01) peak = std::max(peak, Animator::spring(0.3, 0, t));
  EXPECT_GT(peak, 1.05);
  EXPECT_NEAR(Animator::spring(0.3, 0, 1), 1, 1e-9);
}

TEST_F(AnimationTest, LayerAnimationRepeatsAndReportsItsEnd) {
  auto v = make<View>(Rect{0, 0, 10, 10});
  auto spin = BasicAnimation::make("transform.rotation.z", 0, 2 * M_PI, 1.0);
  // Two rounds of 1.0 s make 2 s in all: the checks fall at 0.25 s, at 1.25 s in the second round,
  // and at 2.05 s, past the end.
  spin->repeatCount = 2;
  bool stopped = false;
  spin->didStop = [&](bool finished) { stopped = finished; };
  v->layer().addAnimation(spin, "spin");
  advance(0.25);
  // A quarter of 2π is π/2, whose sine, the matrix entry b, is 1.
  AffineTransform t = v->layer().animatedTransform({}, clock_->now());
  EXPECT_NEAR(t.b, 1, 0.05);  // a quarter turn
  advance(1.0);
  EXPECT_FALSE(stopped);
  advance(0.8);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(v->layer().animationForKey("spin"), nullptr);
}

// The layers looked through for running animations at every turn of the host do not grow with
// the animations run: a layer given one after another (a window's transitions) is listed once,
// and a layer whose view went, or whose animations ended, leaves the list.
TEST_F(AnimationTest, LayersOnceAnimatedAreNotKeptForEver) {
  auto kept = make<View>(Rect{0, 0, 10, 10});
  for (int i = 0; i < 50; ++i) {
    kept->layer().addAnimation(BasicAnimation::make("opacity", 1, 0, 0.1), "");
    auto passing = make<View>(Rect{0, 0, 10, 10});
    passing->layer().addAnimation(BasicAnimation::make("opacity", 1, 0, 0.1), "fade");
    // Outlasts the 0.1 s animations, so both have ended before this round's passing view is
    // released.
    advance(0.2);
  }
  // The 50 rounds animate 51 different layers, so a list that kept old entries would far exceed
  // this bound.
  EXPECT_LE(Layer::animatedLayerCount(), 2u);
  EXPECT_FALSE(Layer::anyLayerAnimating());
}

}  // namespace
}  // namespace kit
