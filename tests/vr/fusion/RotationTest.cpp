#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FusionTestSupport.h"
#include "vr/fusion/Mat3d.h"
#include "vr/fusion/SO3Util.h"

namespace {

using fusion_test::matrixNear;
using fusion_test::vecNear;
constexpr double kPi = std::numbers::pi;

Mat3d diagonal(double a, double b, double c) {
  Mat3d m;
  m.set(0, 0, a);
  m.set(1, 1, b);
  m.set(2, 2, c);
  return m;
}

// A proper rotation: orthonormal with determinant 1.
::testing::AssertionResult isRotation(const Mat3d& R) {
  Mat3d Rt, product, identity;
  R.transpose(Rt);
  Mat3d::mult(R, Rt, product);
  identity.setIdentity();
  if (auto near = matrixNear(product, identity, 1e-12); !near) return near;
  if (std::abs(R.determinant() - 1) > 1e-12)
    return ::testing::AssertionFailure() << "det " << R.determinant();
  return ::testing::AssertionSuccess();
}

TEST(RotationTest, LogUndoesExpOnEveryBranch) {
  const Vec3d cases[] = {
      {0, 0, 0},           {5e-5, -3e-5, 1e-5},  // theta^2 under 1e-8
      {5e-4, 3e-4, -4e-4},                       // under 1e-6
      {0.3, -0.2, 0.1},                          // cos above 1/sqrt 2
      {0, 1.9, 0.4},                             // between
      {2.7, -0.8, 0.9},                          // near a half turn
      {0, 0, kPi - 1e-9},
  };
  for (const auto& w : cases) {
    SCOPED_TRACE(::testing::Message() << w.x << ", " << w.y << ", " << w.z);
    Mat3d R;
    pxm::expRotation(w, R);
    EXPECT_TRUE(isRotation(R));
    Vec3d turned;
    Mat3d::mult(R, w, turned);
    EXPECT_TRUE(vecNear(turned, w, 1e-12));  // the axis stays
    Vec3d back;
    pxm::logRotation(R, back);
    EXPECT_TRUE(vecNear(back, w, 1e-7));
  }
  // A quarter turn about z takes x to y.
  Mat3d R;
  pxm::expRotation({0, 0, kPi / 2}, R);
  Vec3d y;
  Mat3d::mult(R, Vec3d(1, 0, 0), y);
  EXPECT_TRUE(vecNear(y, {0, 1, 0}, 1e-15));
}

TEST(RotationTest, LogOfTheIdentityAndOfHalfTurns) {
  const struct {
    Mat3d X;
    Vec3d expected;
  } cases[] = {
      {diagonal(1, 1, 1), {0, 0, 0}},
      {diagonal(1, -1, -1), {kPi, 0, 0}},
      {diagonal(-1, 1, -1), {0, kPi, 0}},
      {diagonal(-1, -1, 1), {0, 0, kPi}},
  };
  for (const auto& c : cases) {
    Vec3d v;
    pxm::logRotation(c.X, v);
    EXPECT_TRUE(vecNear(v, c.expected, 1e-12));
  }
}

TEST(RotationTest, RotationFromTwoVectorsTurnsOneIntoTheOther) {
  const struct {
    Vec3d a, b;
  } cases[] = {
      {{0, 0, 9.81}, {0, 0, 1}},  // the same direction: no turn
      {{1, 0, 0}, {-2, 0, 0}},    // opposite: a half turn
      {{0, 3, 0}, {0, -1, 0}},          {{0, 0, 1}, {0, 0, -1}},
      {{1, 2, 3}, {-1, -2, -3}},        {{0, 0, 9.81}, {1, 0, 0}},  // a quarter turn
      {{0.3, -0.4, 2}, {-1, 0.2, 0.1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.x << ", " << c.a.y << ", " << c.a.z);
    Mat3d R;
    pxm::rotationFromTwoVectors(c.a, c.b, R);
    EXPECT_TRUE(isRotation(R));
    Vec3d an = c.a, bn = c.b, turned;
    an.normalize();
    bn.normalize();
    Mat3d::mult(R, an, turned);
    EXPECT_TRUE(vecNear(turned, bn, 1e-12));
    Vec3d normal;
    Vec3d::cross(c.a, c.b, normal);
    if (normal.length() > 0) {
      Mat3d::mult(R, normal, turned);  // about the common normal: it stays
      EXPECT_TRUE(vecNear(turned, normal, 1e-12));
    }
  }
  Mat3d R, identity;
  pxm::rotationFromTwoVectors({0, 0, 9.81}, {0, 0, 1}, R);
  identity.setIdentity();
  EXPECT_TRUE(matrixNear(R, identity, 0));
}

TEST(RotationTest, OrthogonalUnitCrossesWithTheAxisBeforeTheLargest) {
  const struct {
    Vec3d v, expected;
  } cases[] = {
      {{1, 0, 0}, {0, -1, 0}},                                    // x is largest: crossed with z
      {{0, 2, 0}, {0, 0, -1}},                                    // y: crossed with x
      {{0, 0, -3}, {1, 0, 0}},                                    // z: crossed with y
      {{1, 1, 1}, {-1 / std::sqrt(2.0), 0, 1 / std::sqrt(2.0)}},  // ties go to z
  };
  for (const auto& c : cases) {
    Vec3d u;
    pxm::orthogonalUnit(c.v, u);
    EXPECT_TRUE(vecNear(u, c.expected, 1e-15));
    EXPECT_NEAR(Vec3d::dot(u, c.v), 0, 1e-15);
  }
}

TEST(RotationTest, InverseRefusesNearlySingularMatrices) {
  Mat3d A;
  A.m[0] = 2, A.m[1] = 1, A.m[2] = 0, A.m[3] = 0, A.m[4] = 1, A.m[5] = -1, A.m[6] = 1, A.m[7] = 0,
  A.m[8] = 3;
  Mat3d inv, product, identity;
  ASSERT_TRUE(A.invert(inv));
  Mat3d::mult(A, inv, product);
  identity.setIdentity();
  EXPECT_TRUE(matrixNear(product, identity, 1e-15));

  Mat3d sentinel = diagonal(7, 7, 7);
  const Mat3d singular[] = {
      diagonal(1, 1, 0), diagonal(1e-4, 1e-4, 1e-4),  // determinant 1e-12
  };
  for (const auto& m : singular) {
    Mat3d out = sentinel;
    EXPECT_FALSE(m.invert(out));
    EXPECT_TRUE(matrixNear(out, sentinel, 0));
  }
}

}  // namespace
