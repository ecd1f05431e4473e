/*
 * Checks the touch surface that turns taps, one-finger slides and pinches into the player's
 * callbacks. The fixture lays the surface over the window and, after recordAll, writes the
 * callbacks into one list, so order across different callbacks can be checked. Touches are sent
 * through the driver, and where speed matters the clock is moved between them, since speed comes
 * from distance over time. A slide picks its kind when it begins, reports progress under that
 * kind, and goes back to None after its completion. Some tests leave the callbacks unset to look
 * at the recognisers and the stored measure alone.
 */
#include "player/PXMGestuerControlView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/testing/UiTest.h"
#include "kit/ui/Screen.h"

namespace {

using kit::Point;
using kit::TouchPhase;
using Kind = PXMGestuerControlView::SlideKind;

// One callback as it arrived. Completions carry no number and are stored with 0, so they are told
// apart by name.
struct Call {
  std::string name;
  double value;
};

// A surface over the whole 375x667 window whose callbacks write down what they were given.
class GestureSurfaceTest : public kit::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    surface_ = PXMGestuerControlView::gestuerControlView();
    surface_->setFrame(window_->bounds());
    window_->addSubview(surface_);
  }

  // Installs the whole set of callbacks. A slide's completion is named after its progress callback
  // plus "End", and expectOneSlide relies on that pairing.
  void recordAll() {
    auto progress = [this](std::string name) {
      return [this, name](double v) { calls_.push_back({name, v}); };
    };
    auto done = [this](std::string name) { return [this, name] { calls_.push_back({name, 0}); }; };
    surface_->setTapGestureBlock(progress("tap"), done("tapOut"));
    surface_->setLandSlideStart(done("landStart"), progress("land"), done("landEnd"));
    surface_->setLeftVerticalSlideGestureBlock(progress("left"), done("leftEnd"));
    surface_->setRightVerticalSlideGestureBlock(progress("right"), done("rightEnd"));
    surface_->setPinchScaleGestureBlock(progress("pinch"), done("pinchEnd"));
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& c : calls_) out.push_back(c.name);
    return out;
  }
  // The calls made to one callback.
  std::vector<double> valuesOf(const std::string& name) const {
    std::vector<double> out;
    for (auto& c : calls_)
      if (c.name == name) out.push_back(c.value);
    return out;
  }
  // Checks that the calls were exactly: the start (horizontal only), at least one progress
  // call of `kind`, then its one completion.
  void expectOneSlide(const std::string& kind) const {
    std::vector<std::string> n = names();
    // Stops here on a short list, because front() and back() on an empty one would be undefined.
    ASSERT_GE(n.size(), 2u);
    size_t first = 0;
    if (kind == "land") {
      EXPECT_EQ(n.front(), "landStart");
      first = 1;
    }
    EXPECT_EQ(n.back(), kind + "End");
    for (size_t i = first; i + 1 < n.size(); ++i) EXPECT_EQ(n[i], kind) << i;
    // Asks for at least one progress call: three entries for a horizontal slide with its start,
    // two for a vertical one.
    EXPECT_GT(n.size(), first + 1);
  }

  std::shared_ptr<PXMGestuerControlView> surface_;
  std::vector<Call> calls_;
};

TEST_F(GestureSurfaceTest, RecognisersArePinchPanAndTapWithTheSurfaceAsDelegate) {
  auto& recognizers = surface_->gestureRecognizers();
  ASSERT_EQ(recognizers.size(), 3u);
  EXPECT_EQ(recognizers[0].get(), surface_->pinchGesture());
  EXPECT_EQ(recognizers[1].get(), surface_->panGesture());
  EXPECT_EQ(recognizers[2].get(), surface_->tapGesture());
  // The pan takes exactly one finger, which leaves two-finger movement to the pinch.
  EXPECT_EQ(surface_->panGesture()->minimumNumberOfTouches, 1);
  EXPECT_EQ(surface_->panGesture()->maximumNumberOfTouches, 1);
  EXPECT_EQ(surface_->tapGesture()->numberOfTapsRequired, 1);
  // The cast picks the surface's delegate base, the type that delegate() is compared with. The raw
  // surface pointer may hold a different address when a class has several bases.
  for (auto& r : recognizers)
    EXPECT_EQ(r->delegate(), static_cast<kit::GestureRecognizerDelegate*>(surface_.get()));
}

// The kind is chosen from the first movement that starts the pan (10 points): a drag whose
// first step is as far across as along is vertical, and the halves split at half the main
// screen's width with the middle itself on the right.
TEST_F(GestureSurfaceTest, ASlideIsClassifiedWhenItBegins) {
  recordAll();
  // Taken from the main screen because the halves are split by its width and not by the surface's.
  // At 375 points, 0.49 is 183.75 and the middle is 187.5.
  const double w = kit::Screen::main().bounds().size.width;
  struct Row {
    const char* what;
    Point from, to;
    int steps;
    const char* kind;
  };
  // Spread evenly over its steps, the first drag moves 12.5 points across and about 3.3 up at a
  // time, so it is horizontal. The diagonal ones move 10 by 10, a tie that goes to vertical. The
  // second row starts on the right half to show that the side does not matter for a horizontal
  // slide.
  const Row rows[] = {
      {"mostly sideways", {100, 300}, {250, 260}, 12, "land"},
      {"mostly sideways, leftward on the right half", {300, 300}, {150, 340}, 12, "land"},
      {"exactly diagonal", {100, 400}, {160, 340}, 6, "left"},
      {"exactly diagonal on the right half", {300, 400}, {240, 460}, 6, "right"},
      {"up at 0.49 of the width", {0.49 * w, 500}, {0.49 * w, 300}, 12, "left"},
      {"down at 0.49 of the width", {0.49 * w, 300}, {0.49 * w, 500}, 12, "left"},
      {"up at the middle", {0.5 * w, 500}, {0.5 * w, 300}, 12, "right"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    calls_.clear();
    driver().drag(row.from, row.to, 0.3, row.steps);
    expectOneSlide(row.kind);
    EXPECT_EQ(surface_->slideKind(), Kind::None);
  }
}

// 300 points in one second, divided by 100, gives 3. Moving up or to the right is positive, and
// moving down or to the left is negative.
TEST_F(GestureSurfaceTest, SpeedsAreHundredsOfPointsPerSecondWithUpwardPositive) {
  recordAll();
  struct Row {
    Point from, to;
    const char* kind;
    double speed;
  };
  // 300 points in one second.
  const Row rows[] = {
      {{100, 500}, {100, 200}, "left", 3},
      {{300, 200}, {300, 500}, "right", -3},
      {{20, 300}, {320, 300}, "land", 3},
      {{340, 300}, {40, 300}, "land", -3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << " " << row.speed);
    calls_.clear();
    driver().drag(row.from, row.to, 1.0, 12);
    expectOneSlide(row.kind);
    std::vector<double> speeds = valuesOf(row.kind);
    ASSERT_FALSE(speeds.empty());
    for (double s : speeds) EXPECT_NEAR(s, row.speed, 1e-6);
  }
}

TEST_F(GestureSurfaceTest, ASlideKeepsItsKindWhenTheFingerTurns) {
  recordAll();
  // Up on the left half at 300 pt/s, then sideways across the middle at 600 pt/s.
  driver().touch(1, TouchPhase::Began, {100, 500});
  // Steps of 15 points in 0.05 s, six times, bring the finger from y 500 to 410.
  for (int i = 1; i <= 6; ++i) {
    clock_->advance(0.05);
    driver().touch(1, TouchPhase::Moved, {100, 500 - 15.0 * i});
  }
  // Steps of 30 points at a fixed height take x from 100 to 400, past the middle. A kind chosen
  // again on the way would turn into a horizontal or right-hand slide.
  for (int i = 1; i <= 10; ++i) {
    clock_->advance(0.05);
    driver().touch(1, TouchPhase::Moved, {100 + 30.0 * i, 410});
  }
  // Read before the finger lifts, since the kind goes back to None when the slide ends.
  EXPECT_EQ(surface_->slideKind(), Kind::Vertical);
  driver().touch(1, TouchPhase::Ended, {400, 410});
  expectOneSlide("left");
  std::vector<double> speeds = valuesOf("left");
  ASSERT_GE(speeds.size(), 3u);
  EXPECT_NEAR(speeds.front(), 3, 1e-6);
  // Moving level: still the volume's callback, with no vertical speed.
  EXPECT_NEAR(speeds.back(), 0, 1e-6);
}

// The measure is the distance between the two touches: (0, 0) to (30, 40) is 50 points.
TEST_F(GestureSurfaceTest, APinchReportsChangesOfTheDistanceBetweenItsTouches) {
  recordAll();
  driver().touch(1, TouchPhase::Began, {0, 0});
  driver().touch(2, TouchPhase::Began, {20, 20});
  driver().touch(2, TouchPhase::Moved, {30, 40});  // the pinch begins here
  EXPECT_DOUBLE_EQ(surface_->pinchLastLength(), 50);
  driver().touch(2, TouchPhase::Moved, {60, 80});
  driver().touch(2, TouchPhase::Moved, {36, 48});
  driver().touch(1, TouchPhase::Ended, {0, 0});
  driver().touch(2, TouchPhase::Ended, {36, 48});
  EXPECT_EQ(names(), (std::vector<std::string>{"pinch", "pinch", "pinchEnd"}));
  std::vector<double> changes = valuesOf("pinch");
  EXPECT_DOUBLE_EQ(changes[0], 50);
  EXPECT_DOUBLE_EQ(changes[1], -40);
  EXPECT_DOUBLE_EQ(surface_->pinchLastLength(), 60);
}

TEST_F(GestureSurfaceTest, AFingerJoiningTwoOnThePinchRetakesTheMeasure) {
  // Without a progress callback the moves leave the measure where the pinch began.
  driver().touch(1, TouchPhase::Began, {0, 0});
  driver().touch(2, TouchPhase::Began, {20, 20});
  driver().touch(2, TouchPhase::Moved, {30, 40});
  driver().touch(2, TouchPhase::Moved, {60, 80});
  EXPECT_DOUBLE_EQ(surface_->pinchLastLength(), 50);
  // The measure becomes 100, the distance from (0, 0) to (60, 80). The new finger at (200, 200) is
  // left out, as it would give about 283.
  driver().touch(3, TouchPhase::Began, {200, 200});
  EXPECT_DOUBLE_EQ(surface_->pinchLastLength(), 100);
}

TEST_F(GestureSurfaceTest, APinchOfThreeFingersReportsNothingButItsEnd) {
  recordAll();
  driver().touch(1, TouchPhase::Began, {100, 300});
  driver().touch(2, TouchPhase::Began, {150, 300});
  driver().touch(3, TouchPhase::Began, {200, 300});
  for (int i = 1; i <= 5; ++i) {
    clock_->advance(0.02);
    driver().touch(2, TouchPhase::Moved, {150 + 10.0 * i, 300});
  }
  // Shows that the pinch did begin, so the missing progress calls come from the third finger and
  // not from a gesture that went unrecognised.
  EXPECT_NE(surface_->pinchGesture()->state(), kit::GestureState::Possible);
  // The fingers lift where they already are, so lifting adds no movement, and three lifts must
  // still give one completion.
  driver().touch(1, TouchPhase::Ended, {100, 300});
  driver().touch(2, TouchPhase::Ended, {200, 300});
  driver().touch(3, TouchPhase::Ended, {200, 300});
  EXPECT_EQ(names(), std::vector<std::string>{"pinchEnd"});
}

// The tap's first callback gets the value 0, and its completion follows at once in the list.
TEST_F(GestureSurfaceTest, ATapCallsItsBeginThenItsCompletionAlsoAfterASlide) {
  recordAll();
  driver().tap(Point{200, 300});
  EXPECT_EQ(names(), (std::vector<std::string>{"tap", "tapOut"}));
  EXPECT_EQ(valuesOf("tap"), std::vector<double>{0});
  calls_.clear();
  driver().drag({100, 300}, {250, 300});
  driver().advance(1);
  driver().tap(Point{200, 300});
  std::vector<std::string> n = names();
  ASSERT_GE(n.size(), 2u);
  EXPECT_EQ(n[n.size() - 3], "landEnd");
  EXPECT_EQ(n[n.size() - 2], "tap");
  EXPECT_EQ(n.back(), "tapOut");
}

// A touch the system takes away ends the slide as a lift would: its completion runs and the
// next slide chooses its own kind.
TEST_F(GestureSurfaceTest, CancelledTouchesEndTheSlideUnderWay) {
  recordAll();
  struct Row {
    Point from, to;
    const char* kind;
  };
  const Row rows[] = {{{100, 500}, {100, 400}, "left"},
                      {{300, 500}, {300, 400}, "right"},
                      {{100, 300}, {200, 300}, "land"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    calls_.clear();
    driver().touch(1, TouchPhase::Began, row.from);
    // Five steps of 20 points, enough to pass the 10 points that start a pan.
    for (int i = 1; i <= 5; ++i) {
      clock_->advance(0.02);
      driver().touch(1, TouchPhase::Moved,
                     {row.from.x + (row.to.x - row.from.x) * i / 5,
                      row.from.y + (row.to.y - row.from.y) * i / 5});
    }
    // Makes sure that a slide is under way; otherwise the cancel below would have nothing to end.
    ASSERT_NE(surface_->slideKind(), Kind::None);
    // Takes the place of the Ended touch: no lift is sent, so the completion has to come from the
    // cancel.
    window_->cancelAllTouches();
    driver().pump();
    expectOneSlide(row.kind);
    EXPECT_EQ(surface_->slideKind(), Kind::None);
    // Not misrouted: a sideways slide after it seeks.
    calls_.clear();
    // Had a cancelled vertical slide kept its kind, this one would report to the left or right
    // callback.
    driver().drag({100, 200}, {250, 200});
    expectOneSlide("land");
  }
}

// The extra targets watch the recognisers directly, so recognition can be seen although the
// surface has no callbacks to run. One tap, a slide of each kind and a pinch take it through its
// paths with empty callbacks.
TEST_F(GestureSurfaceTest, WithoutCallbacksEveryGestureIsRecognisedAndNothingIsCalled) {
  std::vector<std::pair<const char*, kit::GestureState>> seen;
  auto watch = [&seen](const char* name, kit::GestureRecognizer* r) {
    r->addTarget([&seen, name](kit::GestureRecognizer& g) { seen.push_back({name, g.state()}); });
  };
  watch("pinch", surface_->pinchGesture());
  watch("pan", surface_->panGesture());
  watch("tap", surface_->tapGesture());

  driver().tap(Point{200, 300});
  driver().drag({100, 300}, {250, 300});
  driver().drag({100, 500}, {100, 300});
  driver().drag({300, 500}, {300, 300});
  driver().pinch({187, 300}, 40, 140);
  auto ended = [&seen](const char* name) {
    int n = 0;
    for (auto& [who, state] : seen)
      n += std::string(who) == name && state == kit::GestureState::Ended;
    return n;
  };
  EXPECT_EQ(ended("tap"), 1);
  // Exactly the three drags: neither the tap nor the two-finger pinch may count as a pan.
  EXPECT_EQ(ended("pan"), 3);
  EXPECT_EQ(ended("pinch"), 1);
  // The kind is reset even when there is no completion callback to run.
  EXPECT_EQ(surface_->slideKind(), Kind::None);
}

}  // namespace
