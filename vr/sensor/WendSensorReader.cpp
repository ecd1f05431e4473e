#include "vr/sensor/WendSensorReader.h"

#include <cstdint>
#include <cstdio>

#include "kit/core/OperationQueue.h"
#include "vr/sensor/pxm_sensor.h"

namespace {

void printLine(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

int64_t nanoseconds(double seconds) {
  return int64_t(seconds * 1e9);
}

void feed(const pxm_sensor_sample& s) {
  pxm_sensor_feed(s.type, s.timestamp, s.x, s.y, s.z);
}

}  // namespace

WendSensorReader::WendSensorReader() = default;

WendSensorReader::~WendSensorReader() {
  stop();
}

pxm_sensor_sample WendSensorReader::sampleFrom(const kit::AccelerometerData& data) {
  const auto& a = data.acceleration;
  return {kPxmSensorAccelerometer, nanoseconds(data.timestamp), float(-a.x), float(-a.y),
          float(-a.z)};
}

pxm_sensor_sample WendSensorReader::sampleFrom(const kit::GyroData& data) {
  const auto& r = data.rotationRate;
  return {kPxmSensorGyroscope, nanoseconds(data.timestamp), float(r.x), float(r.y), float(r.z)};
}

pxm_sensor_sample WendSensorReader::sampleFrom(const kit::MagnetometerData& data) {
  const auto& m = data.magneticField;
  return {kPxmSensorMagnetometer, nanoseconds(data.timestamp), float(m.x), float(m.y), float(m.z)};
}

bool WendSensorReader::InitSensors(bool accelerometer, bool magnetometer, bool gyroscope) {
  accelerometerOn_ = accelerometer;
  magnetometerOn_ = magnetometer;
  gyroscopeOn_ = gyroscope;

  mpMotionEventQueue = std::make_shared<kit::OperationQueue>();
  if (!mpMotionEventQueue) {
    printLine("WendSensorReader::InitSensors nil == mpMotionEventQueue");
    printLine("InitSensors error");
    return false;
  }
  mpMotionEventQueue->setMaxConcurrentOperationCount(1);
  mpMotionEventQueue->waitUntilAllOperationsAreFinished();

  mpSensorManager = std::make_unique<kit::MotionManager>();
  if (!mpSensorManager) {
    printLine("WendSensorReader::InitSensors nil == mpSensorManager");
    printLine("InitSensors error");
    return false;
  }

  if (accelerometerOn_) {
    if (!mpSensorManager->isAccelerometerAvailable()) {
      printLine("WendSensorReader::InitSensors notAvailable == mpAccelerometerData");
      printLine("InitSensors error");
      return false;
    }
    mpSensorManager->setAccelerometerUpdateInterval(kUpdateInterval);
    mpSensorManager->startAccelerometerUpdates(
        mpMotionEventQueue,
        [this](std::shared_ptr<const kit::AccelerometerData> data, const kit::Error*) {
          if (!data) return;
          mpAccelerometerData = data;
          feed(sampleFrom(*data));
        });
  }
  if (magnetometerOn_) {
    if (!mpSensorManager->isMagnetometerAvailable()) {
      printLine("WendSensorReader::InitSensors notAvailable == mpMagnetometerData");
      printLine("InitSensors error");
      return false;
    }
    mpSensorManager->setMagnetometerUpdateInterval(kUpdateInterval);
    mpSensorManager->startMagnetometerUpdates(
        mpMotionEventQueue,
        [this](std::shared_ptr<const kit::MagnetometerData> data, const kit::Error*) {
          if (!data) return;
          mpMagnetometerData = data;
          feed(sampleFrom(*data));
        });
  }
  if (gyroscopeOn_) {
    if (!mpSensorManager->isGyroAvailable()) {
      printLine("WendSensorReader::InitSensors notAvailable == mpGyroscopeData");
      printLine("InitSensors error");
      return false;
    }
    mpSensorManager->setGyroUpdateInterval(kUpdateInterval);
    mpSensorManager->startGyroUpdates(
        mpMotionEventQueue, [this](std::shared_ptr<const kit::GyroData> data, const kit::Error*) {
          if (!data) return;
          mpGyroscopeData = data;
          feed(sampleFrom(*data));
        });
  }
  return true;
}

void WendSensorReader::stop() {
  if (mpSensorManager) {
    // Each stop waits for a handler of its sensor that is running.
    if (mpSensorManager->isGyroActive()) mpSensorManager->stopGyroUpdates();
    if (mpSensorManager->isAccelerometerActive()) mpSensorManager->stopAccelerometerUpdates();
    if (mpSensorManager->isMagnetometerActive()) mpSensorManager->stopMagnetometerUpdates();
  }
  if (mpSensorManager && mpMotionEventQueue) mpMotionEventQueue->cancelAllOperations();
  // Nothing of the reader may run once it is gone, nor feed a fusion object about to be
  // destroyed.
  if (mpMotionEventQueue) mpMotionEventQueue->waitUntilAllOperationsAreFinished();
  mpSensorManager.reset();
  mpMotionEventQueue.reset();
  mpAccelerometerData.reset();
  mpMagnetometerData.reset();
  mpGyroscopeData.reset();
}
