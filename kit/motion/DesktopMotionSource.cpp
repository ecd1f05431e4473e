#include "kit/motion/DesktopMotionSource.h"

#include <algorithm>

#include "kit/core/LookInput.h"

namespace kit {

DesktopMotionSource::DesktopMotionSource() : DesktopMotionSource(LookInput::shared()) {}

DesktopMotionSource::DesktopMotionSource(LookInput& input) : input_(input) {}

void DesktopMotionSource::begin(double t) {
  MotionSource::begin(t);
  std::lock_guard lock(mutex_);
  time_ = t;
  input_.take();  // what was dragged before the sensors started does not count
}

MotionQuaternion DesktopMotionSource::attitudeLocked() const {
  // Turn about the world's vertical, after tilting about the world's east-west axis.
  MotionQuaternion turn = MotionQuaternion::fromRotationVector({0, 0, yaw_});
  MotionQuaternion tilt = MotionQuaternion::fromRotationVector({pitch_, 0, 0});
  return (turn * tilt * MotionQuaternion::landscape()).normalized();
}

void DesktopMotionSource::advance(double t) {
  if (t <= time_) return;
  double dt = t - time_;
  time_ = t;
  LookInput::State in = input_.take();
  yaw_ -= in.dragX * kRadiansPerPoint + in.arrowsX * kArrowRate * dt;
  pitch_ -= in.dragY * kRadiansPerPoint - in.arrowsY * kArrowRate * dt;
  pitch_ = std::clamp(pitch_, -kPitchLimit, kPitchLimit);
}

MotionVector DesktopMotionSource::read(MotionSensor sensor, double t) {
  std::lock_guard lock(mutex_);
  advance(t);
  MotionQuaternion now = attitudeLocked();
  switch (sensor) {
    case MotionSensor::Accelerometer:
      return MotionReadings::accelerometer(now);
    case MotionSensor::Magnetometer:
      return MotionReadings::magnetometer(now);
    case MotionSensor::Gyroscope: {
      // The rotation since the last gyroscope reading, about the device axes, spread over the
      // time between the two.
      MotionVector rate;
      if (gyroStarted_ && t > gyroTime_)
        rate = (gyroAttitude_.conjugate() * now).rotationVector() * (1 / (t - gyroTime_));
      gyroStarted_ = true;
      gyroTime_ = t;
      gyroAttitude_ = now;
      return rate;
    }
  }
  return {};
}

double DesktopMotionSource::yaw() const {
  std::lock_guard lock(mutex_);
  return yaw_;
}

double DesktopMotionSource::pitch() const {
  std::lock_guard lock(mutex_);
  return pitch_;
}

MotionQuaternion DesktopMotionSource::attitude() const {
  std::lock_guard lock(mutex_);
  return attitudeLocked();
}

}  // namespace kit
