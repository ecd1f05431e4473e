#pragma once

#include <vector>

#include "kit/core/Geometry.h"

namespace kit {

enum class RectCorner : unsigned { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, All = 15 };

// A vector path (the platform's UIBezierPath / CGPath) in points.
class Path {
 public:
  // ArcTo is a tangent arc as it was asked for: p[0] the corner, p[1] the point that sets the
  // outgoing direction, p[2] where the arc ends (the new current point), with `radius`. It is
  // drawn from the current point before it; withoutArcs() turns it into lines and curves.
  enum class Op { Move, Line, Quad, Cubic, Close, ArcTo };
  struct Element {
    Op op;
    Point p[3];
    double radius = 0;
  };

  static Path rect(const Rect& r);
  static Path roundedRect(const Rect& r, double radius);
  static Path roundedRect(const Rect& r, unsigned corners, Size radii);
  static Path ellipse(const Rect& r);

  void moveTo(Point p);
  void lineTo(Point p);
  void quadCurveTo(Point control, Point end);
  void curveTo(Point c1, Point c2, Point end);
  // Arc around `center` from `start` to `end` radians (0 = +x, clockwise on screen when
  // `clockwise`, y pointing down), joined to the current point by a line.
  void addArc(Point center, double radius, double start, double end, bool clockwise);
  // A tangent arc (the platform's CGPathAddArcToPoint / CGContextAddArcToPoint): a line from
  // the current point to where a circle of `radius` touches the line current point → `corner`,
  // then the arc of that circle to where it touches the line `corner` → `towards`. The current
  // point becomes the second tangent point. With a radius of 0 or less, or the three points
  // on one line (or two of them equal), it is a line to the corner; with no current point
  // (an empty path), a move to the corner.
  void addArcToPoint(Point corner, Point towards, double radius);
  void addRect(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void addEllipse(const Rect& r);
  void addPath(const Path& other);
  void close();
  void apply(const AffineTransform& t);

  // The same outline with every tangent arc written as a line and cubic curves (what the
  // renderer draws, and what bounds() and contains() measure).
  Path withoutArcs() const;
  bool hasArcs() const;

  bool isEmpty() const { return elements_.empty(); }
  Point currentPoint() const { return current_; }
  Rect bounds() const;  // control-point bounds
  bool contains(Point p, bool evenOdd = false) const;
  const std::vector<Element>& elements() const { return elements_; }

 private:
  std::vector<Element> elements_;
  Point current_;
  Point subpathStart_;
};

}  // namespace kit
