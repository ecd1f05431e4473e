#include "kit/render/Path.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

using kit::Path;
using kit::Point;
using kit::Rect;

TEST(PathTest, RoundedRectLeavesItsCornersOut) {
  auto p = Path::roundedRect({0, 0, 100, 60}, 20);
  struct Case {
    Point p;
    bool inside;
  } cases[] = {
      {{2, 2}, false},   {{98, 2}, false}, {{2, 58}, false}, {{98, 58}, false},  // corners cut off
      {{7, 7}, true},    {{50, 1}, true},  {{1, 30}, true},  {{50, 30}, true},  {{101, 30}, false},
      {{50, -1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(p.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
  EXPECT_EQ(p.bounds(), (Rect{0, 0, 100, 60}));
  // Radii larger than half the size are clamped (a capsule).
  auto capsule = Path::roundedRect({0, 0, 100, 20}, 50);
  EXPECT_TRUE(capsule.contains({50, 10}));
  EXPECT_FALSE(capsule.contains({1, 1}));
  // Only the named corners are rounded.
  auto top = Path::roundedRect(
      {0, 0, 100, 60}, unsigned(kit::RectCorner::TopLeft) | unsigned(kit::RectCorner::TopRight),
      {20, 20});
  EXPECT_FALSE(top.contains({2, 2}));
  EXPECT_TRUE(top.contains({2, 58}));
}

TEST(PathTest, FillRulesDifferForAHole) {
  Path p = Path::rect({0, 0, 100, 100});
  p.addRect({25, 25, 50, 50});  // same direction: a hole only for even-odd
  EXPECT_TRUE(p.contains({50, 50}));
  EXPECT_FALSE(p.contains({50, 50}, true));
  EXPECT_TRUE(p.contains({10, 10}, true));
}

TEST(PathTest, ArcsFollowTheScreenDirection) {
  // Clockwise from 0 to pi on screen (y down) passes through the bottom of the circle.
  Path cw;
  cw.addArc({50, 50}, 10, 0, std::numbers::pi, true);
  EXPECT_NEAR(cw.bounds().maxY(), 60, 1e-6);
  EXPECT_NEAR(cw.bounds().minY(), 50, 1e-6);
  EXPECT_NEAR(cw.currentPoint().x, 40, 1e-9);
  Path ccw;
  ccw.addArc({50, 50}, 10, 0, std::numbers::pi, false);
  EXPECT_NEAR(ccw.bounds().minY(), 40, 1e-6);
  // A full circle contains its centre but not the corner of its box.
  Path circle;
  circle.addArc({0, 0}, 10, 0, 2 * std::numbers::pi, true);
  circle.close();
  EXPECT_TRUE(circle.contains({0, 0}));
  EXPECT_TRUE(circle.contains({9.5, 0}));
  EXPECT_FALSE(circle.contains({8, 8}));
  EXPECT_TRUE(Path::ellipse({-10, -10, 20, 20}).contains({0, 9.5}));
}

TEST(PathTest, TransformsMoveEveryPoint) {
  Path p = Path::rect({0, 0, 10, 10});
  p.apply(kit::AffineTransform::translation(5, 5).scaled(2, 2));
  EXPECT_EQ(p.bounds(), (Rect{5, 5, 20, 20}));  // scaled, then moved
  EXPECT_TRUE(p.contains({15, 15}));
  EXPECT_TRUE(Path().isEmpty());
  EXPECT_EQ(Path().bounds(), Rect{});
}

}  // namespace
