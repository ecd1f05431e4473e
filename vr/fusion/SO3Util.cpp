#include "vr/fusion/SO3Util.h"

#include <cmath>
#include <numbers>

namespace pxm {

namespace {

// The series constants are single-precision values.
constexpr double kOneSixth = double(1.0f / 6.0f);
constexpr double kOneTwentyFourth = double(1.0f / 24.0f);
constexpr double kCosPiOverFour = 0.7071067811865476;
// kB of a half turn: 2 / pi^2, so that I + kB [w]x^2 with |w| = pi is 2 n n^T - I.
constexpr double kHalfTurnKB = 0.20264236728467558;

}  // namespace

void rodriguesMatrix(const Vec3d& w, double kA, double kB, Mat3d& out) {
  double wx2 = w.x * w.x, wy2 = w.y * w.y, wz2 = w.z * w.z;
  out.set(0, 0, 1 - kB * (wy2 + wz2));
  out.set(1, 1, 1 - kB * (wx2 + wz2));
  out.set(2, 2, 1 - kB * (wx2 + wy2));
  double a = kA * w.z, b = kB * (w.x * w.y);
  out.set(0, 1, b - a);
  out.set(1, 0, b + a);
  a = kA * w.y;
  b = kB * (w.x * w.z);
  out.set(0, 2, b + a);
  out.set(2, 0, b - a);
  a = kA * w.x;
  b = kB * (w.y * w.z);
  out.set(1, 2, b - a);
  out.set(2, 1, b + a);
}

void expRotation(const Vec3d& w, Mat3d& out) {
  double theta2 = Vec3d::dot(w, w);
  double kA, kB;
  if (theta2 < 1e-8) {
    kA = 1 - theta2 * kOneSixth;
    kB = 0.5;
  } else if (theta2 < 1e-6) {
    kB = 0.5 - theta2 * kOneTwentyFourth;
    kA = 1 - theta2 * kOneSixth * (1 - theta2 * kOneSixth);
  } else {
    double theta = std::sqrt(theta2);
    kA = std::sin(theta) / theta;
    kB = (1 - std::cos(theta)) / theta2;
  }
  rodriguesMatrix(w, kA, kB, out);
}

void logRotation(const Mat3d& X, Vec3d& out) {
  double c = (X.get(0, 0) + X.get(1, 1) + X.get(2, 2) - 1) * 0.5;
  Vec3d v((X.get(2, 1) - X.get(1, 2)) * 0.5, (X.get(0, 2) - X.get(2, 0)) * 0.5,
          (X.get(1, 0) - X.get(0, 1)) * 0.5);
  double s = v.length();
  if (c > kCosPiOverFour) {
    out = v;
    if (s > 0) out.scale(std::asin(s) / s);
    return;
  }
  if (c > -kCosPiOverFour) {
    out = v;
    out.scale(std::acos(c) / s);
    return;
  }
  // Near a half turn the antisymmetric part vanishes; the axis comes from the symmetric part.
  double theta = std::numbers::pi - std::asin(s);
  double d0 = X.get(0, 0) - c, d1 = X.get(1, 1) - c, d2 = X.get(2, 2) - c;
  Vec3d axis;
  if (d0 * d0 > d1 * d1 && d0 * d0 > d2 * d2)
    axis.set(d0, (X.get(1, 0) + X.get(0, 1)) * 0.5, (X.get(0, 2) + X.get(2, 0)) * 0.5);
  else if (d1 * d1 > d2 * d2)
    axis.set((X.get(1, 0) + X.get(0, 1)) * 0.5, d1, (X.get(2, 1) + X.get(1, 2)) * 0.5);
  else
    axis.set((X.get(0, 2) + X.get(2, 0)) * 0.5, (X.get(2, 1) + X.get(1, 2)) * 0.5, d2);
  if (Vec3d::dot(axis, v) < 0) axis.scale(-1);
  axis.normalize();
  axis.scale(theta);
  out = axis;
}

void rotationFromTwoVectors(const Vec3d& a, const Vec3d& b, Mat3d& out) {
  Vec3d c;
  Vec3d::cross(a, b, c);
  if (c.length() == 0) {
    if (Vec3d::dot(a, b) >= 0) {
      out.setIdentity();
    } else {
      Vec3d axis;
      orthogonalUnit(a, axis);
      rotationHalfTurn(axis, out);
    }
    return;
  }
  Vec3d an = a, bn = b;
  an.normalize();
  bn.normalize();
  c.normalize();
  Vec3d ca, cb;
  Vec3d::cross(c, an, ca);
  Vec3d::cross(c, bn, cb);
  Mat3d A, B;
  A.setColumn(0, an);
  A.setColumn(1, c);
  A.setColumn(2, ca);
  B.setColumn(0, bn);
  B.setColumn(1, c);
  B.setColumn(2, cb);
  A.transpose();
  Mat3d::mult(B, A, out);
}

void rotationHalfTurn(const Vec3d& v, Mat3d& out) {
  Vec3d w = v;
  w.normalize();
  w.scale(std::numbers::pi);
  rodriguesMatrix(w, 0, kHalfTurnKB, out);
}

void orthogonalUnit(const Vec3d& v, Vec3d& out) {
  double ax = std::abs(v.x), ay = std::abs(v.y), az = std::abs(v.z);
  int k = ax > ay && ax > az ? 0 : ay > az ? 1 : 2;
  // The axis before k in the cycle x, y, z.
  Vec3d e;
  e.setComponent((k + 2) % 3, 1);
  Vec3d::cross(v, e, out);
  out.normalize();
}

}  // namespace pxm
