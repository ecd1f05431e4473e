#pragma once

#include <array>

#include "vr/fusion/GyroscopeBiasEstimator.h"
#include "vr/fusion/OrientationEKF.h"
#include "vr/fusion/pxm_sensor_deal.h"

// The fusion in use (type 4): the gyroscope, less the bias learnt while the phone kept still,
// and the accelerometer feed the Kalman filter; the orientation is predicted to the moment it
// is asked for plus the time ahead. Readings come in as the phone reports them; the
// accelerometer is turned from g into m/s^2, the unit of the filters' constants, here.
class pxm_sensor_deal_cb : public pxm_sensor_deal {
 public:
  static constexpr int kType = 4;
  static constexpr float kGravity = 9.81f;  // m/s^2 per g, as the filter's gravity reference
  // Bias updates before the bias counts at all, and over how many more it reaches full weight.
  static constexpr uint32_t kBiasUpdatesBeforeUse = 30;
  static constexpr double kBiasRampUpdates = 100;
  // The prediction never reaches further than this (seconds).
  static constexpr double kLongestPrediction = 0.06;

  void process(const pxm_sensor_sample& sample) override;
  // (0, 0, 0, 1) until the filter has seen gravity.
  void getOrientation(double ahead, float& x, float& y, float& z, float& w) override;
  void getVector(float& a, float& b, float& c) override;
  int type() const override { return kType; }

  const pxm::OrientationEKF& filter() const { return filter_; }
  const GyroscopeBiasEstimator& biasEstimator() const { return biasEstimator_; }
  const std::array<float, 3>& appliedBias() const { return appliedBias_; }
  double correctedRate() const { return correctedRate_; }
  const std::array<float, 4>& lastQuaternion() const { return lastQuaternion_; }

 private:
  double correctedRate_ = 0;
  double lastGyroArrival_ = 0;
  std::array<float, 3> appliedBias_{0, 0, 0};
  std::array<float, 4> lastQuaternion_{0, 0, 0, 1};
  double reportedVector_[3] = {0, 0, 0};
  pxm::OrientationEKF filter_;
  GyroscopeBiasEstimator biasEstimator_;
};
