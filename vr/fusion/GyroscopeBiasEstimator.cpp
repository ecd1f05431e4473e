#include "vr/fusion/GyroscopeBiasEstimator.h"

#include <cmath>

namespace {

float length(const std::array<float, 3>& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

std::array<float, 3> minus(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

}  // namespace

GyroscopeBiasEstimator::GyroscopeBiasEstimator() = default;

void GyroscopeBiasEstimator::addAccel(const std::array<float, 3>& a, int64_t timestamp) {
  accelFilter_.addSample(a, timestamp, 1);
  accelDifference_ = minus(a, accelFilter_.value());
  accelStillCount_ =
      length(accelDifference_) < kAccelerometerStillThreshold ? accelStillCount_ + 1 : 0;
}

void GyroscopeBiasEstimator::addGyro(const std::array<float, 3>& g, int64_t timestamp) {
  gyroFilter_.addSample(g, timestamp, 1);
  gyroDifference_ = minus(g, gyroFilter_.value());
  gyroStillCount_ = length(gyroDifference_) < kGyroscopeStillThreshold ? gyroStillCount_ + 1 : 0;
  if (gyroStillCount_ >= kGyroscopeStillSamplesNeeded &&
      accelStillCount_ >= kAccelerometerStillSamplesNeeded)
    updateBias(g, timestamp);
}

void GyroscopeBiasEstimator::updateBias(const std::array<float, 3>& g, int64_t timestamp) {
  float rate = length(g);
  if (rate >= kGyroscopeForBiasThreshold) return;
  float weight = 1 - rate / kGyroscopeForBiasThreshold;
  biasFilter_.addSample(gyroFilter_.value(), timestamp, weight);
}
