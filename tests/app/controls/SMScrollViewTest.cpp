/*
 * Tests a zooming scroll view: centring content smaller than the view, cutting the content size to
 * whole points, fitting, keeping the position across a size change, and double-tap zooming. Zoomer
 * does the common set-up, joining a scroll view, its content and the delegate that names that
 * content as the view to zoom. The tests then set scale limits before a scale, and a scale before
 * an offset, as each value depends on the one before it. Cases without a zoomed view use a bare
 * SMScrollView. The double-tap tests send touches through a driver and so need the view in a
 * window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/SMScrollView.h"
#include "kit/core/Object.h"
#include "kit/render/GraphicsContext.h"
#include "kit/render/Image.h"
#include "kit/testing/Snapshot.h"
#include "kit/testing/UiTest.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Window.h"
#include "tests/support/FeatureScreenTest.h"

namespace {

using kit::Point;
using kit::Rect;
using kit::Size;

// The tapped point goes through a scale of 0.32: equal to a thousandth of a point.
::testing::AssertionResult near(Point actual, Point expected) {
  if (std::abs(actual.x - expected.x) < 1e-3 && std::abs(actual.y - expected.y) < 1e-3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << kit::toString(actual) << " is not " << kit::toString(expected);
}

// Hands the scroll view the view to zoom.
struct ZoomDelegate : kit::Object, kit::ScrollViewDelegate {
  // Not owned: Zoomer holds the view in its content member and sets this pointer from it. While it
  // is null, the delegate offers nothing to zoom.
  kit::View* zoomed = nullptr;
  kit::View* viewForZooming(kit::ScrollView*) override { return zoomed; }
};

// A picture of `size` points: a grid of coloured cells, so that zooming shows.
std::shared_ptr<kit::Image> gridPicture(Size size) {
  auto context = kit::GraphicsContext::bitmap(size, 1);
  const double cell = 100;
  // The loops run while a cell's top left corner is inside the picture, so the last row and column
  // may stick out when the size is no multiple of 100.
  for (int row = 0; row * cell < size.height; ++row)
    for (int col = 0; col * cell < size.width; ++col) {
      static const kit::Color palette[] = {kit::Color::rgb(254, 126, 0), kit::Color::rgb(90, 160, 230),
                                           kit::Color::rgb(120, 200, 120), kit::Color::rgb(230, 90, 120),
                                           kit::Color::rgb(240, 210, 80)};
      // One column on moves the palette index by 1 and one row down by 3, neither a multiple of 5,
      // so cells sharing an edge differ in colour.
      context->fillRect(Rect{col * cell, row * cell, cell, cell}, palette[(row * 3 + col) % 5]);
    }
  auto picture = kit::Image::named("landHolder16_9");
  // Drawn 320 × 180 in the middle, at (340, 160) for a 1000 × 500 picture. The grid alone is
  // enough if the named image is not found.
  if (picture) context->drawImage(*picture, Rect{size.width / 2 - 160, size.height / 2 - 90, 320, 180});
  return context->makeImage();
}

// A scroll view of `frame` zooming a view of `content` size added with addViewForZooming.
struct Zoomer {
  std::shared_ptr<SMScrollView> scroll;
  std::shared_ptr<kit::View> content;
  ZoomDelegate delegate;

  Zoomer(const Rect& frame, Size contentSize, bool picture = false) {
    scroll = std::make_shared<SMScrollView>(frame);
    if (picture) content = std::make_shared<kit::ImageView>(gridPicture(contentSize));
    else content = std::make_shared<kit::View>(Rect{{0, 0}, contentSize});
    scroll->addViewForZooming(content);
    delegate.zoomed = content.get();
    // The scroll view is given the address of this object's own member, so a Zoomer must stay
    // where it was built and not be copied or moved.
    scroll->setDelegate(&delegate);
    // Set last, when the content and the delegate are in place, because setting the content size
    // is also what centres the zoomed view.
    scroll->setContentSize(contentSize);
  }
};

class SMScrollViewTest : public kit::testing::UiTest {};

TEST_F(SMScrollViewTest, InitialStateAndTheZoomedViewReplaced) {
  SMScrollView plain;
  SMScrollView scroll(Rect{0, 0, 320, 480});
  // Both constructors have to leave the same defaults and attach the double-tap recogniser to the
  // scroll view itself.
  for (SMScrollView* s : {&plain, &scroll}) {
    EXPECT_FALSE(s->fitOnSizeChange());
    EXPECT_TRUE(s->upscaleToFitOnSizeChange());
    EXPECT_FALSE(s->stickToBounds());
    EXPECT_TRUE(s->centerZoomingView());
    ASSERT_NE(s->doubleTapGestureRecognizer(), nullptr);
    EXPECT_EQ(s->doubleTapGestureRecognizer()->numberOfTapsRequired, 2);
    EXPECT_EQ(s->doubleTapGestureRecognizer()->view(), s);
  }
  // The size given at construction already counts as the previous one, before any layout.
  EXPECT_EQ(scroll.prevBoundsSize(), (Size{320, 480}));

  auto first = std::make_shared<kit::View>(Rect{0, 0, 10, 10});
  auto second = std::make_shared<kit::View>(Rect{0, 0, 10, 10});
  scroll.addViewForZooming(first);
  scroll.addViewForZooming(second);
  // Adding a second view takes the first out of the hierarchy, so there is one zoomed view at a
  // time.
  EXPECT_EQ(first->superview(), nullptr);
  EXPECT_EQ(second->superview(), &scroll);
  EXPECT_EQ(scroll.viewForZooming(), second);
}

TEST_F(SMScrollViewTest, CentresTheZoomedViewWhileItIsSmaller) {
  struct Case {
    Size content;
    bool centre;
    Point expected;
  };
  // The origin is half the spare room on each axis: (320 - 200) / 2 = 60 and (480 - 100) / 2 =
  // 190.
  const Case cases[] = {
      {{200, 100}, true, {60, 190}},
      {{201, 100}, true, {60, 190}},  // 59.5 rounds away from zero
      {{1000, 500}, true, {0, 0}},    // larger on both axes
      {{200, 100}, false, {7, 9}},    // never moved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kit::toString(c.content));
    Zoomer z(Rect{0, 0, 320, 480}, {10, 10});
    // The odd origin (7, 9) shows whether the view was moved: it survives only with centring off.
    z.content->setFrame(Rect{{7, 9}, c.content});
    z.scroll->setCenterZoomingView(c.centre);
    z.scroll->setContentSize(c.content);
    // Checked before any layout, so setContentSize itself has to centre; the layout below must
    // then leave the frame as it is.
    EXPECT_EQ(z.content->frame().origin, c.expected);
    z.scroll->layoutIfNeeded();
    EXPECT_EQ(z.content->frame(), (Rect{c.expected, c.content}));
  }
}

TEST_F(SMScrollViewTest, ZoomingCutsTheContentSizeToWholePoints) {
  struct Case {
    Size content;
    double scale;
    Size expected;
  };
  // The scaled size loses its fraction and is not rounded: 667.4 * 0.5 = 333.7 becomes 333, and
  // 100 * 1.005 = 100.5 becomes 100. The first case shows that setting a scale of 1 cuts as well.
  for (const Case& c : {Case{{333.7, 500.2}, 1, {333, 500}}, Case{{667.4, 1000.4}, 0.5, {333, 500}},
                        Case{{100, 100}, 1.005, {100, 100}}}) {
    SCOPED_TRACE(c.scale);
    Zoomer z(Rect{0, 0, 320, 480}, c.content);
    // The limits are widened first so that the scales 0.5 and 1.005 lie between them.
    z.scroll->setMinimumZoomScale(0.1);
    z.scroll->setMaximumZoomScale(4);
    z.scroll->setZoomScale(c.scale);
    EXPECT_EQ(z.scroll->contentSize(), c.expected);
  }
  // Without a zoomed view the content size is cut all the same.
  SMScrollView bare(Rect{0, 0, 320, 480});
  bare.setContentSize({333.7, 500.2});
  bare.setZoomScale(1);
  EXPECT_EQ(bare.contentSize(), (Size{333, 500}));
}

TEST_F(SMScrollViewTest, ScaleToFitTakesTheSmallestFittingScaleNeverAboveOne) {
  struct Case {
    Size content;
    float expected;
  };
  // The scale is the smaller of the two ratios, capped at 1: min(320 / 1000, 480 / 500) = 0.32,
  // min(320 / 200, 480 / 960) = 0.5, and 100 × 100 would fit at 3.2 but stays at 1.
  for (const Case& c : {Case{{1000, 500}, 0.32f}, Case{{100, 100}, 1.0f}, Case{{200, 960}, 0.5f}}) {
    SCOPED_TRACE(kit::toString(c.content));
    Zoomer z(Rect{0, 0, 320, 480}, c.content);
    z.scroll->setMaximumZoomScale(2);
    z.scroll->scaleToFit();
    // The float is widened to double for an exact comparison. 0.32f and 0.32 are different
    // doubles, so the expected value has to be a float as well.
    EXPECT_EQ(z.scroll->minimumZoomScale(), double(c.expected));
    EXPECT_EQ(z.scroll->zoomScale(), double(c.expected));
  }
  // Without a delegate nothing is worked out.
  SMScrollView bare(Rect{0, 0, 320, 480});
  bare.setMinimumZoomScale(0.7);
  bare.scaleToFit();
  EXPECT_EQ(bare.minimumZoomScale(), 0.7);
}

// A 1000 × 500 view, zoomed at `scale` and scrolled to `offset` in a view of `from` size,
// which then becomes `to`.
TEST_F(SMScrollViewTest, SizeChangeKeepsTheCentreStickyEdgesOrFits) {
  struct Case {
    const char* what;
    Size from;
    double scale;
    Point offset;
    bool stick, fit, upscale;
    Size to;
    double expectScale;
    Point expectOffset;
    Point expectOrigin;
  };
  // Without sticking, the visible centre is kept: 520 + 240 = 760 before, 760 - 160 = 600 after.
  // An edge that sticks wins over the centre: 1000 - 320 = 680 on the right, 1000 - 320 = 680 at
  // the bottom of the doubled 500. Offsets stay within the content, so y is 0 where the centre
  // alone would give 160 - 240 = -80. At scale 0.48 the content is 480 × 240 and sits at y = (320
  // - 240) / 2 = 40.
  const Case cases[] = {
      {"centre point kept", {480, 320}, 1, {520, 0}, false, false, true, {320, 480}, 1, {600, 0}, {0, 0}},
      {"right edge kept", {480, 320}, 1, {520, 0}, true, false, true, {320, 480}, 1, {680, 0}, {0, 0}},
      {"left edge: centre moves", {480, 320}, 1, {0, 0}, false, false, true, {320, 480}, 1, {80, 0}, {0, 0}},
      {"left edge kept", {480, 320}, 1, {0, 0}, true, false, true, {320, 480}, 1, {0, 0}, {0, 0}},
      {"bottom edge kept", {320, 480}, 2, {800, 520}, true, false, true, {480, 320}, 2, {720, 680}, {0, 0}},
      {"fit on every change", {480, 320}, 1, {520, 0}, false, true, true, {320, 480}, 0.32, {0, 0}, {0, 160}},
      {"raised to the new fitting minimum", {320, 480}, 0.32, {0, 0}, false, false, true, {480, 320}, 0.48, {0, 0},
       {0, 40}},
      {"not raised", {320, 480}, 0.32, {0, 0}, false, false, false, {480, 320}, 0.32, {0, 0}, {80, 80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zoomer z(Rect{{0, 0}, c.from}, {1000, 500});
    z.scroll->setMinimumZoomScale(0.1);
    z.scroll->setMaximumZoomScale(4);
    z.scroll->setStickToBounds(c.stick);
    z.scroll->setFitOnSizeChange(c.fit);
    z.scroll->setUpscaleToFitOnSizeChange(c.upscale);
    z.scroll->setZoomScale(c.scale);
    z.scroll->setContentOffset(c.offset);
    // This layout comes before the size change so that the offset is on record as the previous
    // one; the expected offsets below start from it.
    z.scroll->layoutIfNeeded();
    ASSERT_EQ(z.scroll->prevContentOffset(), c.offset);

    z.scroll->setFrame(Rect{{0, 0}, c.to});
    z.scroll->layoutIfNeeded();
    // Compared loosely because a fitted scale comes from float arithmetic.
    EXPECT_NEAR(z.scroll->zoomScale(), c.expectScale, 1e-6);
    EXPECT_EQ(z.scroll->contentOffset(), c.expectOffset);
    EXPECT_EQ(z.content->frame().origin, c.expectOrigin);
    EXPECT_EQ(z.scroll->prevBoundsSize(), c.to);
  }
}

TEST_F(SMScrollViewTest, WithoutAZoomedViewASizeChangeMovesNothing) {
  auto scroll = std::make_shared<SMScrollView>(Rect{0, 0, 320, 480});
  scroll->setContentSize({1000, 1000});
  scroll->setContentOffset({100, 200});
  scroll->layoutIfNeeded();
  scroll->setFrame(Rect{0, 0, 480, 320});
  scroll->layoutIfNeeded();
  EXPECT_EQ(scroll->contentOffset(), (Point{100, 200}));
  // The new size is remembered even though there was nothing to reposition.
  EXPECT_EQ(scroll->prevBoundsSize(), (Size{480, 320}));
}

class SMScrollViewDriverTest : public test_support::FeatureScreenTest {};

TEST_F(SMScrollViewDriverTest, DoubleTapZoomsToTheMaximumAboutThePointThenBackToTheMinimum) {
  Zoomer z(Rect{0, 0, 320, 480}, {1000, 500}, true);
  z.scroll->setMaximumZoomScale(2);
  z.scroll->setBackgroundColor(kit::Color::rgb(239, 239, 239));
  // Sets both the minimum and the current scale to 0.32, giving a 320 × 160 picture centred at y =
  // (480 - 160) / 2 = 160.
  z.scroll->scaleToFit();
  window_->addSubview(z.scroll);
  driver().pump();
  ASSERT_EQ(z.content->frame().origin, (Point{0, 160}));
  kit::testing::writeScreenSnapshot(*window_, "SMScrollView_minimum_zoom");

  // The picture's point (250, 125) shows at (80, 200) of the window.
  driver().doubleTap({80, 200});
  driver().advance(0.5);
  EXPECT_EQ(z.scroll->zoomScale(), 2);
  EXPECT_EQ(z.scroll->contentSize(), (Size{2000, 1000}));
  EXPECT_EQ(z.content->frame().origin, (Point{0, 0}));
  // The point is at the centre of the visible area (its top is as far up as the content goes).
  EXPECT_TRUE(near(z.scroll->contentOffset(), {340, 10}));
  EXPECT_TRUE(near(z.scroll->convertPointFrom({250, 125}, z.content.get()), {340 + 160, 10 + 240}));
  kit::testing::writeScreenSnapshot(*window_, "SMScrollView_maximum_zoom");

  // Now at the maximum, so the same gesture goes the other way, wherever it lands.
  driver().doubleTap({160, 240});
  driver().advance(0.5);
  EXPECT_EQ(z.scroll->zoomScale(), double(0.32f));
  EXPECT_EQ(z.scroll->contentSize(), (Size{320, 160}));
  EXPECT_EQ(z.content->frame().origin, (Point{0, 160}));
  EXPECT_EQ(z.scroll->contentOffset(), (Point{0, 0}));
}

TEST_F(SMScrollViewDriverTest, DoubleTapWithoutAZoomedViewDoesNothing) {
  auto scroll = std::make_shared<SMScrollView>(Rect{0, 0, 320, 480});
  scroll->setContentSize({320, 480});
  scroll->setMaximumZoomScale(2);
  window_->addSubview(scroll);
  driver().pump();
  driver().doubleTap({100, 100});
  driver().advance(0.5);
  // The maximum of 2 leaves room to zoom, so the scale stays 1 for want of a zoomed view, not
  // because of a limit.
  EXPECT_EQ(scroll->zoomScale(), 1);
}

}  // namespace
