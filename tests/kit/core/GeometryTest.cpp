/*
 * Pins down the conventions of the geometry value types: which edges belong to a rectangle, what
 * empty and negative sizes mean, and in which order transforms compose. Every test builds its own
 * values, so none depends on another. Results that pass through a rotation are compared with a
 * tolerance, the others exactly.
 */
#include "kit/core/Geometry.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using kit::AffineTransform;
using kit::Point;
using kit::Rect;

TEST(GeometryTest, ContainsIsHalfOpenOnTheFarEdges) {
  Rect r(10, 20, 100, 50);
  EXPECT_TRUE(r.contains(Point{10, 20}));
  EXPECT_FALSE(r.contains(Point{110, 20}));
  EXPECT_FALSE(r.contains(Point{10, 70}));
  EXPECT_TRUE(r.contains(Point{109.9, 69.9}));
  EXPECT_TRUE(
      Rect(10, 70, 100, -50).contains(Point{10, 20}));  // negative sizes count from the far edge
}

TEST(GeometryTest, IntersectionAndUnion) {
  Rect a(0, 0, 100, 100), b(50, 50, 100, 100), apart(200, 0, 10, 10), touching(100, 0, 10, 10);
  EXPECT_EQ(a.intersection(b), Rect(50, 50, 50, 50));
  EXPECT_TRUE(a.intersection(apart).isEmpty());
  EXPECT_FALSE(a.intersects(touching));  // sharing an edge is no overlap
  EXPECT_EQ(a.united(b), Rect(0, 0, 150, 150));
  EXPECT_EQ(a.united(Rect()), a);  // empty rectangles do not stretch a union
  // The insets read top, left, bottom, right: x is 20, y is 10, width 100 - 20 - 40, height 100 -
  // 10 - 30.
  EXPECT_EQ(a.inset({10, 20, 30, 40}), Rect(20, 10, 40, 60));
}

TEST(GeometryTest, TransformsComposeInPlatformOrder) {
  // Scale then translate: the translation is not scaled.
  auto t = AffineTransform::scale(2, 2).concat(AffineTransform::translation(10, 0));
  EXPECT_EQ(t.apply(Point{1, 1}), (Point{12, 2}));
  // translated() prepends, as the platform's CGAffineTransformTranslate does.
  auto u = AffineTransform::scale(2, 2).translated(10, 0);
  // Here (1, 1) moves to (11, 1) first and is then doubled.
  EXPECT_EQ(u.apply(Point{1, 1}), (Point{22, 2}));

  auto r = AffineTransform::rotation(std::numbers::pi / 2).translated(3, 4);
  Point p = r.inverted().apply(r.apply(Point{5, 7}));
  EXPECT_NEAR(p.x, 5, 1e-9);
  EXPECT_NEAR(p.y, 7, 1e-9);
  // A zero determinant leaves no inverse, so the transform comes back unchanged.
  EXPECT_EQ(AffineTransform::scale(0, 1).inverted(), AffineTransform::scale(0, 1));
}

TEST(GeometryTest, TransformedRectIsTheBoundingBox) {
  auto quarter = AffineTransform::rotation(std::numbers::pi / 2);
  Rect box = quarter.apply(Rect(0, 0, 20, 10));
  // The quarter turn maps (x, y) to (-y, x), so x runs from -10 to 0.
  EXPECT_NEAR(box.x(), -10, 1e-9);
  EXPECT_NEAR(box.width(), 10, 1e-9);
  EXPECT_NEAR(box.height(), 20, 1e-9);
  EXPECT_EQ(kit::toString(Rect(1, 2.5, 3, 4)), "{{1, 2.5}, {3, 4}}");
}

}  // namespace
