#include "vr/fusion/pxm_sensor_deal_eca_sync.h"

#include <algorithm>
#include <cstdlib>

#include "vr/fusion/SensorClock.h"

using pxm::Quatd;

namespace {
constexpr double kLongestStep = 0.06;
}

void pxm_sensor_deal_eca_sync::process(const pxm_sensor_sample& sample) {
  if (sample.type == kPxmSensorAccelerometer && sample.timestamp != 0) {
    lastAccel_ = sample;
    if (firstAccel_) {
      q_ = Quatd{};
      firstAccel_ = false;
    }
  } else if (sample.type == kPxmSensorGyroscope && sample.timestamp != 0 &&
             lastAccel_.timestamp != 0) {
    lastGyro_ = sample;
    lastGyroArrival_ = double(sensorClockNs()) * 1e-9;
    update();
  }
}

void pxm_sensor_deal_eca_sync::update() {
  int64_t previous = firstGyro_ ? lastAccel_.timestamp : lastGyroTimestamp_;
  firstGyro_ = false;
  double dt = std::min(double(std::llabs(lastGyro_.timestamp - previous)) * 1e-9, kLongestStep);
  lastGyroTimestamp_ = lastGyro_.timestamp;

  Vec3d a(lastAccel_.x, lastAccel_.y, lastAccel_.z);
  offsetGyro_.set(lastGyro_.x - vectorB_.x, lastGyro_.y - vectorB_.y, lastGyro_.z - vectorB_.z);
  Vec3d e;  // no correction from a reading without a direction
  if (pxm::normalizeAccel(a)) Vec3d::cross(a, pxm::gravityOf(q_), e);
  double ki = integralGain_, kp = proportionalGain_;
  integralError_.set(integralError_.x + ki * e.x * dt, integralError_.y + ki * e.y * dt,
                     integralError_.z + ki * e.z * dt);
  omega_.set(offsetGyro_.x + kp * e.x + integralError_.x,
             offsetGyro_.y + kp * e.y + integralError_.y,
             offsetGyro_.z + kp * e.z + integralError_.z);
  q_ = pxm::integrate(q_, omega_, double(float(dt)));
}

void pxm_sensor_deal_eca_sync::getOrientation(double time, float& x, float& y, float& z, float& w) {
  if (firstOrientation_) {
    predicted_ = q_;
    firstOrientation_ = false;
  } else if (omega_.length() > predictionThreshold_) {
    double h = time - lastGyroArrival_;
    if (h < 0.001) h = 0.017;
    if (h > 0.06) h = 0.034;
    predicted_ = pxm::integrate(q_, omega_, double(float(predictionLead_ + h)));
  }
  x = float(predicted_.w);
  y = float(predicted_.x);
  z = float(predicted_.y);
  w = float(predicted_.z);
}
