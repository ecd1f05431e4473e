/*
 * Checks a slider that adds two things to the kit's own: a thumb that moves further out at the
 * ends of the range, and a bar for the buffered part. Thumb positions are compared with what the
 * base class gives for the same bounds and track. The buffer bar depends on both the slider's
 * value and its buffer value, so the tests change one after the other and read the width again.
 * The last test renders the slider and samples pixels to prove which part lies on top.
 */
#include "player/BDWVideoSlider.h"

#include <gtest/gtest.h>

#include <memory>

#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/ImageView.h"

namespace {

using kit::Color;
using kit::Rect;

// Allows 0.05 per channel for rendering differences. The first colour, the sampled one, must also
// be nearly opaque, so a faint pixel of the right hue fails.
bool near(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) < 0.05 && std::abs(a.g - b.g) < 0.05 && std::abs(a.b - b.b) < 0.05 &&
         a.a > 0.9;
}

class BDWVideoSliderTest : public kit::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    slider_ = std::make_shared<BDWVideoSlider>(Rect{20, 100, 300, 20});
    window_->addSubview(slider_);
    window_->layoutIfNeeded();
  }
  Rect thumb(double value) const {
    Rect b = slider_->bounds();
    return slider_->thumbRectForBounds(b, slider_->trackRectForBounds(b), value);
  }
  // The qualified call skips the override and gives the base slider's rectangle, so its difference
  // from thumb() is just what the override adds.
  Rect plainThumb(double value) const {
    Rect b = slider_->bounds();
    return slider_->kit::Slider::thumbRectForBounds(b, slider_->trackRectForBounds(b), value);
  }
  std::shared_ptr<BDWVideoSlider> slider_;
};

TEST_F(BDWVideoSliderTest, ThumbReachesFivePointsPastTheEnds) {
  slider_->setMinimumValue(10);
  slider_->setMaximumValue(20);
  struct Case {
    double value;
    double shift;
  };
  // The shift applies at the exact ends alone: 10 moves the thumb 5 points left and 20 moves it 5
  // right, while 10.001 and 19.999 leave it where the base class puts it.
  const Case cases[] = {{10, -5}, {10.001, 0}, {15, 0}, {19.999, 0}, {20, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Rect moved = thumb(c.value), plain = plainThumb(c.value);
    EXPECT_DOUBLE_EQ(moved.minX() - plain.minX(), c.shift);
    EXPECT_EQ(moved.size, plain.size);
    EXPECT_EQ(moved.minY(), plain.minY());
  }
  // The thumb is drawn where the rectangle says.
  slider_->setValue(20);
  window_->layoutIfNeeded();
  // The value is at the maximum, where the shifted and plain rectangles differ, so a match shows
  // that layout uses the override.
  bool found = false;
  for (auto& sub : slider_->subviews())
    if (sub->frame() == thumb(20)) found = true;
  EXPECT_TRUE(found);
}

TEST_F(BDWVideoSliderTest, BufferBarCoversTheBufferedPartRightOfTheValue) {
  struct Case {
    double value, buffer, width;
  };
  // Width is (buffer - value) times 300 points, so 0.25 and 0.6 give 105. A buffer at or behind
  // the value gives 0 and not a negative width.
  const Case cases[] = {
      {0.25, 0.6, 0.35 * 300},
      {0.5, 0.3, 0},  // behind the thumb
      {0.5, 0.5, 0},
      {0, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    slider_->setValue(c.value);
    slider_->setBufferValue(c.buffer);
    EXPECT_NEAR(slider_->bufferFrame().width(), c.width, 1e-9);
    EXPECT_NEAR(slider_->bufferView()->frame().width(), c.width, 1e-9);
    EXPECT_EQ(slider_->bufferView()->frame().height(),
              slider_->maximumTrackContainer()->bounds().height());
  }
  // The thumb moving on shortens the bar, the buffered end staying where it was.
  slider_->setValue(0.25);
  slider_->setBufferValue(0.75);
  // The bar shrinks from 0.5 * 300 = 150 to 75 points without the buffer value being set again.
  slider_->setValue(0.5);
  window_->layoutIfNeeded();
  EXPECT_NEAR(slider_->bufferView()->frame().width(), 0.25 * 300, 1e-9);
}

TEST_F(BDWVideoSliderTest, BufferBarIsDrawnBetweenTheThumbAndTheBufferedEndUnderTheThumb) {
  auto thumbImage = kit::Image::filled({12, 12}, Color::red());
  slider_->setThumbImage(thumbImage);
  slider_->setMinimumTrackTintColor(Color::blue());
  slider_->setMaximumTrackTintColor(Color::whiteColor());
  slider_->setBufferTintColor(Color::green());
  ASSERT_TRUE(slider_->bufferTintColor());
  EXPECT_EQ(slider_->bufferImage()->size(), (kit::Size{2, 2}));
  slider_->setValue(0.3);
  slider_->setBufferValue(0.6);
  auto image = kit::testing::renderSnapshot(*slider_);
  kit::testing::writeSnapshot(*slider_, "BDWVideoSlider_buffer");

  const double y = slider_->bounds().midY();
  const Rect t = thumb(0.3);
  // The buffered end is 0.6 - 0.3 = 0.3 of the 300 points past the thumb's middle, which is 90
  // points. Samples 3 points to either side of it must differ in colour.
  const double bufferEnd = t.midX() + 0.3 * 300;
  EXPECT_TRUE(near(kit::testing::pixelAt(*image, {t.minX() - 10, y}), Color::blue()));
  EXPECT_TRUE(near(kit::testing::pixelAt(*image, {t.midX(), y}), Color::red()));  // thumb on top
  EXPECT_TRUE(near(kit::testing::pixelAt(*image, {t.maxX() + 5, y}), Color::green()));
  EXPECT_TRUE(near(kit::testing::pixelAt(*image, {bufferEnd - 3, y}), Color::green()));
  EXPECT_TRUE(near(kit::testing::pixelAt(*image, {bufferEnd + 3, y}), Color::whiteColor()));
}

}  // namespace
