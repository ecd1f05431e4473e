#pragma once

// Shared by the motion tests: a manual clock and a clean default source, and a handler that
// records what reaches it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/core/Clock.h"
#include "kit/core/LookInput.h"
#include "kit/core/OperationQueue.h"
#include "kit/core/Settings.h"
#include "kit/motion/MotionManager.h"

namespace kit::motion_test {

struct Record {
  MotionSensor sensor;
  double timestamp;
  MotionVector value;
};

// Collects the readings of any sensor; handlers run on the queue, the test reads after
// deliverDue.
class Recorder {
 public:
  MotionManager::AccelerometerHandler accelerometer() {
    return [this](std::shared_ptr<const AccelerometerData> d, const Error*) {
      add({MotionSensor::Accelerometer,
           d->timestamp,
           {d->acceleration.x, d->acceleration.y, d->acceleration.z}});
    };
  }
  MotionManager::GyroHandler gyro() {
    return [this](std::shared_ptr<const GyroData> d, const Error*) {
      add({MotionSensor::Gyroscope,
           d->timestamp,
           {d->rotationRate.x, d->rotationRate.y, d->rotationRate.z}});
    };
  }
  MotionManager::MagnetometerHandler magnetometer() {
    return [this](std::shared_ptr<const MagnetometerData> d, const Error*) {
      add({MotionSensor::Magnetometer,
           d->timestamp,
           {d->magneticField.x, d->magneticField.y, d->magneticField.z}});
    };
  }
  std::vector<Record> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }
  std::vector<Record> of(MotionSensor sensor) const {
    std::vector<Record> out;
    for (const auto& r : records())
      if (r.sensor == sensor) out.push_back(r);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 private:
  void add(const Record& r) {
    std::lock_guard lock(mutex_);
    records_.push_back(r);
  }
  mutable std::mutex mutex_;
  std::vector<Record> records_;
};

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>(1000.0);
    setClock(clock_);
    MotionManager::setDefaultSourceFactory(nullptr);
    Settings::shared().set("motion.source", std::nullopt);
    LookInput::shared().reset();
    queue_ = std::make_shared<OperationQueue>();
    queue_->setMaxConcurrentOperationCount(1);
  }
  void TearDown() override {
    MotionManager::setDefaultSourceFactory(nullptr);
    Settings::shared().set("motion.source", std::nullopt);
    LookInput::shared().reset();
    setClock(nullptr);
  }

  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<OperationQueue> queue_;
};

inline ::testing::AssertionResult vectorNear(const MotionVector& a, const MotionVector& b,
                                             double tolerance) {
  if (std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance &&
      std::abs(a.z - b.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << a.x << ", " << a.y << ", " << a.z << ") is not near (" << b.x << ", " << b.y
         << ", " << b.z << ")";
}

}  // namespace kit::motion_test
