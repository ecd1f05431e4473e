#pragma once

#include <cstdint>

#include "vr/fusion/FusionQuaternion.h"
#include "vr/fusion/pxm_sensor_deal.h"

// Complementary filter (type 2): integrates the gyroscope on every gyroscope reading, pulling
// the gravity direction towards the last accelerometer reading with a proportional and an
// integral gain.
class pxm_sensor_deal_eca_sync : public pxm_sensor_deal {
 public:
  static constexpr int kType = 2;

  void process(const pxm_sensor_sample& sample) override;
  // Writes the predicted quaternion's w, x, y, z into x, y, z, w.
  void getOrientation(double time, float& x, float& y, float& z, float& w) override;
  void getVector(float&, float&, float&) override {}
  int type() const override { return kType; }

  const pxm::Quatd& attitude() const { return q_; }

 private:
  void update();

  pxm::Quatd q_, predicted_;
  float predictionThreshold_ = 0.028f;
  float proportionalGain_ = 2.9f;
  float integralGain_ = 0.002f;
  float predictionLead_ = 0.033333335f;
  double lastGyroArrival_ = 0;
  Vec3d offsetGyro_, integralError_, omega_;
  int64_t lastGyroTimestamp_ = 0;
  pxm_sensor_sample lastAccel_{}, lastGyro_{};
  bool firstAccel_ = true, firstOrientation_ = true, firstGyro_ = true;
};
