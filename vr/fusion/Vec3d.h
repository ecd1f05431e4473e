#pragma once

#include <cmath>

// A 3-vector of doubles for the orientation filter.
struct Vec3d {
  double x = 0, y = 0, z = 0;

  Vec3d() = default;
  Vec3d(double x, double y, double z) : x(x), y(y), z(z) {}

  void set(double nx, double ny, double nz) {
    x = nx;
    y = ny;
    z = nz;
  }
  void set(const Vec3d& o) { *this = o; }
  void setZero() { x = y = z = 0; }
  void setComponent(int i, double v) {
    if (i == 0)
      x = v;
    else if (i == 1)
      y = v;
    else
      z = v;
  }
  double component(int i) const { return i == 0 ? x : i == 1 ? y : z; }
  void scale(double s) {
    x *= s;
    y *= s;
    z *= s;
  }
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  // Unchanged when the length is 0.
  void normalize() {
    double d = length();
    if (d != 0) scale(1 / d);
  }

  static double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static void sub(const Vec3d& a, const Vec3d& b, Vec3d& out) {
    out.set(a.x - b.x, a.y - b.y, a.z - b.z);
  }
  static void cross(const Vec3d& a, const Vec3d& b, Vec3d& out) {
    out.set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }
};
