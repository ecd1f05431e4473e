#include "kit/render/Path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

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

// The point at `t` of the cubic from `p0` with the control points and end of `e`.
Point cubicAt(Point p0, const Path::Element& e, double t) {
  double u = 1 - t;
  auto mix = [&](double a, double b, double c, double d) {
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
  };
  return {mix(p0.x, e.p[0].x, e.p[1].x, e.p[2].x), mix(p0.y, e.p[0].y, e.p[1].y, e.p[2].y)};
}

void expectRectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

std::string opsOf(const Path& p) {
  std::string out;
  for (const auto& e : p.elements()) out += "MLQCZA"[static_cast<int>(e.op)];
  return out;
}

TEST(PathTest, TangentArcsTouchBothLinesOrFallBackToALineToTheCorner) {
  struct Case {
    const char* name;
    std::optional<Point> from;  // none: an empty path
    Point corner, towards;
    double radius;
    Point end;                    // the current point afterwards
    std::string drawn;            // the operations of withoutArcs()
    std::optional<Point> center;  // of the arc's circle, when there is an arc
  } cases[] = {
      {"right then down", Point{0, 0}, {100, 0}, {100, 100}, 10, {100, 10}, "MLC", Point{90, 10}},
      {"up then right", Point{0, 100}, {0, 0}, {100, 0}, 20, {20, 0}, "MLC", Point{20, 20}},
      {"obtuse corner", Point{0, 0}, {100, 0}, {200, 100}, 10, {}, "MLC", std::nullopt},
      {"radius 0", Point{0, 0}, {100, 0}, {100, 100}, 0, {100, 0}, "ML", std::nullopt},
      {"negative radius", Point{0, 0}, {100, 0}, {100, 100}, -5, {100, 0}, "ML", std::nullopt},
      {"straight on", Point{0, 0}, {100, 0}, {200, 0}, 10, {100, 0}, "ML", std::nullopt},
      {"turning back", Point{0, 0}, {100, 0}, {50, 0}, 10, {100, 0}, "ML", std::nullopt},
      {"towards the corner", Point{0, 0}, {100, 0}, {100, 0}, 10, {100, 0}, "ML", std::nullopt},
      {"from the corner", Point{100, 0}, {100, 0}, {100, 100}, 10, {100, 0}, "ML", std::nullopt},
      {"no current point", std::nullopt, {100, 0}, {100, 100}, 10, {100, 0}, "M", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Path p;
    if (c.from) p.moveTo(*c.from);
    p.addArcToPoint(c.corner, c.towards, c.radius);
    if (c.from) {
      // The element keeps what was asked for, readable.
      ASSERT_EQ(opsOf(p), "MA");
      const auto& arc = p.elements().back();
      EXPECT_EQ(arc.p[0], c.corner);
      EXPECT_EQ(arc.p[1], c.towards);
      EXPECT_EQ(arc.radius, c.radius);
    } else {
      EXPECT_EQ(opsOf(p), "M");
    }
    Path drawn = p.withoutArcs();
    EXPECT_EQ(opsOf(drawn), c.drawn);
    EXPECT_FALSE(drawn.hasArcs());
    if (c.center) {
      EXPECT_NEAR(p.currentPoint().x, c.end.x, 1e-9);
      EXPECT_NEAR(p.currentPoint().y, c.end.y, 1e-9);
      // The line ends where the circle touches the first line; the curve stays on the circle.
      Point touch = drawn.elements()[1].p[0];
      EXPECT_NEAR(std::hypot(touch.x - c.center->x, touch.y - c.center->y), c.radius, 1e-9);
      for (double t : {0.25, 0.5, 0.75}) {
        Point q = cubicAt(touch, drawn.elements()[2], t);
        EXPECT_NEAR(std::hypot(q.x - c.center->x, q.y - c.center->y), c.radius, 0.01) << t;
      }
    } else if (c.drawn != "MLC") {
      EXPECT_EQ(p.currentPoint(), c.end);
    }
  }
  // An obtuse corner cuts less: the arc of 45 degrees touches 10 × tan(22.5°) from the corner.
  Path obtuse;
  obtuse.moveTo({0, 0});
  obtuse.addArcToPoint({100, 0}, {200, 100}, 10);
  double along = 10 * std::tan(std::numbers::pi / 8);
  EXPECT_NEAR(obtuse.withoutArcs().elements()[1].p[0].x, 100 - along, 1e-9);
  EXPECT_NEAR(obtuse.currentPoint().x, 100 + along / std::sqrt(2), 1e-9);
  EXPECT_NEAR(obtuse.currentPoint().y, along / std::sqrt(2), 1e-9);
}

TEST(PathTest, ARectangleWithTangentArcCornersIsARoundedRectangle) {
  // Clockwise from the top edge, each corner drawn as a tangent arc.
  Path p;
  p.moveTo({10, 0});
  p.lineTo({90, 0});
  p.addArcToPoint({100, 0}, {100, 10}, 10);
  p.lineTo({100, 50});
  p.addArcToPoint({100, 60}, {90, 60}, 10);
  p.lineTo({10, 60});
  p.addArcToPoint({0, 60}, {0, 50}, 10);
  p.lineTo({0, 10});
  p.addArcToPoint({0, 0}, {10, 0}, 10);
  p.close();
  Path round = Path::roundedRect({0, 0, 100, 60}, 10);
  expectRectNear(p.bounds(), round.bounds());
  for (Point q : {Point{1, 1}, Point{99, 59}, Point{3.5, 3.5}, Point{50, 30}, Point{0.5, 30},
                  Point{96, 4}, Point{50, -0.5}})
    EXPECT_EQ(p.contains(q), round.contains(q)) << q.x << "," << q.y;

  // Scaling keeps the arcs (their radius scaled); a stretch writes them out as curves.
  Path twice = p;
  twice.apply(kit::AffineTransform::scale(2, 2));
  ASSERT_TRUE(twice.hasArcs());
  EXPECT_EQ(twice.elements()[2].radius, 20);
  EXPECT_EQ(twice.elements()[2].p[0], (Point{200, 0}));
  expectRectNear(twice.bounds(), Rect{0, 0, 200, 120});
  EXPECT_TRUE(twice.contains({198, 60}));
  EXPECT_FALSE(twice.contains({198, 2}));
  Path wide = p;
  wide.apply(kit::AffineTransform::scale(3, 1));
  EXPECT_FALSE(wide.hasArcs());
  expectRectNear(wide.bounds(), Rect{0, 0, 300, 60});
  EXPECT_FALSE(wide.contains({299, 1}));  // the corner is still cut off
  EXPECT_TRUE(wide.contains({285, 5}));   // by an ellipse 30 wide and 10 high
}

}  // namespace
