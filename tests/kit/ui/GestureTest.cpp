#include "kit/ui/GestureRecognizer.h"

#include <gtest/gtest.h>

#include "kit/testing/UiTest.h"
#include "kit/ui/Control.h"

namespace kit {
namespace {

using testing::UiTest;

// Records what reached the view itself.
struct TouchView : View {
  using View::View;
  std::vector<std::string> log;
  void touchesBegan(const TouchSet&, Event*) override { log.push_back("began"); }
  void touchesMoved(const TouchSet&, Event*) override { log.push_back("moved"); }
  void touchesEnded(const TouchSet&, Event*) override { log.push_back("ended"); }
  void touchesCancelled(const TouchSet&, Event*) override { log.push_back("cancelled"); }
};

class GestureTest : public UiTest {
 protected:
  std::shared_ptr<TouchView> addView(Rect frame) {
    auto v = make<TouchView>(frame);
    window_->addSubview(v);
    return v;
  }
  template <class G>
  std::shared_ptr<G> attach(View* v, std::vector<GestureState>* states) {
    auto g = std::make_shared<G>();
    g->addTarget([states](GestureRecognizer& r) { states->push_back(r.state()); });
    v->addGestureRecognizer(g);
    return g;
  }
};

TEST_F(GestureTest, ControlSendsTouchUpInsideOrOutside) {
  auto button = make<Control>(Rect{100, 100, 80, 40});
  window_->addSubview(button);
  std::vector<std::string> events;
  button->addTarget(nullptr, [&](Control*) { events.push_back("down"); }, ControlEvent::TouchDown);
  button->addTarget(nullptr, [&](Control*) { events.push_back("up-inside"); }, ControlEvent::TouchUpInside);
  button->addTarget(nullptr, [&](Control*) { events.push_back("up-outside"); }, ControlEvent::TouchUpOutside);

  tapAt({120, 120});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up-inside"}));
  EXPECT_FALSE(button->isHighlighted());

  events.clear();
  dragFrom({120, 120}, {120, 400});  // far beyond the touch slop
  EXPECT_EQ(events, (std::vector<std::string>{"down", "up-outside"}));

  events.clear();
  button->setEnabled(false);  // touches fall through to what lies below
  tapAt({120, 120});
  EXPECT_TRUE(events.empty());
}

TEST_F(GestureTest, ControlTargetsAreHeldWeakly) {
  auto button = make<Control>(Rect{0, 0, 50, 50});
  window_->addSubview(button);
  int calls = 0;
  {
    struct Target : Object {
      int* calls;
      void tapped(Control*) { ++*calls; }
    };
    auto target = std::make_unique<Target>();
    target->calls = &calls;
    button->addTarget(target.get(), &Target::tapped, ControlEvent::TouchUpInside);
    tapAt({10, 10});
  }
  tapAt({10, 10});  // the target is gone: nothing is called
  EXPECT_EQ(calls, 1);
}

TEST_F(GestureTest, ButtonKeepsItsTapFromAnAncestorsTapRecognizer) {
  auto container = addView({0, 0, 375, 300});
  auto button = make<Control>(Rect{10, 10, 80, 40});
  container->addSubview(button);
  int taps = 0;
  button->addTarget(nullptr, [&](Control*) { ++taps; }, ControlEvent::TouchUpInside);
  std::vector<GestureState> states;
  attach<TapGestureRecognizer>(container.get(), &states);

  tapAt({20, 20});
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(states.empty());
  tapAt({200, 200});  // elsewhere the container's tap works
  EXPECT_EQ(states, (std::vector<GestureState>{kGestureRecognized}));
}

TEST_F(GestureTest, PanWinsOverTapAndCancelsTheViewsTouches) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> tapStates, panStates;
  attach<TapGestureRecognizer>(v.get(), &tapStates);
  auto pan = attach<PanGestureRecognizer>(v.get(), &panStates);
  Point translation;
  pan->addTarget([&](GestureRecognizer& g) {
    translation = static_cast<PanGestureRecognizer&>(g).translationInView(nullptr);
  });

  dragFrom({100, 100}, {100, 160}, 6);
  EXPECT_TRUE(tapStates.empty());
  ASSERT_GE(panStates.size(), 3u);
  EXPECT_EQ(panStates.front(), GestureState::Began);
  EXPECT_EQ(panStates.back(), GestureState::Ended);
  EXPECT_EQ(translation, (Point{0, 60}));
  EXPECT_EQ(v->log, (std::vector<std::string>{"began", "cancelled"}));
  EXPECT_EQ(pan->state(), GestureState::Possible);  // reset for the next gesture

  // A short touch without movement is a tap; the pan fails quietly.
  v->log.clear();
  tapAt({50, 50});
  EXPECT_EQ(tapStates, (std::vector<GestureState>{kGestureRecognized}));
}

TEST_F(GestureTest, SimultaneousRecognitionNeedsTheDelegate) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> a, b;
  auto panA = attach<PanGestureRecognizer>(v.get(), &a);
  auto panB = attach<PanGestureRecognizer>(v.get(), &b);
  dragFrom({100, 100}, {200, 100});
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(b.empty());  // the first to recognise prevents the other

  struct Both : Object, GestureRecognizerDelegate {
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer*, GestureRecognizer*) override {
      return true;
    }
  } both;
  panB->setDelegate(&both);
  a.clear();
  dragFrom({100, 100}, {200, 100});
  EXPECT_FALSE(a.empty());
  EXPECT_FALSE(b.empty());
}

TEST_F(GestureTest, SingleTapWaitsForDoubleTapToFail) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> singles, doubles;
  auto single = attach<TapGestureRecognizer>(v.get(), &singles);
  auto twice = attach<TapGestureRecognizer>(v.get(), &doubles);
  twice->numberOfTapsRequired = 2;
  single->requireGestureRecognizerToFail(twice);

  tapAt({100, 100});
  EXPECT_TRUE(singles.empty());  // still waiting
  advance(TapGestureRecognizer::kMaxTapInterval + 0.05);
  EXPECT_EQ(singles.size(), 1u);
  EXPECT_TRUE(doubles.empty());

  singles.clear();
  tapAt({100, 100});
  clock_->advance(0.1);
  tapAt({102, 101});
  EXPECT_EQ(doubles.size(), 1u);
  advance(1);
  EXPECT_TRUE(singles.empty());
}

TEST_F(GestureTest, LongPressBeginsAfterItsDurationOnTheClock) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> states;
  attach<LongPressGestureRecognizer>(v.get(), &states);
  touch(1, TouchPhase::Began, {50, 50});
  advance(0.4);
  EXPECT_TRUE(states.empty());
  advance(0.2);
  EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began}));
  touch(1, TouchPhase::Ended, {50, 50});
  EXPECT_EQ(states.back(), GestureState::Ended);
}

TEST_F(GestureTest, SwipeRecognisesOnlyItsDirection) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> states;
  auto swipe = attach<SwipeGestureRecognizer>(v.get(), &states);
  swipe->direction = SwipeRight;
  dragFrom({200, 300}, {100, 300});  // left
  EXPECT_TRUE(states.empty());
  dragFrom({100, 300}, {200, 305});  // right
  EXPECT_EQ(states, (std::vector<GestureState>{kGestureRecognized}));
}

TEST_F(GestureTest, ScreenEdgePanStartsOnlyAtItsEdge) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> states;
  attach<ScreenEdgePanGestureRecognizer>(v.get(), &states);
  dragFrom({100, 300}, {250, 300});
  EXPECT_TRUE(states.empty());
  dragFrom({5, 300}, {150, 300});
  EXPECT_FALSE(states.empty());
  EXPECT_EQ(states.front(), GestureState::Began);
}

TEST_F(GestureTest, PinchReportsScaleOfTheFingersSpread) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> states;
  auto pinch = attach<PinchGestureRecognizer>(v.get(), &states);
  v->setMultipleTouchEnabled(true);
  window_->sendTouches({{1, TouchPhase::Began, {100, 300}}, {2, TouchPhase::Began, {200, 300}}});
  clock_->advance(0.05);
  window_->sendTouches({{1, TouchPhase::Moved, {50, 300}}, {2, TouchPhase::Moved, {250, 300}}});
  EXPECT_NEAR(pinch->scale(), 2.0, 1e-9);
  window_->sendTouches({{1, TouchPhase::Ended, {50, 300}}, {2, TouchPhase::Ended, {250, 300}}});
  EXPECT_EQ(states.front(), GestureState::Began);
  EXPECT_EQ(states.back(), GestureState::Ended);
}

TEST_F(GestureTest, PanVelocityAtLiftOffForgetsMovementBeforeARest) {
  auto v = addView({0, 0, 375, 667});
  std::vector<GestureState> states;
  auto pan = attach<PanGestureRecognizer>(v.get(), &states);
  Point velocity{1, 1};
  pan->addTarget([&](GestureRecognizer& g) {
    if (g.state() == GestureState::Ended) velocity = static_cast<PanGestureRecognizer&>(g).velocityInView(nullptr);
  });
  touch(1, TouchPhase::Began, {100, 300});
  for (int i = 1; i <= 5; ++i) {
    clock_->advance(0.016);
    touch(1, TouchPhase::Moved, {100, 300 - 20.0 * i});
  }
  clock_->advance(0.3);  // the finger rests, then lifts
  touch(1, TouchPhase::Ended, {100, 200});
  EXPECT_EQ(states.back(), GestureState::Ended);
  EXPECT_EQ(velocity, (Point{0, 0}));
}

}  // namespace
}  // namespace kit
