#pragma once

// Shared by the fusion and head-tracking tests: a manual clock that the sensor clock follows,
// scripted motion fed to a fusion object as the reader would, and the view a head orientation
// gives the renderer.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "kit/core/Clock.h"
#include "kit/motion/SyntheticMotionSource.h"
#include "vr/fusion/Mat3d.h"
#include "vr/fusion/pxm_sensor_deal.h"
#include "vr/sensor/WendSensorReader.h"
#include "vr/sensor/pxm_sensor.h"

namespace fusion_test {

constexpr double kDegree = std::numbers::pi / 180;

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<kit::ManualClock>(1000.0);
    kit::setClock(clock_);
  }
  void TearDown() override { kit::setClock(nullptr); }
  std::shared_ptr<kit::ManualClock> clock_;
};

// Feeds `deal` what the phone reads every 10 ms over (from, to] seconds of `source`'s time, the
// clock at each reading's time (source time 0 is clock time `origin`), as the reader would hand
// them over.
inline void feed(pxm_sensor_deal& deal, const kit::SyntheticMotionSource& source,
                 kit::ManualClock& clock, double origin, double from, double to) {
  int first = int(std::lround(from / 0.01)) + 1, last = int(std::lround(to / 0.01));
  for (int k = first; k <= last; ++k) {
    double s = k * 0.01;
    clock.set(origin + s);
    kit::MotionVector a = source.reading(kit::MotionSensor::Accelerometer, s);
    kit::MotionVector g = source.reading(kit::MotionSensor::Gyroscope, s);
    deal.process(WendSensorReader::sampleFrom(kit::AccelerometerData{{a.x, a.y, a.z}, origin + s}));
    deal.process(WendSensorReader::sampleFrom(kit::GyroData{{g.x, g.y, g.z}, origin + s}));
  }
}

// What the renderer makes of a head orientation (x, y, z, w): its view matrix is the transpose
// of the quaternion's rotation, so the eye looks along -z and up along y of that rotation.
struct View {
  kit::MotionVector forward, up;
};
inline View viewOf(float x, float y, float z, float w) {
  kit::MotionQuaternion q{w, x, y, z};
  q = q.normalized();
  return {q.rotate({0, 0, -1}), q.rotate({0, 1, 0})};
}
// The view of a fusion object's own answer, after the glue's frame change.
inline View viewOfDeal(pxm_sensor_deal& deal, double ahead) {
  float x, y, z, w;
  deal.getOrientation(ahead, x, y, z, w);
  pxm_sensor_frameChange(x, y, z, w);
  return viewOf(x, y, z, w);
}

inline double angleBetween(const kit::MotionVector& a, const kit::MotionVector& b) {
  return std::atan2(a.cross(b).length(), a.dot(b));
}

inline ::testing::AssertionResult matrixNear(const Mat3d& a, const Mat3d& b, double tolerance) {
  for (int i = 0; i < 9; ++i)
    if (std::abs(a.m[i] - b.m[i]) > tolerance)
      return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult vecNear(const Vec3d& a, const Vec3d& b, double tolerance) {
  if (std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
      std::abs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

}  // namespace fusion_test
