#include "vr/fusion/pxm_sensor_deal_eca.h"

#include <algorithm>
#include <cmath>

void pxm_sensor_deal_eca::process(const pxm_sensor_sample& sample) {
  if (sample.type != kPxmSensorAccelerometer && sample.type != kPxmSensorGyroscope) return;
  sampleTime_ = double(sample.timestamp);
  if (firstSample_) {
    previousSampleTime_ = sampleTime_ - 5e6;  // as if the previous reading were 5 ms earlier
    firstSample_ = false;
  }
  double dt = std::abs(sampleTime_ - previousSampleTime_) * 1e-9;
  previousSampleTime_ = sampleTime_;
  if (sample.type == kPxmSensorAccelerometer) {
    lastAccel_.set(sample.x, sample.y, sample.z);
    if (omega_.length() > 0) accelerometerUpdate(dt);
  } else {
    gyro_.set(sample.x, sample.y, sample.z);
    if (lastAccel_.x != 0 || lastAccel_.y != 0 || lastAccel_.z != 0) gyroscopeUpdate(dt);
  }
}

void pxm_sensor_deal_eca::accelerometerUpdate(double dt) {
  Vec3d a;
  Vec3d::sub(lastAccel_, vectorA_, a);
  if (!pxm::normalizeAccel(a)) return;  // no direction to pull towards
  lastAccel_ = a;
  Vec3d e;
  Vec3d::cross(a, pxm::gravityOf(q_), e);
  double ki = integralGain_, kp = proportionalGain_;
  integralError_.set(integralError_.x + ki * e.x * dt, integralError_.y + ki * e.y * dt,
                     integralError_.z + ki * e.z * dt);
  omega_.set(omega_.x + kp * e.x + integralError_.x, omega_.y + kp * e.y + integralError_.y,
             omega_.z + kp * e.z + integralError_.z);
  q_ = pxm::integrate(q_, omega_, dt);
}

void pxm_sensor_deal_eca::gyroscopeUpdate(double dt) {
  Vec3d::sub(gyro_, vectorB_, offsetGyro_);
  Vec3d e;
  Vec3d::cross(lastAccel_, pxm::gravityOf(q_), e);
  double ki = integralGain_, kp = proportionalGain_;
  integralError_.set(integralError_.x + ki * e.x * dt, integralError_.y + ki * e.y * dt,
                     integralError_.z + ki * e.z * dt);
  omega_.set(offsetGyro_.x + kp * e.x + integralError_.x,
             offsetGyro_.y + kp * e.y + integralError_.y,
             offsetGyro_.z + kp * e.z + integralError_.z);
  q_ = pxm::integrate(q_, omega_, dt);
}

double pxm_sensor_deal_eca::predictionTime(double time) {
  double g = offsetGyro_.length();
  double byRate = double(float(shortLead_ + 0.2 * (g + 1.2 * g)));
  return std::min(byRate, time - sampleTime_ + longLead_);
}

void pxm_sensor_deal_eca::getOrientation(double time, float& x, float& y, float& z, float& w) {
  if (firstOrientation_) {
    predicted_ = q_;
    firstOrientation_ = false;
  } else if (omega_.length() > predictionThreshold_) {
    predicted_ = pxm::integrate(predicted_, omega_, predictionTime(time));
  }
  x = float(predicted_.w);
  y = float(predicted_.x);
  z = float(predicted_.y);
  w = float(predicted_.z);
}
