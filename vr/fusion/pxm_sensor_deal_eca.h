#pragma once

#include "vr/fusion/FusionQuaternion.h"
#include "vr/fusion/pxm_sensor_deal.h"

// Complementary filter (type 1): integrates on every accelerometer and gyroscope reading,
// pulling the gravity direction towards the accelerometer's with a proportional and an
// integral gain; its prediction advances the previous prediction.
class pxm_sensor_deal_eca : public pxm_sensor_deal {
 public:
  static constexpr int kType = 1;

  void process(const pxm_sensor_sample& sample) override;
  // Writes the predicted quaternion's w, x, y, z into x, y, z, w.
  void getOrientation(double time, float& x, float& y, float& z, float& w) override;
  void getVector(float&, float&, float&) override {}
  int type() const override { return kType; }
  virtual double predictionTime(double time);

  const pxm::Quatd& attitude() const { return q_; }

 private:
  void accelerometerUpdate(double dt);
  void gyroscopeUpdate(double dt);

  pxm::Quatd q_, predicted_;
  float predictionThreshold_ = 0.017f;
  float proportionalGain_ = 2.9f;
  float integralGain_ = 0.002f;
  double longLead_ = 1.0 / 30, shortLead_ = 1.0 / 60;
  double sampleTime_ = 0;  // ns
  bool firstOrientation_ = true, firstSample_ = true;
  Vec3d integralError_, omega_{0.2, 0.2, 0.2}, offsetGyro_, lastAccel_;
  Vec3d gyro_;
  double previousSampleTime_ = 0;  // ns
};
