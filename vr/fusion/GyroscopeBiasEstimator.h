#pragma once

#include <array>
#include <cstdint>

#include "vr/fusion/LowPassFilter.h"

// Learns the gyroscope's bias while the phone keeps still: when both the gyroscope and the
// accelerometer (in m/s^2) have been steady for a few samples and the rate is small, the
// smoothed rate is taken into the bias, the more the smaller the rate.
class GyroscopeBiasEstimator {
 public:
  // Coefficients of the three filters.
  static constexpr float kAccelFilterCoefficient = 0.9f;
  static constexpr float kGyroFilterCoefficient = 0.9f;
  static constexpr float kBiasFilterCoefficient = 0.5f;
  // rad/s: a gyroscope sample this close to the smoothed rate counts as steady.
  static constexpr float kGyroscopeStillThreshold = 0.005f;
  // rad/s: rates from here on are motion, never bias. Phone gyroscopes drift well under 2
  // degrees per second; a head turning slowly but steadily (3 degrees per second) looks just
  // like a bias to the steadiness tests and must not be learnt away.
  static constexpr float kGyroscopeForBiasThreshold = 0.035f;
  // m/s^2: an accelerometer sample this close to the smoothed one counts as steady.
  static constexpr float kAccelerometerStillThreshold = 0.5f;
  static constexpr int kAccelerometerStillSamplesNeeded = 3;
  static constexpr int kGyroscopeStillSamplesNeeded = 3;

  GyroscopeBiasEstimator();
  virtual ~GyroscopeBiasEstimator() = default;

  void addAccel(const std::array<float, 3>& a, int64_t timestamp);
  void addGyro(const std::array<float, 3>& g, int64_t timestamp);

  // The bias learnt so far (rad/s) and how many updates went into it.
  const std::array<float, 3>& bias() const { return biasFilter_.value(); }
  uint32_t biasUpdateCount() const { return biasFilter_.sampleCount(); }

 private:
  void updateBias(const std::array<float, 3>& g, int64_t timestamp);

  LowPassFilter accelFilter_{kAccelFilterCoefficient};
  LowPassFilter gyroFilter_{kGyroFilterCoefficient};
  LowPassFilter biasFilter_{kBiasFilterCoefficient};
  std::array<float, 3> gyroDifference_{0, 0, 0};
  std::array<float, 3> accelDifference_{0, 0, 0};
  int accelStillCount_ = 0;
  int gyroStillCount_ = 0;
};
