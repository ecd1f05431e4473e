#include "kit/core/Geometry.h"

#include <cstdio>

namespace kit {

namespace {
std::string fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

std::string toString(Point p) { return "{" + fmt(p.x) + ", " + fmt(p.y) + "}"; }
std::string toString(Size s) { return "{" + fmt(s.width) + ", " + fmt(s.height) + "}"; }
std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }
std::string toString(const EdgeInsets& e) {
  return "{" + fmt(e.top) + ", " + fmt(e.left) + ", " + fmt(e.bottom) + ", " + fmt(e.right) + "}";
}

}  // namespace kit
