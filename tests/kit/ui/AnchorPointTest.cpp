// A view's anchor point: where the bounds sit at the position, and the point transforms scale
// and rotate about. Geometry, hit testing, coordinate conversion, dirty regions and drawing
// must all put the view in the same place.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kit/testing/UiTest.h"
#include "kit/ui/UpdateCycle.h"
#include "kit/ui/View.h"
#include "tests/kit/ui/ViewRenderSupport.h"

namespace kit {
namespace {

using testing::UiTest;

class AnchorPointTest : public UiTest {};

void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance) << toString(actual);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance) << toString(actual);
  EXPECT_NEAR(actual.width(), expected.width(), tolerance) << toString(actual);
  EXPECT_NEAR(actual.height(), expected.height(), tolerance) << toString(actual);
}

TEST_F(AnchorPointTest, TheAnchorSitsAtThePositionAndTransformsTurnAboutIt) {
  // A 100 × 40 view whose position is (200, 300) in its superview.
  struct Case {
    const char* name;
    Point anchor;
    AffineTransform transform;
    Rect frame;
  } cases[] = {
      {"default", {0.5, 0.5}, {}, {150, 280, 100, 40}},
      {"top left", {0, 0}, {}, {200, 300, 100, 40}},
      {"bottom right", {1, 1}, {}, {100, 260, 100, 40}},
      {"right middle, halved", {1, 0.5}, AffineTransform::scale(0.5, 0.5), {150, 290, 50, 20}},
      {"bottom left, doubled", {0, 1}, AffineTransform::scale(2, 2), {200, 220, 200, 80}},
      {"default, doubled", {0.5, 0.5}, AffineTransform::scale(2, 2), {100, 260, 200, 80}},
      {"top left, quarter turn",
       {0, 0},
       AffineTransform::rotation(std::numbers::pi / 2),
       {160, 300, 40, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parent = make<View>(Rect{0, 0, 500, 600});
    auto v = make<View>(Rect{0, 0, 100, 40});
    parent->addSubview(v);
    v->setAnchorPoint(c.anchor);
    v->setPosition({200, 300});
    v->setTransform(c.transform);
    EXPECT_EQ(v->center(), (Point{200, 300}));
    expectRectNear(v->frame(), c.frame);
    // Conversions: the anchor's point of the bounds is the position; the bounds cover the frame.
    Point anchorInBounds{c.anchor.x * 100, c.anchor.y * 40};
    Point p = v->convertPointTo(anchorInBounds, parent.get());
    EXPECT_NEAR(p.x, 200, 1e-9);
    EXPECT_NEAR(p.y, 300, 1e-9);
    expectRectNear(v->convertRectTo(v->bounds(), parent.get()), c.frame);
    Point back = v->convertPointFrom(Point{200, 300}, parent.get());
    EXPECT_NEAR(back.x, anchorInBounds.x, 1e-9);
    EXPECT_NEAR(back.y, anchorInBounds.y, 1e-9);
    // Hit testing finds the view inside its frame and nowhere else.
    Rect f = c.frame;
    EXPECT_EQ(parent->hitTest({f.minX() + 1, f.minY() + 1}, nullptr), v.get());
    EXPECT_EQ(parent->hitTest({f.maxX() - 1, f.maxY() - 1}, nullptr), v.get());
    EXPECT_EQ(parent->hitTest({f.maxX() + 1, f.midY()}, nullptr), parent.get());
    EXPECT_EQ(parent->hitTest({f.midX(), f.minY() - 1}, nullptr), parent.get());
  }
}

TEST_F(AnchorPointTest, ANewAnchorKeepsThePositionSoTheFrameMovesUnlessCompensated) {
  auto v = make<View>(Rect{10, 20, 100, 40});
  window_->addSubview(v);
  takeDisplayDirt();
  v->setAnchorPoint({0, 1});
  EXPECT_EQ(v->position(), (Point{60, 40}));
  EXPECT_EQ(v->frame(), (Rect{60, 0, 100, 40}));
  // The old and the new place are drawn again.
  DisplayDirt dirt = takeDisplayDirt();
  Rect covered;
  for (const Rect& r : dirt.rects) covered = covered.isEmpty() ? r : covered.united(r);
  EXPECT_TRUE(dirt.everything ||
              (covered.contains(Rect{10, 20, 100, 40}) && covered.contains(Rect{60, 0, 100, 40})))
      << toString(covered);

  // Moving the position by (new − old) × size puts the frame back.
  v->setAnchorPoint({0.5, 0.5});
  v->setFrame({10, 20, 100, 40});
  Point old = v->anchorPoint(), anchor{1, 0};
  v->setAnchorPoint(anchor);
  v->setPosition(
      {v->position().x + (anchor.x - old.x) * 100, v->position().y + (anchor.y - old.y) * 40});
  EXPECT_EQ(v->frame(), (Rect{10, 20, 100, 40}));
  EXPECT_EQ(v->position(), (Point{110, 20}));
  // A frame set afterwards is where it is asked to be, the anchor at its place in it.
  v->setFrame({0, 0, 50, 50});
  EXPECT_EQ(v->frame(), (Rect{0, 0, 50, 50}));
  EXPECT_EQ(v->position(), (Point{50, 0}));
  v->setBounds({0, 0, 80, 50});  // a new size grows away from the anchor
  EXPECT_EQ(v->frame(), (Rect{-30, 0, 80, 50}));
}

TEST_F(AnchorPointTest, DrawingAndTheScreenExtentFollowTheAnchor) {
  auto parent = make<View>(Rect{0, 0, 300, 200});
  parent->setBackgroundColor(Color::whiteColor());
  window_->addSubview(parent);
  auto v = make<View>(Rect{0, 0, 100, 40});
  v->setBackgroundColor(Color::red());
  parent->addSubview(v);
  v->setAnchorPoint({1, 1});
  v->setPosition({250, 150});
  v->setTransform(AffineTransform::scale(0.5, 0.5));
  auto isRed = [](const Color& c) { return c.r > 0.9 && c.g < 0.1 && c.a > 0.9; };
  Rect ink = test::inkBounds(*test::renderView(*parent), isRed);
  expectRectNear(ink, Rect{200, 130, 50, 20}, 0.5);
  EXPECT_TRUE(v->screenExtent().contains(ink)) << toString(v->screenExtent());

  // A growth from almost nothing to full size spreads out from the anchor: the bottom-right
  // corner stays at the position while the animation runs.
  v->setTransform(AffineTransform::scale(0.0001, 0.0001));
  View::animate(0.2, [&] { v->setTransform({}); });
  for (int step = 1; step <= 3; ++step) {
    advance(0.05);
    SCOPED_TRACE(step);
    Rect now = test::inkBounds(*test::renderView(*parent), isRed);
    ASSERT_FALSE(now.isEmpty());
    EXPECT_NEAR(now.maxX(), 250, 0.5);
    EXPECT_NEAR(now.maxY(), 150, 0.5);
    EXPECT_LT(now.width(), 100);
    EXPECT_TRUE(v->screenExtent().contains(now)) << toString(v->screenExtent());
    // Touches follow the model value (the full size).
    EXPECT_EQ(parent->hitTest({155, 115}, nullptr), v.get());
  }
  advance(0.1);
  expectRectNear(test::inkBounds(*test::renderView(*parent), isRed), Rect{150, 110, 100, 40}, 0.5);
}

}  // namespace
}  // namespace kit
