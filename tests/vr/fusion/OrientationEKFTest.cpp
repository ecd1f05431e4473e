#include "vr/fusion/OrientationEKF.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FusionTestSupport.h"
#include "vr/fusion/SO3Util.h"

namespace {

using fusion_test::kDegree;
using fusion_test::matrixNear;
using fusion_test::vecNear;

Mat3d fromMatrix16(const std::array<float, 16>& m) {
  Mat3d R;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R.set(r, c, m[4 * c + r]);
  return R;
}

// Where R puts the gravity reference, as a direction.
Vec3d upInSensor(const pxm::OrientationEKF& f) {
  Vec3d up;
  f.rotation().getColumn(2, up);
  return up;
}

TEST(OrientationEKFTest, GyroscopeBeforeGravityAndTheFirstSamples) {
  pxm::OrientationEKF f;
  Mat3d identity;
  identity.setIdentity();
  f.addGyro({0.5f, 0, 0}, 1.0);
  EXPECT_TRUE(matrixNear(f.rotation(), identity, 0));  // the first only records
  EXPECT_FALSE(f.isAligned());
  f.addGyro({0.5f, 0, 0}, 1.1);
  EXPECT_DOUBLE_EQ(f.lastStep(), 1.1 - 1.0);
  Mat3d turned;
  pxm::expRotation({-0.05, 0, 0}, turned);
  EXPECT_TRUE(
      matrixNear(f.rotation(), turned, 1e-9));  // the world turns the other way in the sensor frame

  // The first gravity reading sets the tilt outright, whatever the gyroscope did.
  f.addAccel({9.81f, 0, 0});
  EXPECT_TRUE(f.isAligned());
  EXPECT_TRUE(vecNear(upInSensor(f), {1, 0, 0}, 1e-7));
}

TEST(OrientationEKFTest, SharpRateChangesSelectTheSecondOrderPrediction) {
  const struct {
    std::array<float, 3> before, last;
    bool secondOrder;
  } cases[] = {
      {{0, 0, 0}, {0.084f, 0, 0}, false},
      {{0, 0, 0}, {0.085f, 0, 0}, true},  // exactly the threshold
      {{0.3f, 0.1f, 0}, {0.3f, 0.1f, 0.085f}, true},
      {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, false},
      {{0, 0, 0}, {0.06f, 0.06f, 0}, false},  // 0.0849 along a diagonal
  };
  const double dt = 0.05, step = 0.01;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.last[0] << ", " << c.last[1] << ", " << c.last[2]);
    pxm::OrientationEKF f;
    f.addAccel({0, 0, 9.81f});
    f.addGyro(c.before, 2.0);
    f.addGyro(c.last, 2.0 + step);
    Vec3d rate(c.last[0], c.last[1], c.last[2]);
    if (c.secondOrder) {
      for (int i = 0; i < 3; ++i)
        rate.setComponent(
            i, rate.component(i) + double(c.last[i] - c.before[i]) / f.lastStep() * dt / 2);
    }
    rate.scale(-dt);
    Mat3d turn, expected;
    pxm::expRotation(rate, turn);
    Mat3d::mult(turn, f.rotation(), expected);
    auto m = f.predictedMatrix(dt);
    EXPECT_TRUE(matrixNear(fromMatrix16(m), expected, 1e-7));
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[12], 0);
    EXPECT_EQ(m[15], 1);
  }
}

TEST(OrientationEKFTest, PredictedQuaternionIsThePredictedRotation) {
  pxm::OrientationEKF f;
  f.addAccel({0, 0, 9.81f});
  f.addGyro({0.2f, -0.4f, 0.9f}, 1.0);
  f.addGyro({0.2f, -0.4f, 0.9f}, 1.01);
  for (double dt : {0.0, 0.0167, 0.06}) {
    auto q = f.predictedQuaternion(dt);  // (y, -x, w, z) of (x, y, z, w)
    kit::MotionQuaternion unit{q[2], -q[1], q[0], q[3]};
    Mat3d R = fromMatrix16(f.predictedMatrix(dt));
    kit::MotionVector e = unit.rotate({0.3, -0.5, 0.8});
    Vec3d expected;
    Mat3d::mult(R, Vec3d(0.3, -0.5, 0.8), expected);
    EXPECT_TRUE(vecNear({e.x, e.y, e.z}, expected, 1e-6));
  }
}

TEST(OrientationEKFTest, AccelerometerNoiseFollowsHowMuchTheNormChanges) {
  pxm::OrientationEKF f;
  f.addAccel({0, 0, 9.81f});
  EXPECT_NEAR(f.accelNoiseSigma(), 0.75, 1e-4);  // in m/s^2 it matches the reference at once
  f.addAccel({0, 0, 11.81f});                    // a 2 m/s^2 jolt
  EXPECT_NEAR(f.accelNoiseSigma(), 7.0, 1e-6);
  double last = 7;
  for (int i = 0; i < 20; ++i) {
    f.addAccel({0, 0, 11.81f});
    EXPECT_LE(f.accelNoiseSigma(), last);
    last = f.accelNoiseSigma();
  }
  EXPECT_NEAR(last, 0.75, 1e-3);
}

TEST(OrientationEKFTest, GravityPullsAWrongTiltBack) {
  pxm::OrientationEKF f;
  f.addAccel({0, 0, 9.81f});
  // The phone was in fact tilted 20 degrees about x; the gyroscope says it keeps still.
  float s = float(9.81 * std::sin(20 * kDegree)), c = float(9.81 * std::cos(20 * kDegree));
  double t = 1;
  for (int i = 0; i < 300; ++i, t += 0.01) {
    f.addGyro({0, 0, 0}, t);
    f.addAccel({0, s, c});
  }
  Vec3d measured(0, s, c);
  measured.normalize();
  Vec3d up = upInSensor(f);
  EXPECT_LT(std::acos(std::min(1.0, Vec3d::dot(up, measured))), 0.5 * kDegree);
}

}  // namespace
