/*
 * Checks how an image view sizes itself, places its picture, colours it and picks which picture to
 * show. Placement and sizes are compared as numbers, while clipping and tinting are checked by
 * rendering a view and sampling pixels well inside the areas of interest. The animation test runs
 * on the fixture's clock, moved by advance(), and takeDisplayDirty() both reports and clears the
 * request for a new frame. An old request therefore has to be taken before the step whose effect
 * is being checked.
 */
#include "kit/ui/ImageView.h"

#include <gtest/gtest.h>

#include "ViewRenderSupport.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/UpdateCycle.h"

namespace kit {
namespace {

using testing::UiTest;

class ImageViewTest : public UiTest {};

// The picture decides the size, not the frame or the space offered: after the frame grows to
// 100x100, fitting into 5x5 still answers 30x20. Without an image the two queries differ, as the
// intrinsic size is -1 on each side but the fitting size is 0.
TEST_F(ImageViewTest, SizesToItsImageAndIgnoresTouches) {
  auto image = test::solid({30, 20}, Color::red());
  auto v = make<ImageView>(image);
  EXPECT_EQ(v->frame(), (Rect{0, 0, 30, 20}));
  EXPECT_FALSE(v->isUserInteractionEnabled());
  v->setFrame({0, 0, 100, 100});
  EXPECT_EQ(v->sizeThatFits({5, 5}), (Size{30, 20}));
  EXPECT_EQ(v->intrinsicContentSize(), (Size{30, 20}));
  v->setImage(nullptr);
  EXPECT_EQ(v->intrinsicContentSize(), (Size{-1, -1}));
  EXPECT_EQ(v->sizeThatFits({5, 5}), (Size{0, 0}));
  // Touches pass through to what lies under it.
  window_->addSubview(v);
  // The point lies inside the view's 100x100 frame, so the window is hit because the view takes no
  // interaction, not because the touch missed it.
  EXPECT_EQ(window_->hitTest({50, 50}, nullptr), window_.get());
}

// A 20x10 image in 100x60 bounds can grow 5 times by width or 6 times by height. Fit takes the
// smaller factor, giving 100x50 with (60 - 50) / 2 = 5 above; fill takes the larger, giving 120x60
// with (100 - 120) / 2 = -10 at the left. The unscaled modes keep 20x10 and share out the 80 and
// 50 points left over.
TEST_F(ImageViewTest, ContentModesPlaceTheImage) {
  const Size image{20, 10};
  const Rect b{0, 0, 100, 60};
  struct Case {
    ContentMode mode;
    Rect expected;
  } cases[] = {
      {ContentMode::ScaleToFill, {0, 0, 100, 60}},
      {ContentMode::Redraw, {0, 0, 100, 60}},
      {ContentMode::ScaleAspectFit, {0, 5, 100, 50}},
      {ContentMode::ScaleAspectFill, {-10, 0, 120, 60}},
      {ContentMode::Center, {40, 25, 20, 10}},
      {ContentMode::Top, {40, 0, 20, 10}},
      {ContentMode::Bottom, {40, 50, 20, 10}},
      {ContentMode::Left, {0, 25, 20, 10}},
      {ContentMode::Right, {80, 25, 20, 10}},
      {ContentMode::TopLeft, {0, 0, 20, 10}},
      {ContentMode::TopRight, {80, 0, 20, 10}},
      {ContentMode::BottomLeft, {0, 50, 20, 10}},
      {ContentMode::BottomRight, {80, 50, 20, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    EXPECT_EQ(ImageView::imageRect(image, b, c.mode), c.expected);
  }
  // Bounds with an origin (a scrolled view) move the image with them.
  EXPECT_EQ(ImageView::imageRect(image, {5, 5, 100, 60}, ContentMode::TopLeft),
            (Rect{5, 5, 20, 10}));
}

TEST_F(ImageViewTest, AspectFillReachesOutsideUnlessClipped) {
  // A square image in a wide view: filling overflows above and below.
  auto parent = make<View>(Rect{0, 0, 100, 100});
  // Filling 40x20 with a 10x10 image scales it by 4 to 40x40, so in the parent it covers y 30 to
  // 70 while the frame covers only 40 to 60.
  auto v = make<ImageView>(Rect{30, 40, 40, 20});
  v->setImage(test::solid({10, 10}, Color::red()));
  v->setContentMode(ContentMode::ScaleAspectFill);
  parent->addSubview(v);
  auto unclipped = test::renderView(*parent);
  // y 33 is above the frame but inside the overflow, so this pixel tells clipped from unclipped;
  // the one at y 50 must stay red either way.
  EXPECT_TRUE(test::near(test::pixelAt(*unclipped, {50, 33}), Color::red()));
  EXPECT_TRUE(test::near(test::pixelAt(*unclipped, {50, 50}), Color::red()));
  v->setClipsToBounds(true);
  auto clipped = test::renderView(*parent);
  EXPECT_TRUE(test::near(test::pixelAt(*clipped, {50, 33}), Color::clear()));
  EXPECT_TRUE(test::near(test::pixelAt(*clipped, {50, 50}), Color::red()));
  // Aspect fit letterboxes instead.
  v->setContentMode(ContentMode::ScaleAspectFit);
  auto fit = test::renderView(*parent);
  // Fitting scales by 2 to 20x20, centred at x 40 to 60 in the parent, so x 32 falls in the empty
  // band on the left.
  EXPECT_TRUE(test::near(test::pixelAt(*fit, {32, 50}), Color::clear()));
  EXPECT_TRUE(test::near(test::pixelAt(*fit, {50, 50}), Color::red()));
}

TEST_F(ImageViewTest, TemplateImagesTakeTheTintColour) {
  auto v = make<ImageView>(Rect{0, 0, 20, 20});
  auto parent = make<View>(Rect{0, 0, 20, 20});
  parent->addSubview(v);
  parent->setTintColor(Color::green());  // inherited
  v->setImage(
      test::solid({20, 20}, Color::black())->withRenderingMode(ImageRenderingMode::AlwaysTemplate));
  // Only the child is rendered, yet it shows the parent's tint: the colour is looked up through
  // the superview, not passed down by drawing the parent. The child's own tint, set next, wins
  // over it.
  EXPECT_TRUE(test::near(test::pixelAt(*test::renderView(*v), {10, 10}), Color::green()));
  v->setTintColor(Color::red());
  EXPECT_TRUE(test::near(test::pixelAt(*test::renderView(*v), {10, 10}), Color::red()));
  // An ordinary image keeps its colours.
  v->setImage(test::solid({20, 20}, Color::black()));
  EXPECT_TRUE(test::near(test::pixelAt(*test::renderView(*v), {10, 10}), Color::black()));
}

TEST_F(ImageViewTest, HighlightedImageShowsWhileHighlighted) {
  auto normal = test::solid({4, 4}, Color::red());
  auto lit = test::solid({4, 4}, Color::blue());
  auto v = make<ImageView>(normal, lit);
  EXPECT_EQ(v->displayedImage(), normal);
  v->setHighlighted(true);
  EXPECT_EQ(v->displayedImage(), lit);
  // The view is still highlighted here, so this checks the fallback to the normal image, not the
  // effect of turning highlighting off.
  v->setHighlightedImage(nullptr);
  EXPECT_EQ(v->displayedImage(), normal);  // nothing to highlight with
}

TEST_F(ImageViewTest, AnimationFramesFollowTheClock) {
  std::vector<std::shared_ptr<const Image>> frames = {test::solid({10, 10}, Color::red()),
                                                      test::solid({10, 10}, Color::green()),
                                                      test::solid({10, 10}, Color::blue())};
  auto still = test::solid({10, 10}, Color::black());
  auto v = make<ImageView>(still);
  window_->addSubview(v);
  v->setAnimationImages(frames);
  // Three frames in 0.3 s last 0.1 s each, and two rounds end at 0.6 s.
  v->setAnimationDuration(0.3);
  v->setAnimationRepeatCount(2);
  EXPECT_EQ(v->displayedImage(), still);  // not started yet
  v->startAnimating();
  EXPECT_TRUE(v->isAnimating());

  // Advances add up: the steps land at 0, 0.1, 0.15, 0.2, 0.3, 0.55 and 0.65 s. At 0.3 the second
  // round begins with frame 0, 0.55 is 0.25 into that round and so frame 2, and 0.65 is past the
  // end.
  struct Step {
    double advance;
    int frame;  // -1: the still image
  } steps[] = {{0, 0}, {0.1, 1}, {0.05, 1}, {0.05, 2}, {0.1, 0}, {0.25, 2}, {0.1, -1}};
  for (const auto& s : steps) {
    takeDisplayDirty();
    advance(s.advance);
    SCOPED_TRACE(clock_->now());
    if (s.frame < 0) {
      EXPECT_FALSE(v->isAnimating());
      EXPECT_EQ(v->displayedImage(), still);
    } else {
      EXPECT_EQ(v->displayedImage(), frames[size_t(s.frame)]);
    }
  }

  // While animating, the host is asked for new frames: the drawn pixels change with time.
  v->setAnimationRepeatCount(0);
  // A new start counts from the current time, so 0.1 s later frame 1 (green) is due, however long
  // the earlier run lasted.
  v->startAnimating();
  advance(0.1);
  EXPECT_TRUE(takeDisplayDirty());
  EXPECT_TRUE(test::near(test::pixelAt(*test::renderView(*v), {5, 5}), Color::green()));
  advance(0.1);
  EXPECT_TRUE(takeDisplayDirty());
  EXPECT_TRUE(test::near(test::pixelAt(*test::renderView(*v), {5, 5}), Color::blue()));
  v->stopAnimating();
  EXPECT_FALSE(v->isAnimating());
  EXPECT_EQ(v->displayedImage(), still);
  // Drops any request left by the drawing or the stop itself, so the last check sees only what the
  // passing time causes.
  takeDisplayDirty();
  advance(0.5);
  EXPECT_FALSE(takeDisplayDirty());  // stopped: no more frames asked for
}

}  // namespace
}  // namespace kit
