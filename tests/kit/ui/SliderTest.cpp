#include "kit/ui/Slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ViewRenderSupport.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ImageView.h"

namespace kit {
namespace {

using testing::UiTest;

class SliderTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    slider_ = make<Slider>(Rect{20, 100, 228, 31});
    window_->addSubview(slider_);
    slider_->addTarget(
        nullptr, [this](Control*) { values_.push_back(slider_->value()); },
        ControlEvent::ValueChanged);
  }
  // The thumb's centre on screen.
  Point thumbCenter() const {
    Rect b = slider_->bounds();
    Rect thumb = slider_->thumbRectForBounds(b, slider_->trackRectForBounds(b), slider_->value());
    return slider_->convertPointTo(thumb.center(), nullptr);
  }
  std::shared_ptr<Slider> slider_;
  std::vector<double> values_;
};

TEST_F(SliderTest, ValuesAreClampedToTheRange) {
  EXPECT_EQ(slider_->value(), 0);
  slider_->setValue(2);
  EXPECT_EQ(slider_->value(), 1);
  slider_->setValue(-1);
  EXPECT_EQ(slider_->value(), 0);
  slider_->setMaximumValue(100);
  slider_->setMinimumValue(10);  // the value moves into the new range
  EXPECT_EQ(slider_->value(), 10);
  slider_->setValue(80);
  slider_->setMaximumValue(50);
  EXPECT_EQ(slider_->value(), 50);
  EXPECT_TRUE(values_.empty());  // code changes send nothing
  EXPECT_EQ(slider_->intrinsicContentSize().height, 31);
}

TEST_F(SliderTest, DraggingTheThumbSendsValuesAsItMoves) {
  Point start = thumbCenter();
  // The thumb travels 200 points (228 wide, 28-point thumb) for the range 0..1.
  dragFrom(start, {start.x + 100, start.y + 30}, 4);
  ASSERT_EQ(values_.size(), 4u);
  for (size_t i = 1; i < values_.size(); ++i) EXPECT_GT(values_[i], values_[i - 1]);
  EXPECT_NEAR(slider_->value(), 0.5, 0.01);
  EXPECT_FALSE(slider_->isHighlighted());

  // Far past the end: clamped, and no repeated value once it sits at the maximum.
  values_.clear();
  start = thumbCenter();
  dragFrom(start, {start.x + 400, start.y}, 4);
  EXPECT_EQ(slider_->value(), 1);
  EXPECT_EQ(values_.back(), 1);
  EXPECT_EQ(std::count(values_.begin(), values_.end(), 1.0), 1);
}

TEST_F(SliderTest, NonContinuousSendsOnceAtTheEnd) {
  slider_->setContinuous(false);
  Point start = thumbCenter();
  dragFrom(start, {start.x + 50, start.y}, 5);
  ASSERT_EQ(values_.size(), 1u);
  EXPECT_NEAR(values_[0], 0.25, 0.01);
}

TEST_F(SliderTest, ANonContinuousDragReportsItsTouchesAndOneValueBeforeTheLift) {
  // What an owner that pauses on touch down, follows the drag and seeks once needs: the value
  // arrives after the last move and before the touch-up, whether the finger lifts on the
  // slider or far away from it.
  slider_->setContinuous(false);
  std::vector<std::string> events;
  const std::pair<unsigned, const char*> names[] = {
      {ControlEvent::TouchDown, "down"},          {ControlEvent::TouchDragInside, "in"},
      {ControlEvent::TouchDragOutside, "out"},    {ControlEvent::ValueChanged, "value"},
      {ControlEvent::TouchUpInside, "up-inside"}, {ControlEvent::TouchUpOutside, "up-outside"}};
  for (auto [event, name] : names)
    slider_->addTarget(
        nullptr, [&events, name = std::string(name)](Control*) { events.push_back(name); }, event);

  Point start = thumbCenter();
  touch(1, TouchPhase::Began, start);
  touch(1, TouchPhase::Moved, {start.x + 50, start.y});
  touch(1, TouchPhase::Moved, {start.x + 50, start.y + 200});  // beyond the touch slop
  touch(1, TouchPhase::Ended, {start.x + 50, start.y + 200});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "in", "out", "value", "up-outside"}));
  EXPECT_NEAR(slider_->value(), 0.25, 0.01);

  // Brought back to where it started: no value, and the touch ends inside.
  events.clear();
  start = thumbCenter();
  touch(1, TouchPhase::Began, start);
  touch(1, TouchPhase::Moved, {start.x + 30, start.y});
  touch(1, TouchPhase::Moved, start);
  touch(1, TouchPhase::Ended, start);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "in", "in", "up-inside"}));
}

TEST_F(SliderTest, ATapOnTheTrackDoesNotJump) {
  slider_->setValue(0.2);
  Point thumb = thumbCenter();
  tapAt({thumb.x + 120, thumb.y});
  dragFrom({thumb.x + 120, thumb.y}, {thumb.x + 160, thumb.y});
  EXPECT_DOUBLE_EQ(slider_->value(), 0.2);
  EXPECT_TRUE(values_.empty());
  EXPECT_FALSE(slider_->isHighlighted());
}

TEST_F(SliderTest, OverriddenGeometryDecidesWhereTheThumbIs) {
  // A slider whose thumb sits at the right end whatever the value.
  struct PinnedSlider : Slider {
    using Slider::Slider;
    Rect thumbRectForBounds(const Rect& b, const Rect&, double) const override {
      return {b.maxX() - 30, b.midY() - 10, 20, 20};
    }
  };
  auto pinned = make<PinnedSlider>(Rect{0, 300, 200, 40});
  window_->addSubview(pinned);
  int changes = 0;
  pinned->addTarget(
      nullptr, [&](Control*) { ++changes; }, ControlEvent::ValueChanged);
  dragFrom({15, 320}, {100, 320});  // where the default thumb would be
  EXPECT_EQ(changes, 0);
  tapAt({180, 320});
  touch(1, TouchPhase::Began, {180, 320});
  EXPECT_TRUE(pinned->isTracking());
  touch(1, TouchPhase::Cancelled, {180, 320});
}

TEST_F(SliderTest, ThumbImageFollowsTheState) {
  auto normal = test::solid({20, 20}, Color::red());
  auto pressed = test::solid({30, 30}, Color::blue());
  slider_->setThumbImage(normal);
  slider_->setThumbImage(pressed, ControlState::Highlighted);
  EXPECT_EQ(slider_->thumbSize(), (Size{20, 20}));
  EXPECT_EQ(slider_->thumbImage(ControlState::Disabled), normal);  // falls back to Normal
  Point start = thumbCenter();
  touch(1, TouchPhase::Began, start);
  EXPECT_TRUE(slider_->isHighlighted());
  EXPECT_EQ(slider_->currentThumbImage(), pressed);
  touch(1, TouchPhase::Ended, start);
  EXPECT_EQ(slider_->currentThumbImage(), normal);
}

TEST_F(SliderTest, TrackIsDrawnInTwoColoursSplitAtTheThumb) {
  slider_->setMinimumTrackTintColor(Color::red());
  slider_->setMaximumTrackTintColor(Color::blue());
  slider_->setValue(0.5);
  auto image = test::renderView(*slider_);
  const double y = 15.5;
  EXPECT_TRUE(test::near(test::pixelAt(*image, {50, y}), Color::red()));
  EXPECT_TRUE(test::near(test::pixelAt(*image, {180, y}), Color::blue()));
  EXPECT_TRUE(test::near(test::pixelAt(*image, {114, y}), Color::whiteColor()));  // the thumb
  EXPECT_LT(test::pixelAt(*image, {50, 5}).a, 0.05);  // the track is thin
}

TEST_F(SliderTest, UnplayedTrackContainerBeginsAtTheThumb) {
  // Subclasses draw a buffer bar into the unplayed track: the last subview that is not an
  // image view, which starts at the thumb's centre and is as high as the track.
  slider_->setValue(0.25);
  window_->layoutIfNeeded();
  View* container = nullptr;
  for (auto& sub : slider_->subviews())
    if (!dynamic_cast<ImageView*>(sub.get())) container = sub.get();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container, slider_->maximumTrackContainer());
  Rect b = slider_->bounds();
  Rect thumb = slider_->thumbRectForBounds(b, slider_->trackRectForBounds(b), 0.25);
  EXPECT_DOUBLE_EQ(container->frame().minX(), thumb.midX());
  EXPECT_DOUBLE_EQ(container->frame().maxX(), slider_->trackRectForBounds(b).maxX());
  EXPECT_EQ(container->frame().height(), Slider::kTrackHeight);

  auto buffer = make<View>(Rect{0, 0, 0.5 * b.width(), container->bounds().height()});
  buffer->setBackgroundColor(Color::green());
  container->addSubview(buffer);
  auto image = test::renderView(*slider_);
  EXPECT_TRUE(test::near(test::pixelAt(*image, {thumb.maxX() + 20, 15.5}), Color::green()));
  EXPECT_FALSE(test::near(test::pixelAt(*image, {thumb.midX() + 0.5 * b.width() + 10, 15.5}),
                          Color::green()));
  // The container follows the thumb as the value changes, taking the bar along.
  slider_->setValue(0.5);
  window_->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(container->frame().minX(),
                   slider_->thumbRectForBounds(b, slider_->trackRectForBounds(b), 0.5).midX());
}

}  // namespace
}  // namespace kit
