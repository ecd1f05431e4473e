/*
 * Checks a switch by tapping, dragging and setting it in code, then looking at its state, its
 * thumb and its rendered track. The fixture records isOn() at each ValueChanged, so changes_ holds
 * what the user did and leaves out changes made in code. Touches use window coordinates, while
 * rendered pixels are read in the switch's own 51x31 space.
 */
#include "kit/ui/Switch.h"

#include <gtest/gtest.h>

#include "ViewRenderSupport.h"
#include "kit/testing/UiTest.h"

namespace kit {
namespace {

using testing::UiTest;

class SwitchTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The 200x200 asked for is deliberately wrong; the switch keeps its origin and takes 51x31.
    sw_ = make<Switch>(Rect{100, 100, 200, 200});
    window_->addSubview(sw_);
    sw_->addTarget(
        nullptr, [this](Control*) { changes_.push_back(sw_->isOn()); }, ControlEvent::ValueChanged);
    window_->layoutIfNeeded();
  }
  // The thumb is the switch's only subview.
  Point thumbCenterOnScreen() const {
    // The presentation centre is where the thumb is drawn at this moment, so it shows positions in
    // the middle of an animation.
    return sw_->convertPointTo(sw_->subviews()[0]->presentationCenter(), nullptr);
  }

  std::shared_ptr<Switch> sw_;
  std::vector<bool> changes_;
};

TEST_F(SwitchTest, KeepsThePlatformSize) {
  EXPECT_EQ(sw_->frame(), (Rect{100, 100, 51, 31}));
  sw_->setFrame({10, 20, 80, 10});
  EXPECT_EQ(sw_->frame(), (Rect{10, 20, 51, 31}));
  EXPECT_EQ(sw_->sizeThatFits({0, 0}), Switch::kSize);
  EXPECT_FALSE(sw_->isOn());
  EXPECT_EQ(sw_->onTintColor(), Switch::defaultOnTint());
}

TEST_F(SwitchTest, TapTogglesAndReportsEachChange) {
  tapAt({120, 115});
  EXPECT_TRUE(sw_->isOn());
  advance(0.3);
  tapAt({140, 115});
  EXPECT_FALSE(sw_->isOn());
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));

  // Code changes send nothing; a disabled switch ignores taps.
  sw_->setOn(true);
  sw_->setEnabled(false);
  tapAt({120, 115});
  EXPECT_TRUE(sw_->isOn());
  EXPECT_EQ(changes_.size(), 2u);
}

TEST_F(SwitchTest, ThumbSlidesToTheChosenSide) {
  const Point off = sw_->convertPointTo(sw_->thumbCenter(false), nullptr);
  const Point on = sw_->convertPointTo(sw_->thumbCenter(true), nullptr);
  EXPECT_EQ(thumbCenterOnScreen(), off);
  sw_->setOn(true, true);
  advance(0.1);
  double x = thumbCenterOnScreen().x;
  EXPECT_GT(x, off.x + 1);
  EXPECT_LT(x, on.x - 1);
  advance(0.3);
  EXPECT_EQ(thumbCenterOnScreen(), on);
  // Without the animated flag the thumb is at its new side at once, with no time advanced.
  sw_->setOn(false);
  EXPECT_EQ(thumbCenterOnScreen(), off);
}

// The switch spans x 100 to 151, so its middle is 125.5: ending at 150 or 135 means on, at 105
// off. The second drag changes nothing, hence two reports from three drags.
TEST_F(SwitchTest, DraggingChoosesTheSideWhereTheFingerEnds) {
  dragFrom({116, 115}, {150, 115});
  EXPECT_TRUE(sw_->isOn());
  advance(0.3);
  dragFrom({145, 115}, {135, 115});  // still on the right half: stays on
  EXPECT_TRUE(sw_->isOn());
  advance(0.3);
  dragFrom({145, 115}, {105, 115});
  EXPECT_FALSE(sw_->isOn());
  EXPECT_EQ(changes_, (std::vector<bool>{true, false}));
}

TEST_F(SwitchTest, TrackFillsWithTheOnColourWhenOn) {
  sw_->setOnTintColor(Color::blue());
  // Points on the track clear of the thumb: on the right while off, on the left while on.
  const Point rightOfThumb{40, 15.5}, leftOfThumb{10, 15.5};
  auto offImage = test::renderView(*sw_);
  EXPECT_LT(test::pixelAt(*offImage, rightOfThumb).a, 0.1);
  // x = 50.5 falls on the outline at the right edge of the 51-point track; the inside tested above
  // is clear.
  EXPECT_TRUE(test::near(test::pixelAt(*offImage, {50.5, 15.5}), Switch::defaultOutline(), 0.1));
  EXPECT_TRUE(
      test::near(test::pixelAt(*offImage, {15.5, 15.5}), Color::whiteColor()));  // the thumb
  sw_->setOn(true);
  auto onImage = test::renderView(*sw_);
  EXPECT_TRUE(test::near(test::pixelAt(*onImage, leftOfThumb), Color::blue()));
  EXPECT_TRUE(test::near(test::pixelAt(*onImage, {35.5, 15.5}), Color::whiteColor()));
}

}  // namespace
}  // namespace kit
