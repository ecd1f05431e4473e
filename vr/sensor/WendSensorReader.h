#pragma once

#include <memory>

#include "kit/motion/MotionManager.h"
#include "vr/sensor/pxm_sensor_sample.h"

namespace kit {
class OperationQueue;
}

// Starts the phone's motion sensors and hands every reading, as a pxm_sensor_sample, to
// pxm_sensor_feed, on a serial queue of its own.
class WendSensorReader {
 public:
  WendSensorReader();
  ~WendSensorReader();  // stop()
  WendSensorReader(const WendSensorReader&) = delete;
  WendSensorReader& operator=(const WendSensorReader&) = delete;

  // Starts the sensors asked for at 100 Hz; false (after printing why) when one of them is
  // missing. What was started stays started: the caller stops the reader.
  bool InitSensors(bool accelerometer, bool magnetometer, bool gyroscope);
  // Stops the sensors and drains the queue: once it returns no reading is being handled or
  // will be.
  void stop();

  // A reading as the fusion takes it: nanosecond timestamps (truncated), the accelerometer
  // turned to point up (a phone lying face up reads (0, 0, +1)).
  static pxm_sensor_sample sampleFrom(const kit::AccelerometerData& data);
  static pxm_sensor_sample sampleFrom(const kit::GyroData& data);
  static pxm_sensor_sample sampleFrom(const kit::MagnetometerData& data);

  static constexpr double kUpdateInterval = 0.01;

 private:
  bool accelerometerOn_ = false, magnetometerOn_ = false, gyroscopeOn_ = false;
  std::shared_ptr<kit::OperationQueue> mpMotionEventQueue;
  std::unique_ptr<kit::MotionManager> mpSensorManager;
  // The last reading of each sensor, written on the queue.
  std::shared_ptr<const kit::AccelerometerData> mpAccelerometerData;
  std::shared_ptr<const kit::MagnetometerData> mpMagnetometerData;
  std::shared_ptr<const kit::GyroData> mpGyroscopeData;
};
