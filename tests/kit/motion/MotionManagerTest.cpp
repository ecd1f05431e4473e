#include "kit/motion/MotionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "MotionTestSupport.h"
#include "kit/core/RunLoop.h"
#include "kit/motion/DesktopMotionSource.h"
#include "kit/motion/ReplayMotionSource.h"
#include "kit/motion/SyntheticMotionSource.h"
#include "kit/testing/TempDir.h"

namespace kit {
namespace {

using motion_test::MotionTest;
using motion_test::Recorder;
using motion_test::vectorNear;

class MotionManagerTest : public MotionTest {};

TEST_F(MotionManagerTest, StillPhoneReadsGravityInLandscapeAt100Hz) {
  MotionManager manager(std::make_shared<StillMotionSource>());
  EXPECT_TRUE(manager.isAccelerometerAvailable());
  EXPECT_TRUE(manager.isGyroAvailable());
  EXPECT_DOUBLE_EQ(manager.gyroUpdateInterval(), 0.01);
  Recorder rec;
  manager.startAccelerometerUpdates(queue_, rec.accelerometer());
  manager.startGyroUpdates(queue_, rec.gyro());
  EXPECT_TRUE(manager.isAccelerometerActive());
  EXPECT_TRUE(manager.isGyroActive());
  EXPECT_FALSE(manager.isMagnetometerActive());

  ASSERT_TRUE(manager.deliverDue());
  EXPECT_TRUE(rec.records().empty());  // nothing is due at the start
  clock_->advance(0.1);
  ASSERT_TRUE(manager.deliverDue());
  auto all = rec.records();
  ASSERT_EQ(all.size(), 20u);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    // In time order, the accelerometer first among readings of the same instant.
    EXPECT_EQ(all[i].sensor, i % 2 == 0 ? MotionSensor::Accelerometer : MotionSensor::Gyroscope);
    EXPECT_NEAR(all[i].timestamp, 1000.0 + 0.01 * double(i / 2 + 1), 1e-9);
    EXPECT_TRUE(
        vectorNear(all[i].value, i % 2 == 0 ? MotionVector{-1, 0, 0} : MotionVector{}, 1e-12));
  }
}

TEST_F(MotionManagerTest, IntervalsSetTheRateOfEachSensor) {
  MotionManager manager(std::make_shared<StillMotionSource>());
  Recorder rec;
  manager.setGyroUpdateInterval(0.02);
  manager.setMagnetometerUpdateInterval(0);  // too short: the shortest there is
  EXPECT_DOUBLE_EQ(manager.magnetometerUpdateInterval(), 0.001);
  manager.setMagnetometerUpdateInterval(0.05);
  manager.startAccelerometerUpdates(queue_, rec.accelerometer());
  manager.startGyroUpdates(queue_, rec.gyro());
  manager.startMagnetometerUpdates(queue_, rec.magnetometer());
  clock_->advance(0.1);
  ASSERT_TRUE(manager.deliverDue());
  EXPECT_EQ(rec.of(MotionSensor::Accelerometer).size(), 10u);
  EXPECT_EQ(rec.of(MotionSensor::Gyroscope).size(), 5u);
  ASSERT_EQ(rec.of(MotionSensor::Magnetometer).size(), 2u);
  // The earth's field seen from a phone in landscape facing north.
  EXPECT_TRUE(vectorNear(rec.of(MotionSensor::Magnetometer)[0].value, {-42, 0, -22}, 1e-9));

  // A new interval counts from the last reading.
  manager.setAccelerometerUpdateInterval(0.05);
  rec.clear();
  clock_->advance(0.1);
  ASSERT_TRUE(manager.deliverDue());
  auto accel = rec.of(MotionSensor::Accelerometer);
  ASSERT_EQ(accel.size(), 2u);
  EXPECT_NEAR(accel[0].timestamp, 1000.15, 1e-9);
  EXPECT_NEAR(accel[1].timestamp, 1000.2, 1e-9);
}

TEST_F(MotionManagerTest, StopIsIdempotentAndEndsDelivery) {
  MotionManager manager(std::make_shared<StillMotionSource>());
  Recorder rec;
  manager.stopGyroUpdates();  // never started: nothing to stop
  manager.startGyroUpdates(queue_, rec.gyro());
  clock_->advance(0.05);
  ASSERT_TRUE(manager.deliverDue());
  EXPECT_EQ(rec.records().size(), 5u);
  manager.stopGyroUpdates();
  manager.stopGyroUpdates();
  EXPECT_FALSE(manager.isGyroActive());
  clock_->advance(0.05);
  ASSERT_TRUE(manager.deliverDue());
  EXPECT_EQ(rec.records().size(), 5u);

  // Started again, it reads from the new start.
  manager.startGyroUpdates(queue_, rec.gyro());
  clock_->advance(0.02);
  ASSERT_TRUE(manager.deliverDue());
  auto all = rec.records();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_NEAR(all[5].timestamp, 1000.11, 1e-9);
}

TEST_F(MotionManagerTest, ReadingsQueuedBeforeStopAreDropped) {
  MotionManager manager(std::make_shared<StillMotionSource>());
  Recorder rec;
  // A busy queue: the readings wait behind an operation that holds it.
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  queue_->addOperation([&] {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  });
  manager.startAccelerometerUpdates(queue_, rec.accelerometer());
  clock_->advance(0.1);
  EXPECT_FALSE(manager.deliverDue(0));  // queued behind the held operation
  manager.stopAccelerometerUpdates();
  {
    std::lock_guard lock(mutex);
    open = true;
  }
  cv.notify_all();
  queue_->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(rec.records().empty());
}

TEST_F(MotionManagerTest, StopWaitsForARunningHandlerExceptFromInsideIt) {
  MotionManager manager(std::make_shared<StillMotionSource>());
  std::mutex mutex;
  std::condition_variable cv;
  bool inHandler = false, release = false, handlerDone = false, stopReturned = false;
  bool stopReturnedBeforeHandlerEnded = false;
  manager.startGyroUpdates(queue_, [&](std::shared_ptr<const GyroData>, const Error*) {
    std::unique_lock lock(mutex);
    if (handlerDone) return;
    inHandler = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    stopReturnedBeforeHandlerEnded = stopReturned;
    handlerDone = true;
  });
  clock_->advance(0.01);
  std::thread deliver([&] { manager.deliverDue(); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return inHandler; }));
  }
  std::thread stopper([&] {
    manager.stopGyroUpdates();
    std::lock_guard lock(mutex);
    stopReturned = true;
  });
  {
    // Give the stop every chance to return early, then let the handler finish.
    std::unique_lock lock(mutex);
    EXPECT_FALSE(cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return stopReturned; }));
    release = true;
    cv.notify_all();
  }
  stopper.join();
  deliver.join();
  EXPECT_TRUE(handlerDone);
  EXPECT_FALSE(stopReturnedBeforeHandlerEnded);

  // A handler may stop its own sensor (and the manager) without waiting for itself.
  std::atomic<int> calls{0};
  manager.startAccelerometerUpdates(queue_,
                                    [&](std::shared_ptr<const AccelerometerData>, const Error*) {
                                      ++calls;
                                      manager.stopAccelerometerUpdates();
                                    });
  clock_->advance(0.05);
  ASSERT_TRUE(manager.deliverDue());
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(manager.isAccelerometerActive());
}

TEST_F(MotionManagerTest, StartingAgainHandsReadingsToTheNewHandler) {
  MotionManager manager(std::make_shared<StillMotionSource>());
  Recorder first, second;
  manager.startGyroUpdates(queue_, first.gyro());
  clock_->advance(0.03);
  ASSERT_TRUE(manager.deliverDue());
  manager.startGyroUpdates(queue_, second.gyro());
  clock_->advance(0.03);
  ASSERT_TRUE(manager.deliverDue());
  EXPECT_EQ(first.records().size(), 3u);
  ASSERT_EQ(second.records().size(), 3u);
  EXPECT_NEAR(second.records()[0].timestamp, 1000.04, 1e-9);  // the grid goes on
}

TEST_F(MotionManagerTest, MissingSensorsDoNotStart) {
  auto source = ReplayMotionSource::fromText("0.01,accelerometer,0,0,-1\n");
  ASSERT_TRUE(source);
  MotionManager manager(source);
  EXPECT_TRUE(manager.isAccelerometerAvailable());
  EXPECT_FALSE(manager.isGyroAvailable());
  EXPECT_FALSE(manager.isMagnetometerAvailable());
  Recorder rec;
  manager.startGyroUpdates(queue_, rec.gyro());
  EXPECT_FALSE(manager.isGyroActive());
  manager.startAccelerometerUpdates(nullptr, rec.accelerometer());  // no queue
  EXPECT_FALSE(manager.isAccelerometerActive());
}

TEST_F(MotionManagerTest, DefaultSourceFollowsFactorySettingAndWindow) {
  kit::testing::TempDir dir("vrv-motion-default");
  auto path = dir.write("replay.csv", "0.5,gyroscope,0,0,1\n");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<bool(const std::shared_ptr<MotionSource>&)> is;
  };
  auto still = [](const std::shared_ptr<MotionSource>& s) {
    return dynamic_cast<StillMotionSource*>(s.get()) != nullptr;
  };
  auto desktop = [](const std::shared_ptr<MotionSource>& s) {
    return dynamic_cast<DesktopMotionSource*>(s.get()) != nullptr;
  };
  auto replay = [](const std::shared_ptr<MotionSource>& s) {
    return dynamic_cast<ReplayMotionSource*>(s.get()) != nullptr;
  };
  const Case cases[] = {
      {"nothing said", [] {}, still},
      {"a window feeds the look input", [] { LookInput::shared().setAttached(true); }, desktop},
      {"setting still beats the window",
       [] {
         LookInput::shared().setAttached(true);
         Settings::shared().set("motion.source", "still");
       },
       still},
      {"setting desktop", [] { Settings::shared().set("motion.source", "desktop"); }, desktop},
      {"setting replay",
       [&] { Settings::shared().set("motion.source", "replay:" + path); }, replay},
      {"replay of a missing file",
       [] { Settings::shared().set("motion.source", "replay:/no/such/file.csv"); }, still},
      {"unknown setting", [] { Settings::shared().set("motion.source", "wobbly"); }, still},
      {"the factory first",
       [] {
         Settings::shared().set("motion.source", "still");
         MotionManager::setDefaultSourceFactory(
             [] { return std::make_shared<DesktopMotionSource>(); });
       },
       desktop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LookInput::shared().reset();
    Settings::shared().set("motion.source", std::nullopt);
    MotionManager::setDefaultSourceFactory(nullptr);
    c.arrange();
    MotionManager manager;
    EXPECT_TRUE(c.is(manager.source()));
  }
}

// Start, stop and delivery from several threads at once while the clock moves: run under
// ThreadSanitizer too.
TEST_F(MotionManagerTest, StartAndStopFromManyThreadsWhileReadingsFlow) {
  MotionManager manager(std::make_shared<StillMotionSource>());
  std::atomic<int> readings{0};
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done) {
      clock_->advance(0.01);
      MotionManager::deliverAllDue(1);
    }
  });
  std::vector<std::thread> togglers;
  for (int t = 0; t < 3; ++t) {
    togglers.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (t == 0)
          manager.startGyroUpdates(
              queue_, [&](std::shared_ptr<const GyroData>, const Error*) { ++readings; });
        else if (t == 1)
          manager.startAccelerometerUpdates(
              queue_, [&](std::shared_ptr<const AccelerometerData>, const Error*) { ++readings; });
        manager.isGyroActive();
        if (i % 3 == t) {
          manager.stopGyroUpdates();
          manager.stopAccelerometerUpdates();
        }
        std::this_thread::yield();
      }
    });
  }
  for (auto& t : togglers) t.join();
  manager.startGyroUpdates(queue_,
                           [&](std::shared_ptr<const GyroData>, const Error*) { ++readings; });
  int before = readings;
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return readings > before + 5; }, 10));
  done = true;
  mover.join();
  manager.stopGyroUpdates();
  manager.stopAccelerometerUpdates();
  int after = readings;
  clock_->advance(1);
  ASSERT_TRUE(manager.deliverDue());
  EXPECT_EQ(readings.load(), after);
}

}  // namespace
}  // namespace kit
