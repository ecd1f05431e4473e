#pragma once

#include <array>

#include "vr/fusion/Vec3d.h"
#include "vr/sensor/pxm_sensor_sample.h"

// A sensor fusion object: takes motion readings and answers the head orientation. Type numbers:
// 4 the Kalman filter in use (pxm_sensor_deal_cb), 2 and 1 the complementary filters.
class pxm_sensor_deal {
 public:
  using Triple = std::array<float, 3>;

  virtual ~pxm_sensor_deal() = default;
  // Offsets some filters take off the readings: the accelerometer's first, the gyroscope's
  // third (kept as A, B, C = first, third, second).
  virtual void setVectors(const Triple& first, const Triple& second, const Triple& third);
  virtual void process(const pxm_sensor_sample& sample) = 0;
  // The orientation `ahead` seconds ahead as a quaternion (x, y, z, w).
  virtual void getOrientation(double ahead, float& x, float& y, float& z, float& w) = 0;
  virtual void getVector(float& a, float& b, float& c) = 0;
  virtual int type() const = 0;

 protected:
  Vec3d vectorA_, vectorB_, vectorC_;
};
