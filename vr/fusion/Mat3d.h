#pragma once

#include "vr/fusion/Vec3d.h"

// A 3 x 3 matrix of doubles, row-major, for the orientation filter. Zero when made.
struct Mat3d {
  double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

  void setZero();
  void setIdentity();
  void setSameDiagonal(double d);  // the diagonal only; the rest stays
  double get(int row, int col) const { return m[3 * row + col]; }
  void set(int row, int col, double v) { m[3 * row + col] = v; }
  void getColumn(int col, Vec3d& v) const { v.set(m[col], m[3 + col], m[6 + col]); }
  void setColumn(int col, const Vec3d& v);
  void set(const Mat3d& o) { *this = o; }
  void scale(double s);
  void plusEquals(const Mat3d& b);
  void minusEquals(const Mat3d& b);
  void transpose();
  void transpose(Mat3d& out) const;
  double determinant() const;
  // False, leaving `out` untouched, when the matrix is (nearly) singular.
  bool invert(Mat3d& out) const;

  static void add(const Mat3d& a, const Mat3d& b, Mat3d& out);
  static void mult(const Mat3d& a, const Mat3d& b, Mat3d& out);
  static void mult(const Mat3d& a, const Vec3d& v, Vec3d& out);
};
