#pragma once

#include <cstdint>
#include <vector>

#include "kit/motion/MotionSource.h"

namespace kit {

// Scripted motion of a phone: a start attitude, then segments of constant rotation rate, with
// optional sensor faults (gyroscope bias, noise) and a hand's wobble. The attitude the sensors
// see is known exactly at every instant, so tests and benchmarks can hold a filter against it.
struct MotionScript {
  struct Segment {
    double duration = 0;
    MotionVector rate;  // rad/s about the device axes
  };

  MotionQuaternion start = MotionQuaternion::landscape();
  std::vector<Segment> segments;  // after the last one the phone keeps still
  MotionVector gyroscopeBias;     // rad/s, added to every gyroscope reading
  double gyroscopeNoise = 0;      // rad/s, standard deviation per axis
  double accelerometerNoise = 0;  // g, standard deviation per axis
  double tremor = 0;              // radians: amplitude of a hand's wobble of 1 to 2.5 Hz
  uint64_t seed = 1;              // of the noise

  MotionScript& still(double seconds) { return turn({}, seconds); }
  MotionScript& turn(MotionVector rate, double seconds) {
    segments.push_back({seconds, rate});
    return *this;
  }
};

class SyntheticMotionSource : public MotionSource {
 public:
  explicit SyntheticMotionSource(MotionScript script);

  bool hasSensor(MotionSensor) const override { return true; }
  MotionVector read(MotionSensor sensor, double t) override { return reading(sensor, t - origin_); }

  // The truth at `s` seconds after the source's time 0: the device-to-world attitude, the
  // rotation rate about the device axes (a reading at s reports the rate just before s), and
  // what a sensor reads then (faults included).
  MotionQuaternion attitudeAt(double s) const;
  MotionVector rateAt(double s) const;
  MotionVector reading(MotionSensor sensor, double s) const;

  // When the script's last segment ends.
  double duration() const { return starts_.empty() ? 0 : starts_.back(); }
  const MotionScript& script() const { return script_; }

 private:
  MotionQuaternion scriptedAttitude(double s) const;
  MotionQuaternion wobble(double s) const;
  double noise(MotionSensor sensor, double s, int axis) const;

  MotionScript script_;
  std::vector<double> starts_;                   // start time of each segment, then the end
  std::vector<MotionQuaternion> startAttitude_;  // attitude at each of those times
};

// A phone held still in landscape in front of the eyes: gravity only.
class StillMotionSource : public SyntheticMotionSource {
 public:
  StillMotionSource() : SyntheticMotionSource(MotionScript{}) {}
};

}  // namespace kit
