#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kit {

enum class MotionSensor { Accelerometer = 0, Gyroscope = 1, Magnetometer = 2 };

struct MotionVector {
  double x = 0, y = 0, z = 0;

  MotionVector operator+(const MotionVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  MotionVector operator-(const MotionVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  MotionVector operator*(double s) const { return {x * s, y * s, z * s}; }
  double dot(const MotionVector& o) const { return x * o.x + y * o.y + z * o.z; }
  MotionVector cross(const MotionVector& o) const {
    return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
  }
  double length() const { return std::sqrt(dot(*this)); }
};

// A rotation as a unit quaternion (w the scalar part). Attitudes are device-to-world: the world
// has x to the east, y to the north and z up; the device has x to the right of the screen, y to
// its top and z out of it, as the phone's sensors do.
struct MotionQuaternion {
  double w = 1, x = 0, y = 0, z = 0;

  static MotionQuaternion identity() { return {}; }
  // The rotation by |v| radians about v.
  static MotionQuaternion fromRotationVector(const MotionVector& v) {
    double angle = v.length();
    if (angle < 1e-12) return {1, v.x / 2, v.y / 2, v.z / 2};
    double s = std::sin(angle / 2) / angle;
    return {std::cos(angle / 2), v.x * s, v.y * s, v.z * s};
  }
  // A phone held in landscape in front of the eyes, looking north: the device's x axis points
  // up, its screen faces the viewer and its y axis points to the viewer's left.
  static MotionQuaternion landscape() { return {0.5, 0.5, -0.5, 0.5}; }

  MotionQuaternion operator*(const MotionQuaternion& o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
  }
  MotionQuaternion conjugate() const { return {w, -x, -y, -z}; }
  MotionQuaternion normalized() const {
    double n = std::sqrt(w * w + x * x + y * y + z * z);
    return {w / n, x / n, y / n, z / n};
  }
  MotionVector rotate(const MotionVector& v) const {
    MotionQuaternion r = *this * MotionQuaternion{0, v.x, v.y, v.z} * conjugate();
    return {r.x, r.y, r.z};
  }
  // The rotation vector (axis times angle, the angle in [0, pi]).
  MotionVector rotationVector() const {
    MotionQuaternion q = w < 0 ? MotionQuaternion{-w, -x, -y, -z} : *this;
    double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    if (s < 1e-12) return {2 * q.x, 2 * q.y, 2 * q.z};
    double angle = 2 * std::atan2(s, q.w);
    return {q.x / s * angle, q.y / s * angle, q.z / s * angle};
  }
  double angle() const { return rotationVector().length(); }
};

// What the phone measures, in its units and conventions: the accelerometer in g pointing along
// gravity (a phone lying face up reads (0, 0, -1)), the gyroscope in rad/s about the device
// axes (right-handed), the magnetometer in microtesla.
struct MotionReadings {
  static MotionVector accelerometer(const MotionQuaternion& attitude) {
    return attitude.conjugate().rotate({0, 0, -1});
  }
  // The earth's field where the north is y: about 22 uT north and 42 uT down.
  static MotionVector magnetometer(const MotionQuaternion& attitude) {
    return attitude.conjugate().rotate({0, 22, -42});
  }
};

// Where readings come from. The motion manager asks one source for every sensor it runs, from
// its sensor thread, one call at a time, in time order.
class MotionSource {
 public:
  virtual ~MotionSource() = default;

  virtual bool hasSensor(MotionSensor sensor) const = 0;
  // Called when the manager's first updates start: clock time `t` is the source's time 0.
  virtual void begin(double t) { origin_ = t; }
  double origin() const { return origin_; }

  // How one sensor's updates go: every `interval` seconds from clock time `start` (when they
  // started or the interval last changed), `delivered` readings since then; the last reading
  // delivered was at clock time `last` (-inf before the first).
  struct Schedule {
    double start = 0;
    double interval = 0.01;
    uint64_t delivered = 0;
    double last = -std::numeric_limits<double>::infinity();
  };
  // Clock time of the next reading of `sensor`; +inf when there will be none (a recording
  // that has ended). Sampled sources read on the update grid.
  virtual double nextTime(MotionSensor sensor, const Schedule& schedule) const {
    (void)sensor;
    return schedule.start + double(schedule.delivered + 1) * schedule.interval;
  }
  // The reading of `sensor` at clock time `t` (a time nextTime gave).
  virtual MotionVector read(MotionSensor sensor, double t) = 0;

  static constexpr double kNever = std::numeric_limits<double>::infinity();

 protected:
  double origin_ = 0;
};

}  // namespace kit
