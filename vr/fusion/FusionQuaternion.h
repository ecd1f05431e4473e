#pragma once

#include <cmath>
#include <cstdio>

#include "vr/fusion/Vec3d.h"

// Quaternion arithmetic of the complementary filters: doubles in the order (w, x, y, z),
// Hamilton products.
namespace pxm {

struct Quatd {
  double w = 1, x = 0, y = 0, z = 0;
};

inline Quatd multiply(const Quatd& a, const Quatd& b) {
  return {
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Divides by the length (a single-precision reciprocal) unless it is 1e-6 or less.
inline void normalizeQuat(Quatd& q) {
  double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  if (n <= 1e-6) return;
  double inv = double(1.0f / float(n));
  q.w *= inv;
  q.x *= inv;
  q.y *= inv;
  q.z *= inv;
}

// The direction of gravity (up) in the sensor frame of attitude q.
inline Vec3d gravityOf(const Quatd& q) {
  return {2 * (q.x * q.z - q.w * q.y), 2 * (q.y * q.z + q.w * q.x),
          q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z};
}

// q + 0.5 (q (0, w)) h, normalised: q turned by rate w for h seconds.
inline Quatd integrate(const Quatd& q, const Vec3d& w, double h) {
  Quatd d = multiply(q, {0, w.x, w.y, w.z});
  Quatd r{q.w + 0.5 * d.w * h, q.x + 0.5 * d.x * h, q.y + 0.5 * d.y * h, q.z + 0.5 * d.z * h};
  normalizeQuat(r);
  return r;
}

// Normalises an accelerometer vector; one of length 1e-6 or less is reported and refused.
inline bool normalizeAccel(Vec3d& a) {
  double n = a.length();
  if (n <= 1e-6) {
    std::puts("error");
    std::fflush(stdout);
    return false;
  }
  a.scale(1 / n);
  return true;
}

}  // namespace pxm
