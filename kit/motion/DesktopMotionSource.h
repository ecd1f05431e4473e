#pragma once

#include <mutex>
#include <numbers>

#include "kit/motion/MotionSource.h"

namespace kit {

class LookInput;

// The phone at a desktop: held in landscape and turned by the window's look input, so that a
// person without a phone can look around a panorama. Dragging with the look button turns the
// head the way the pointer goes (right: look right; down: look down); the arrow keys turn it
// steadily while held. The head turns about the vertical and tilts up and down, never rolls.
class DesktopMotionSource : public MotionSource {
 public:
  static constexpr double kRadiansPerPoint = 0.25 * std::numbers::pi / 180;
  static constexpr double kArrowRate = std::numbers::pi / 2;  // rad/s while an arrow key is held
  static constexpr double kPitchLimit = 85 * std::numbers::pi / 180;

  DesktopMotionSource();  // reads LookInput::shared()
  explicit DesktopMotionSource(LookInput& input);

  bool hasSensor(MotionSensor) const override { return true; }
  void begin(double t) override;
  MotionVector read(MotionSensor sensor, double t) override;

  // Where the head points now: radians to the left of the start, and up from the horizon.
  double yaw() const;
  double pitch() const;
  MotionQuaternion attitude() const;

 private:
  void advance(double t);
  MotionQuaternion attitudeLocked() const;

  LookInput& input_;
  mutable std::mutex mutex_;
  double yaw_ = 0, pitch_ = 0;
  double time_ = 0;  // clock time the attitude is for
  bool gyroStarted_ = false;
  double gyroTime_ = 0;
  MotionQuaternion gyroAttitude_;  // attitude at the last gyroscope reading
};

}  // namespace kit
