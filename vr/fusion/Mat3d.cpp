#include "vr/fusion/Mat3d.h"

#include <cmath>
#include <utility>

void Mat3d::setZero() {
  for (double& v : m) v = 0;
}

void Mat3d::setIdentity() {
  setZero();
  m[0] = m[4] = m[8] = 1;
}

void Mat3d::setSameDiagonal(double d) {
  m[0] = m[4] = m[8] = d;
}

void Mat3d::setColumn(int col, const Vec3d& v) {
  m[col] = v.x;
  m[3 + col] = v.y;
  m[6 + col] = v.z;
}

void Mat3d::scale(double s) {
  for (double& v : m) v *= s;
}

void Mat3d::plusEquals(const Mat3d& b) {
  for (int i = 0; i < 9; ++i) m[i] += b.m[i];
}

void Mat3d::minusEquals(const Mat3d& b) {
  for (int i = 0; i < 9; ++i) m[i] -= b.m[i];
}

void Mat3d::transpose() {
  std::swap(m[1], m[3]);
  std::swap(m[2], m[6]);
  std::swap(m[5], m[7]);
}

void Mat3d::transpose(Mat3d& out) const {
  Mat3d t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.m[3 * c + r] = m[3 * r + c];
  out = t;
}

double Mat3d::determinant() const {
  return get(0, 0) * (get(1, 1) * get(2, 2) - get(2, 1) * get(1, 2)) -
         get(0, 1) * (get(1, 0) * get(2, 2) - get(1, 2) * get(2, 0)) +
         get(0, 2) * (get(1, 0) * get(2, 1) - get(1, 1) * get(2, 0));
}

bool Mat3d::invert(Mat3d& out) const {
  double d = determinant();
  // The threshold is a single-precision constant.
  if (std::abs(d) <= double(2e-11f)) return false;
  double inv = 1 / d;
  Mat3d r;
  r.set(0, 0, (get(1, 1) * get(2, 2) - get(2, 1) * get(1, 2)) * inv);
  r.set(0, 1, -(get(0, 1) * get(2, 2) - get(0, 2) * get(2, 1)) * inv);
  r.set(0, 2, (get(0, 1) * get(1, 2) - get(0, 2) * get(1, 1)) * inv);
  r.set(1, 0, -(get(1, 0) * get(2, 2) - get(1, 2) * get(2, 0)) * inv);
  r.set(1, 1, (get(0, 0) * get(2, 2) - get(0, 2) * get(2, 0)) * inv);
  r.set(1, 2, -(get(0, 0) * get(1, 2) - get(1, 0) * get(0, 2)) * inv);
  r.set(2, 0, (get(1, 0) * get(2, 1) - get(2, 0) * get(1, 1)) * inv);
  r.set(2, 1, -(get(0, 0) * get(2, 1) - get(2, 0) * get(0, 1)) * inv);
  r.set(2, 2, (get(0, 0) * get(1, 1) - get(1, 0) * get(0, 1)) * inv);
  out = r;
  return true;
}

void Mat3d::add(const Mat3d& a, const Mat3d& b, Mat3d& out) {
  for (int i = 0; i < 9; ++i) out.m[i] = a.m[i] + b.m[i];
}

void Mat3d::mult(const Mat3d& a, const Mat3d& b, Mat3d& out) {
  Mat3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] =
          a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  out = r;
}

void Mat3d::mult(const Mat3d& a, const Vec3d& v, Vec3d& out) {
  out.set(a.m[0] * v.x + a.m[1] * v.y + a.m[2] * v.z, a.m[3] * v.x + a.m[4] * v.y + a.m[5] * v.z,
          a.m[6] * v.x + a.m[7] * v.y + a.m[8] * v.z);
}
