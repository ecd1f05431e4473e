#include "kit/motion/SyntheticMotionSource.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kit {

namespace {

uint64_t splitmix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Uniform in (0, 1].
double unit(uint64_t bits) {
  return (double(bits >> 11) + 1) * 0x1.0p-53;
}

}  // namespace

SyntheticMotionSource::SyntheticMotionSource(MotionScript script) : script_(std::move(script)) {
  double t = 0;
  MotionQuaternion q = script_.start.normalized();
  starts_.push_back(t);
  startAttitude_.push_back(q);
  for (const auto& segment : script_.segments) {
    double d = std::max(0.0, segment.duration);
    q = (q * MotionQuaternion::fromRotationVector(segment.rate * d)).normalized();
    t += d;
    starts_.push_back(t);
    startAttitude_.push_back(q);
  }
}

MotionQuaternion SyntheticMotionSource::scriptedAttitude(double s) const {
  if (s <= 0) return startAttitude_.front();
  // Segment k runs from starts_[k] to starts_[k + 1].
  size_t k = size_t(std::upper_bound(starts_.begin(), starts_.end(), s) - starts_.begin()) - 1;
  if (k >= script_.segments.size()) return startAttitude_.back();
  return startAttitude_[k] *
         MotionQuaternion::fromRotationVector(script_.segments[k].rate * (s - starts_[k]));
}

// A small rotation wandering on three incommensurate sines, zero at time 0.
MotionQuaternion SyntheticMotionSource::wobble(double s) const {
  if (script_.tremor == 0) return MotionQuaternion::identity();
  constexpr double kTwoPi = 2 * std::numbers::pi;
  double a = script_.tremor;
  return MotionQuaternion::fromRotationVector({a * std::sin(kTwoPi * 1.7 * s),
                                               a * std::sin(kTwoPi * 2.3 * s),
                                               0.5 * a * std::sin(kTwoPi * 1.1 * s)});
}

MotionQuaternion SyntheticMotionSource::attitudeAt(double s) const {
  return (scriptedAttitude(s) * wobble(s)).normalized();
}

MotionVector SyntheticMotionSource::rateAt(double s) const {
  MotionVector rate;
  if (s > 0) {
    // The segment with starts_[k] < s <= starts_[k + 1]: the rate just before s.
    size_t k = size_t(std::lower_bound(starts_.begin(), starts_.end(), s) - starts_.begin()) - 1;
    if (k < script_.segments.size()) rate = script_.segments[k].rate;
  }
  if (script_.tremor == 0) return rate;
  // attitude = scripted * wobble, so the body rate is the scripted rate seen from the wobbled
  // axes plus the wobble's own rate (by a central difference; the wobble is smooth).
  MotionQuaternion r = wobble(s);
  constexpr double h = 1e-5;
  MotionQuaternion a = wobble(s + h), b = wobble(s - h);
  MotionQuaternion dr{(a.w - b.w) / (2 * h), (a.x - b.x) / (2 * h), (a.y - b.y) / (2 * h),
                      (a.z - b.z) / (2 * h)};
  MotionQuaternion own = r.conjugate() * dr;
  return r.conjugate().rotate(rate) + MotionVector{2 * own.x, 2 * own.y, 2 * own.z};
}

double SyntheticMotionSource::noise(MotionSensor sensor, double s, int axis) const {
  // A function of the reading's time, so that the same instant always reads the same.
  uint64_t key = uint64_t(std::llround(s * 1e6));
  uint64_t bits =
      splitmix(script_.seed ^ splitmix(key * 4 + uint64_t(axis)) ^ (uint64_t(sensor) << 56));
  double u1 = unit(bits), u2 = unit(splitmix(bits));
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

MotionVector SyntheticMotionSource::reading(MotionSensor sensor, double s) const {
  switch (sensor) {
    case MotionSensor::Gyroscope: {
      MotionVector v = rateAt(s) + script_.gyroscopeBias;
      if (script_.gyroscopeNoise > 0)
        v = v + MotionVector{noise(sensor, s, 0), noise(sensor, s, 1), noise(sensor, s, 2)} *
                    script_.gyroscopeNoise;
      return v;
    }
    case MotionSensor::Accelerometer: {
      MotionVector v = MotionReadings::accelerometer(attitudeAt(s));
      if (script_.accelerometerNoise > 0)
        v = v + MotionVector{noise(sensor, s, 0), noise(sensor, s, 1), noise(sensor, s, 2)} *
                    script_.accelerometerNoise;
      return v;
    }
    case MotionSensor::Magnetometer:
      return MotionReadings::magnetometer(attitudeAt(s));
  }
  return {};
}

}  // namespace kit
