#include "vr/fusion/pxm_sensor_deal_cb.h"

#include <algorithm>
#include <cmath>

#include "vr/fusion/SensorClock.h"

void pxm_sensor_deal_cb::process(const pxm_sensor_sample& sample) {
  double t = double(sample.timestamp) * 1e-9;
  switch (sample.type) {
    case kPxmSensorAccelerometer: {
      std::array<float, 3> a{sample.x * kGravity, sample.y * kGravity, sample.z * kGravity};
      biasEstimator_.addAccel(a, sample.timestamp);
      filter_.addAccel(a);
      break;
    }
    case kPxmSensorGyroscope: {
      lastGyroArrival_ = double(sensorClockNs()) * 1e-9;
      std::array<float, 3> g{sample.x, sample.y, sample.z};
      biasEstimator_.addGyro(g, sample.timestamp);
      uint32_t n = biasEstimator_.biasUpdateCount();
      if (n >= kBiasUpdatesBeforeUse) {
        // The bias fades in over the next updates, so that an early guess does not jerk the view.
        float r = float(std::min(1.0, double(n - kBiasUpdatesBeforeUse) / kBiasRampUpdates));
        const auto& bias = biasEstimator_.bias();
        appliedBias_ = {r * bias[0], r * bias[1], r * bias[2]};
      } else {
        appliedBias_ = {0, 0, 0};
      }
      std::array<float, 3> corrected{g[0] - appliedBias_[0], g[1] - appliedBias_[1],
                                     g[2] - appliedBias_[2]};
      correctedRate_ =
          std::sqrt(double(corrected[0]) * corrected[0] + double(corrected[1]) * corrected[1] +
                    double(corrected[2]) * corrected[2]);
      filter_.addGyro(corrected, t);
      break;
    }
    case kPxmSensorMagnetometer:
      filter_.addMag({sample.x, sample.y, sample.z});
      break;
    default:
      break;
  }
}

void pxm_sensor_deal_cb::getOrientation(double ahead, float& x, float& y, float& z, float& w) {
  double dt = ahead + (double(sensorClockNs()) * 1e-9 - lastGyroArrival_);
  dt = std::clamp(dt, 0.0, kLongestPrediction);
  if (!filter_.isAligned()) {
    x = y = z = 0;
    w = 1;
    return;
  }
  auto q = filter_.predictedQuaternion(dt);
  lastQuaternion_ = q;
  float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  x = q[3] / n;
  y = q[0] / n;
  z = q[1] / n;
  w = q[2] / n;
}

void pxm_sensor_deal_cb::getVector(float& a, float& b, float& c) {
  a = float(reportedVector_[0]);
  b = float(reportedVector_[1]);
  c = float(reportedVector_[2]);
}
