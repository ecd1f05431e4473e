#pragma once

#include <functional>
#include <memory>

#include "kit/core/Error.h"
#include "kit/motion/MotionSource.h"

namespace kit {

class Clock;
class OperationQueue;

// One reading of each sensor; `timestamp` is the clock's monotonic seconds when it was taken.
struct Acceleration {
  double x = 0, y = 0, z = 0;  // g, along gravity
};
struct RotationRate {
  double x = 0, y = 0, z = 0;  // rad/s
};
struct MagneticField {
  double x = 0, y = 0, z = 0;  // microtesla
};
struct AccelerometerData {
  Acceleration acceleration;
  double timestamp = 0;
};
struct GyroData {
  RotationRate rotationRate;
  double timestamp = 0;
};
struct MagnetometerData {
  MagneticField magneticField;
  double timestamp = 0;
};

// The phone's motion sensors: accelerometer, gyroscope and magnetometer readings at a set
// interval, from a source (a phone held still, a recording, scripted motion, or the desktop's
// mouse and arrow keys), handed to a handler on an operation queue. A thread of the manager's
// own takes the readings on the clock's time; with a manual clock they come as the test moves it.
//
// Start and stop may be called from any thread, also twice. Stopping a sensor waits for a
// handler of it that is running on another thread, so that nothing of it runs after stop
// returns; readings already queued and not yet started are dropped when their turn comes.
class MotionManager {
 public:
  template <typename Data>
  using Handler = std::function<void(std::shared_ptr<const Data> data, const Error* error)>;
  using AccelerometerHandler = Handler<AccelerometerData>;
  using GyroHandler = Handler<GyroData>;
  using MagnetometerHandler = Handler<MagnetometerData>;

  // `source` null: the default source (below); `clock` null: the process clock, kit::clock().
  explicit MotionManager(std::shared_ptr<MotionSource> source = nullptr,
                         std::shared_ptr<Clock> clock = nullptr);
  ~MotionManager();  // stops every sensor
  MotionManager(const MotionManager&) = delete;
  MotionManager& operator=(const MotionManager&) = delete;

  bool isAccelerometerAvailable() const;
  bool isGyroAvailable() const;
  bool isMagnetometerAvailable() const;

  // Seconds between readings (default 0.01: 100 Hz); at least 0.001.
  void setAccelerometerUpdateInterval(double seconds);
  void setGyroUpdateInterval(double seconds);
  void setMagnetometerUpdateInterval(double seconds);
  double accelerometerUpdateInterval() const;
  double gyroUpdateInterval() const;
  double magnetometerUpdateInterval() const;

  // Starts a sensor (nothing when the source lacks it); a started one gets the new queue and
  // handler.
  void startAccelerometerUpdates(std::shared_ptr<OperationQueue> queue,
                                 AccelerometerHandler handler);
  void startGyroUpdates(std::shared_ptr<OperationQueue> queue, GyroHandler handler);
  void startMagnetometerUpdates(std::shared_ptr<OperationQueue> queue, MagnetometerHandler handler);
  bool isAccelerometerActive() const;
  bool isGyroActive() const;
  bool isMagnetometerActive() const;
  void stopAccelerometerUpdates();
  void stopGyroUpdates();
  void stopMagnetometerUpdates();

  const std::shared_ptr<MotionSource>& source() const;

  // Queues every reading due at the clock's current time and waits (up to `timeout` real
  // seconds) until the handlers have run. For tests on a manual clock; never call it from a
  // handler's queue.
  bool deliverDue(double timeout = 5);
  // The same for every manager alive.
  static bool deliverAllDue(double timeout = 5);

  // The source a manager made without one uses: the factory's when one is set; otherwise the
  // setting "motion.source" (environment VRV_MOTION_SOURCE): "still", "desktop" or
  // "replay:<file>"; otherwise the desktop source while a window feeds LookInput, else still.
  using SourceFactory = std::function<std::shared_ptr<MotionSource>()>;
  static void setDefaultSourceFactory(SourceFactory factory);
  static std::shared_ptr<MotionSource> makeDefaultSource();

  static constexpr double kDefaultUpdateInterval = 0.01;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace kit
