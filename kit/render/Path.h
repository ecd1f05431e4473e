#pragma once

#include <vector>

#include "kit/core/Geometry.h"

namespace kit {

enum class RectCorner : unsigned { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8, All = 15 };

// A vector path (the platform's UIBezierPath / CGPath) in points.
class Path {
 public:
  enum class Op { Move, Line, Quad, Cubic, Close };
  struct Element {
    Op op;
    Point p[3];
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
  void addRect(const Rect& r);
  void addRoundedRect(const Rect& r, double radius);
  void addEllipse(const Rect& r);
  void addPath(const Path& other);
  void close();
  void apply(const AffineTransform& t);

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
