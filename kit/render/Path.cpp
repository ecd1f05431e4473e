/*
 * Builds vector outlines as a flat list of elements and answers geometric questions about them.
 * The drawing calls append to the list while keeping current_ and subpathStart_ in step, and a
 * non-empty list begins with a Move, because a call that finds the path empty either makes one
 * first or adds nothing. Tangent arcs stay in the list as requested; code that needs real curves
 * goes through withoutArcs(), which replays the elements and works out each arc with the same
 * tangentArc() that addArcToPoint() used. The ready-made shapes are written with the basic calls,
 * so they keep the same rules.
 */
#include "kit/render/Path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

constexpr double kKappa = 0.5522847498307936;  // 4/3 (sqrt(2) - 1): a quarter circle as a cubic

Point lerp(Point a, Point b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Appends the arc around `center` from angle `start` over `sweep` radians (positive: growing
// angles, clockwise on screen) as cubic curves of at most a quarter turn each, starting at the
// current point (which must be the arc's first point).
void appendArcCurves(Path& path, Point center, double radius, double start, double sweep) {
  auto at = [&](double a) {
    return Point{center.x + radius * std::cos(a), center.y + radius * std::sin(a)};
  };
  // The 1e-9 keeps a quarter turn that rounding left a hair too large from being split in two. A
  // sweep of 3/4 pi gives 1.5 and so two curves; a sweep of 0 still gives one, with all its points
  // equal.
  int segments =
      std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
  double step = sweep / segments;
  // The length of the control arms for one step. For a quarter turn, 4/3 tan(pi/8) is kKappa
  // again. A negative step makes k negative, which points the arms the other way, so both
  // directions share the formulas below.
  double k = 4.0 / 3.0 * std::tan(step / 4) * radius;
  double a = start;
  for (int i = 0; i < segments; ++i) {
    double b = a + step;
    Point p0 = at(a), p3 = at(b);
    Point c1{p0.x - k * std::sin(a), p0.y + k * std::cos(a)};
    Point c2{p3.x + k * std::sin(b), p3.y - k * std::cos(b)};
    path.curveTo(c1, c2, p3);
    a = b;
  }
}

// Where a tangent arc from `from` at `corner` towards `towards` touches its two lines, and its
// circle; `degenerate` when it is only a line to the corner.
struct TangentArc {
  bool degenerate = true;
  Point first, last, center;
  double start = 0, sweep = 0;
};

// Both addArcToPoint() and withoutArcs() call this, so the stored end point and the drawn curves
// agree. Example: from (0, 0), corner (10, 0), towards (10, 10), radius 4 touches at (6, 0) and
// (10, 4), with centre (6, 4), start -pi/2 and sweep pi/2.
TangentArc tangentArc(Point from, Point corner, Point towards, double radius) {
  TangentArc arc;
  // Set before the early returns: a degenerate arc then starts and ends at the corner, and callers
  // get their line to it without a case of their own.
  arc.first = arc.last = corner;
  double ux = from.x - corner.x, uy = from.y - corner.y;
  double vx = towards.x - corner.x, vy = towards.y - corner.y;
  double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
  // Written as a negation so that a NaN radius is caught too. The length tests must come before
  // the division by lu and lv.
  if (!(radius > 0) || lu < 1e-12 || lv < 1e-12) return arc;
  ux /= lu, uy /= lu, vx /= lv, vy /= lv;
  double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
  if (std::abs(cross) < 1e-9) return arc;           // the three points on one line
  double angle = std::atan2(std::abs(cross), dot);  // between the two lines, 0..pi
  // Distance from the corner to both tangent points. It is not limited to the length of the lines,
  // so a large radius puts the points beyond `from` or `towards`.
  double along = radius / std::tan(angle / 2);
  arc.first = {corner.x + ux * along, corner.y + uy * along};
  arc.last = {corner.x + vx * along, corner.y + vy * along};
  double bx = ux + vx, by = uy + vy, lb = std::hypot(bx, by);
  // The centre lies on the bisector of the two lines, this far from the corner. The sum of the
  // unit vectors gives the bisector; it cannot vanish here, as opposite directions have already
  // returned as one line.
  double out = radius / std::sin(angle / 2);
  arc.center = {corner.x + bx / lb * out, corner.y + by / lb * out};
  arc.start = std::atan2(arc.first.y - arc.center.y, arc.first.x - arc.center.x);
  // The cross product of the two radii tells which way the short arc runs. Its size is pi less the
  // angle at the corner: the sharper the corner, the longer the arc.
  double turn = (arc.first.x - arc.center.x) * (arc.last.y - arc.center.y) -
                (arc.first.y - arc.center.y) * (arc.last.x - arc.center.x);
  arc.sweep = (turn > 0 ? 1 : -1) * (std::numbers::pi - angle);
  arc.degenerate = false;
  return arc;
}

// Uniform scale, rotation, reflection and translation keep a circle a circle.
bool keepsCircles(const AffineTransform& t, double* scale) {
  // Squared lengths of (a, b) and (c, d), which must be equal and at right angles. Scaling by 2
  // and 1 gives 4 and 1, so it fails; `scale` is then left as the caller set it.
  double sx = t.a * t.a + t.b * t.b, sy = t.c * t.c + t.d * t.d;
  double tolerance = 1e-9 * std::max(1.0, std::max(sx, sy));
  if (std::abs(sx - sy) > tolerance || std::abs(t.a * t.c + t.b * t.d) > tolerance) return false;
  *scale = std::sqrt(sx);
  return true;
}

}  // namespace

Path Path::rect(const Rect& r) {
  Path p;
  p.addRect(r);
  return p;
}

Path Path::roundedRect(const Rect& r, double radius) {
  Path p;
  p.addRoundedRect(r, radius);
  return p;
}

Path Path::roundedRect(const Rect& rect, unsigned corners, Size radii) {
  Rect r = rect.standardized();
  // Each radius is limited on its own axis, so corners can become elliptical: radius 8 in a 40 x
  // 10 rectangle gives rx 8 and ry 5. The rectangle is standardized first because clamp needs an
  // upper bound of at least 0.
  double rx = std::clamp(radii.width, 0.0, r.width() / 2),
         ry = std::clamp(radii.height, 0.0, r.height() / 2);
  auto has = [&](RectCorner c) {
    return (corners & static_cast<unsigned>(c)) != 0 && rx > 0 && ry > 0;
  };
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  double kx = rx * kKappa, ky = ry * kKappa;
  Path p;
  // Clockwise on screen from the end of the top-left corner.
  if (has(RectCorner::TopLeft))
    p.moveTo({x0 + rx, y0});
  else
    p.moveTo({x0, y0});
  if (has(RectCorner::TopRight)) {
    p.lineTo({x1 - rx, y0});
    p.curveTo({x1 - rx + kx, y0}, {x1, y0 + ry - ky}, {x1, y0 + ry});
  } else {
    p.lineTo({x1, y0});
  }
  if (has(RectCorner::BottomRight)) {
    p.lineTo({x1, y1 - ry});
    p.curveTo({x1, y1 - ry + ky}, {x1 - rx + kx, y1}, {x1 - rx, y1});
  } else {
    p.lineTo({x1, y1});
  }
  if (has(RectCorner::BottomLeft)) {
    p.lineTo({x0 + rx, y1});
    p.curveTo({x0 + rx - kx, y1}, {x0, y1 - ry + ky}, {x0, y1 - ry});
  } else {
    p.lineTo({x0, y1});
  }
  // With a square top-left corner nothing is added here: close() draws the left side back to the
  // starting point.
  if (has(RectCorner::TopLeft)) {
    p.lineTo({x0, y0 + ry});
    p.curveTo({x0, y0 + ry - ky}, {x0 + rx - kx, y0}, {x0 + rx, y0});
  }
  p.close();
  return p;
}

Path Path::ellipse(const Rect& r) {
  Path p;
  p.addEllipse(r);
  return p;
}

void Path::moveTo(Point p) {
  elements_.push_back({Op::Move, {p, {}, {}}, 0});
  current_ = subpathStart_ = p;
}

void Path::lineTo(Point p) {
  if (elements_.empty()) return moveTo(p);
  elements_.push_back({Op::Line, {p, {}, {}}, 0});
  current_ = p;
}

void Path::quadCurveTo(Point control, Point end) {
  // A curve needs a starting point in the list, so an empty path first gets a move to current_.
  if (elements_.empty()) moveTo(current_);
  elements_.push_back({Op::Quad, {control, end, {}}, 0});
  current_ = end;
}

void Path::curveTo(Point c1, Point c2, Point end) {
  if (elements_.empty()) moveTo(current_);
  elements_.push_back({Op::Cubic, {c1, c2, end}, 0});
  current_ = end;
}

void Path::addArc(Point center, double radius, double start, double end, bool clockwise) {
  constexpr double twoPi = 2 * std::numbers::pi;
  double sweep = end - start;
  // Clockwise on screen (y down) is the direction of growing angles.
  if (clockwise) {
    // Brings the sweep into the asked direction: clockwise from 3/2 pi to 0 is -3/2 pi and becomes
    // pi/2. A difference of exactly -2 pi becomes a full circle, and larger sweeps are cut to one
    // turn.
    if (sweep < 0) sweep = std::fmod(sweep, twoPi) + twoPi;
    sweep = std::min(sweep, twoPi);
  } else {
    if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
    sweep = std::max(sweep, -twoPi);
  }
  Point first{center.x + radius * std::cos(start), center.y + radius * std::sin(start)};
  if (elements_.empty())
    moveTo(first);
  else
    lineTo(first);
  appendArcCurves(*this, center, radius, start, sweep);
}

void Path::addArcToPoint(Point corner, Point towards, double radius) {
  if (elements_.empty()) return moveTo(corner);
  TangentArc arc = tangentArc(current_, corner, towards, radius);
  // The arc is kept as a request, not as curves, so that apply() can move its points and scale its
  // radius. The end point is stored for readers of elements().
  elements_.push_back({Op::ArcTo, {corner, towards, arc.last}, radius});
  current_ = arc.last;
}

bool Path::hasArcs() const {
  for (auto& e : elements_)
    if (e.op == Op::ArcTo) return true;
  return false;
}

Path Path::withoutArcs() const {
  if (!hasArcs()) return *this;
  Path out;
  // Elements do not store where they begin, so the replay tracks the current point itself. `start`
  // outlives a Close, since a line or arc may follow one without a new Move.
  Point cur, start;
  for (auto& e : elements_) {
    switch (e.op) {
      case Op::Move:
        out.moveTo(e.p[0]);
        cur = start = e.p[0];
        break;
      case Op::Line:
        out.lineTo(e.p[0]);
        cur = e.p[0];
        break;
      case Op::Quad:
        out.quadCurveTo(e.p[0], e.p[1]);
        cur = e.p[1];
        break;
      case Op::Cubic:
        out.curveTo(e.p[0], e.p[1], e.p[2]);
        cur = e.p[2];
        break;
      case Op::Close:
        out.close();
        cur = start;
        break;
      case Op::ArcTo: {
        TangentArc arc = tangentArc(cur, e.p[0], e.p[1], e.radius);
        out.lineTo(arc.first);
        if (!arc.degenerate) appendArcCurves(out, arc.center, e.radius, arc.start, arc.sweep);
        cur = arc.last;
        break;
      }
    }
  }
  // The curves' last point comes from cos and sin and may differ from the tangent point by
  // rounding; copying keeps currentPoint() the same as on this path.
  out.current_ = current_;
  out.subpathStart_ = subpathStart_;
  return out;
}

void Path::addRect(const Rect& rect) {
  Rect r = rect.standardized();
  moveTo({r.minX(), r.minY()});
  lineTo({r.maxX(), r.minY()});
  lineTo({r.maxX(), r.maxY()});
  lineTo({r.minX(), r.maxY()});
  close();
}

void Path::addRoundedRect(const Rect& r, double radius) {
  addPath(roundedRect(r, static_cast<unsigned>(RectCorner::All), {radius, radius}));
}

void Path::addEllipse(const Rect& rect) {
  Rect r = rect.standardized();
  double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
  double kx = rx * kKappa, ky = ry * kKappa;
  // Starts at the rightmost point and goes clockwise on screen, a quarter per curve, with kKappa
  // scaled separately for each axis.
  moveTo({cx + rx, cy});
  curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  close();
}

void Path::addPath(const Path& other) {
  if (other.elements_.empty()) return;
  // The copied elements begin with their own Move, so they are not joined to this path's current
  // point.
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
  current_ = other.current_;
  subpathStart_ = other.subpathStart_;
}

void Path::close() {
  if (elements_.empty() || elements_.back().op == Op::Close) return;
  elements_.push_back({Op::Close, {}, 0});
  current_ = subpathStart_;
}

void Path::apply(const AffineTransform& t) {
  // A tangent arc stays one while the transform keeps circles round; otherwise its curves
  // are transformed.
  double scale = 1;
  // Must happen before the points change: afterwards tangentArc() would fit a true circle to the
  // transformed corner, where a stretched arc should be part of an ellipse.
  if (hasArcs() && !keepsCircles(t, &scale)) *this = withoutArcs();
  for (auto& e : elements_) {
    int n = e.op == Op::Close                      ? 0
            : e.op == Op::Quad                     ? 2
            : e.op == Op::Line || e.op == Op::Move ? 1
                                                   : 3;
    for (int i = 0; i < n; ++i) e.p[i] = t.apply(e.p[i]);
    // The radius is no point, so it is scaled apart: a uniform scale of 2 turns 5 into 10.
    // Reflections need nothing more, as tangentArc() finds the direction from the points.
    if (e.op == Op::ArcTo) e.radius *= scale;
  }
  current_ = t.apply(current_);
  subpathStart_ = t.apply(subpathStart_);
}

Rect Path::bounds() const {
  if (hasArcs()) return withoutArcs().bounds();
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (auto& e : elements_) {
    int n = e.op == Op::Close ? 0 : e.op == Op::Quad ? 2 : e.op == Op::Cubic ? 3 : 1;
    for (int i = 0; i < n; ++i) {
      Point p = e.p[i];
      // The first point seeds the box, so a path far from the origin does not stretch its bounds
      // to (0, 0).
      if (!any) x0 = x1 = p.x, y0 = y1 = p.y, any = true;
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y),
      y1 = std::max(y1, p.y);
    }
  }
  return any ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

bool Path::contains(Point p, bool evenOdd) const {
  if (hasArcs()) return withoutArcs().contains(p, evenOdd);
  // Winding number over the path flattened to line segments; open subpaths count as closed.
  int winding = 0;
  // Counts edges crossing the level of `p` on its +x side, +1 for growing y and -1 for falling.
  // One end of each edge is inclusive and the other exclusive, so a vertex shared by two edges
  // counts once and horizontal edges do not count. For a rectangle, the left and top borders are
  // inside, the right and bottom ones outside.
  auto edge = [&](Point a, Point b) {
    if (a.y <= p.y) {
      if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++winding;
    } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
      --winding;
    }
  };
  Point cur, start;
  bool open = false;
  auto closeSubpath = [&] {
    if (open) edge(cur, start);
    cur = start;
    open = false;
  };
  // Chords per curve, whatever its size. On a quarter circle of radius 100 they stray from the
  // curve by about 0.12, so the answer for a point that close to the outline can differ from the
  // exact curve.
  constexpr int kSteps = 16;
  for (auto& e : elements_) {
    switch (e.op) {
      case Op::Move:
        closeSubpath();
        cur = start = e.p[0];
        open = true;
        break;
      case Op::Line:
        edge(cur, e.p[0]);
        cur = e.p[0];
        open = true;
        break;
      case Op::Quad: {
        Point prev = cur;
        for (int i = 1; i <= kSteps; ++i) {
          double t = double(i) / kSteps;
          // Repeated interpolation gives the curve's point at t. `cur` must stay at the curve's
          // start throughout the loop; `prev` is what advances.
          Point q = lerp(lerp(cur, e.p[0], t), lerp(e.p[0], e.p[1], t), t);
          edge(prev, q);
          prev = q;
        }
        cur = e.p[1];
        open = true;
        break;
      }
      case Op::Cubic: {
        Point prev = cur;
        for (int i = 1; i <= kSteps; ++i) {
          double t = double(i) / kSteps;
          Point a = lerp(cur, e.p[0], t), b = lerp(e.p[0], e.p[1], t), c = lerp(e.p[1], e.p[2], t);
          Point q = lerp(lerp(a, b, t), lerp(b, c, t), t);
          edge(prev, q);
          prev = q;
        }
        cur = e.p[2];
        open = true;
        break;
      }
      case Op::Close:
        closeSubpath();
        break;
      case Op::ArcTo:  // written out above
        break;
    }
  }
  closeSubpath();
  // Each crossing changes the winding by one, so its parity is that of the crossings. Inside two
  // nested rectangles drawn the same way it is 2: filled by the winding rule, a hole by even-odd.
  return evenOdd ? (winding & 1) != 0 : winding != 0;
}

}  // namespace kit
