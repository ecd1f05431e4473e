#include "vr/fusion/pxm_sensor_tune.h"

#include <algorithm>
#include <cmath>

#include "vr/fusion/SensorClock.h"

void pxm_sensor_tune::getAverages(Triple& a, Triple& b, Triple& c) const {
  a = averages_[kPxmSensorAccelerometer];
  b = averages_[kPxmSensorMagnetometer];
  c = averages_[kPxmSensorGyroscope];
}

bool pxm_sensor_tune::begin() {
  for (auto& s : samples_) std::vector<Triple>().swap(s);
  ready_ = false;
  if (limit_ < 1 || limit_ > kLargestLimit) return false;
  for (auto& s : samples_) s.assign(size_t(limit_), Triple{0, 0, 0});
  for (auto& n : counts_) n = 0;
  ready_ = true;
  return true;
}

bool pxm_sensor_tune::clearCounts() {
  if (!ready_) return false;
  for (auto& n : counts_) n = 0;
  return true;
}

void pxm_sensor_tune::finish() {
  for (int type = 0; type < 3; ++type) {
    double sum[3] = {0, 0, 0};
    uint32_t n = std::min<uint32_t>(counts_[type], uint32_t(samples_[type].size()));
    for (uint32_t i = 0; i < n; ++i)
      for (int k = 0; k < 3; ++k) sum[k] += samples_[type][i][k];
    averages_[type] =
        n ? Triple{float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)} : Triple{0, 0, 0};
    std::vector<Triple>().swap(samples_[type]);
  }
  ready_ = false;
}

bool pxm_sensor_tune::isStill(const pxm_sensor_sample& sample) {
  if (sample.type != kPxmSensorGyroscope) return true;
  double rate = std::sqrt(double(sample.x) * sample.x + double(sample.y) * sample.y +
                          double(sample.z) * sample.z);
  if (rate > kStillRate) {
    stillState_ = 0;
    return false;
  }
  if (stillState_ > 10) return true;
  if (stillState_ == 0) {
    stillState_ = 1;
  } else if (stillState_ == 1) {
    stillStart_ = double(sensorClockNs()) * 1e-9;
    stillState_ = 2;
  } else if (stillState_ == 2 && double(sensorClockNs()) * 1e-9 - stillStart_ > kSettleSeconds) {
    stillState_ = kStillStateCollecting;
  }
  return true;
}

bool pxm_sensor_tune::addSample(const pxm_sensor_sample& sample) {
  if (progress_ == 100) return false;
  // Nowhere to store before begin or after finish, and no room for other kinds of reading.
  if (!ready_ || sample.type < 0 || sample.type > 2) return false;
  int type = sample.type;
  if (counts_[type] < uint32_t(limit_) && counts_[type] < samples_[type].size()) {
    if (!isStill(sample) || stillState_ < 11) {
      for (auto& n : counts_) n = 0;
      return false;
    }
    samples_[type][counts_[type]++] = {sample.x, sample.y, sample.z};
    return true;
  }
  fullCallback_(*this, sample);
  return true;
}

int pxm_sensor_tune::progress() {
  // Until the still start has been taken (the second quiet gyroscope sample) there is nothing
  // to count from.
  if (stillState_ < 2) return 0;
  double now = double(sensorClockNs()) * 1e-9;
  int p = int((now - stillStart_) * 100 / kFullSeconds);
  if (p > 99) p = 100;
  progress_ = p;
  return p;
}
