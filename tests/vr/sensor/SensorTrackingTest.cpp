// Head tracking end to end: scripted motion through the motion manager, the sensor reader and
// the fusion object to the orientation the renderer reads, on a manual clock.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

#include "../fusion/FusionTestSupport.h"
#include "kit/core/RunLoop.h"
#include "kit/core/Settings.h"
#include "kit/motion/MotionManager.h"
#include "kit/motion/ReplayMotionSource.h"
#include "kit/motion/SyntheticMotionSource.h"
#include "vr/sensor/WendSensorReader.h"
#include "vr/sensor/pxm_sensor.h"

namespace {

using fusion_test::angleBetween;
using fusion_test::kDegree;
using fusion_test::viewOf;
using kit::MotionScript;
using kit::MotionVector;

constexpr float kC = 0.70710677f;

class SensorTrackingTest : public fusion_test::ManualClockTest {
 protected:
  void SetUp() override {
    ManualClockTest::SetUp();
    kit::Settings::shared().set("motion.source", std::nullopt);
    pxm_sensor_stop();
  }
  void TearDown() override {
    pxm_sensor_stop();
    kit::MotionManager::setDefaultSourceFactory(nullptr);
    ManualClockTest::TearDown();
  }
  void useScript(const MotionScript& script) {
    kit::MotionManager::setDefaultSourceFactory(
        [script] { return std::make_shared<kit::SyntheticMotionSource>(script); });
  }
  // Moves the clock in steps of 0.1 s, letting the sensors' readings reach the fusion.
  void run(double seconds) {
    for (int i = 0; i < int(std::lround(seconds * 10)); ++i) {
      clock_->advance(0.1);
      ASSERT_TRUE(kit::MotionManager::deliverAllDue());
    }
  }
  static std::array<float, 4> orientation() {
    std::array<float, 4> q{0, 0, 0, 0};
    EXPECT_EQ(pxm_sensor_predictedOrientation(q[0], q[1], q[2], q[3], 0.0167), 1);
    return q;
  }
};

TEST_F(SensorTrackingTest, ScriptedPosesGiveTheViewsTheyShould) {
  struct Pose {
    const char* name;
    MotionScript script;
    MotionVector forward;
    std::optional<MotionVector> up;
  };
  MotionScript faceUp;
  faceUp.start = kit::MotionQuaternion::identity();
  faceUp.still(1);
  MotionScript landscape;  // the accelerometer reads (1, 0, 0) once turned up
  landscape.still(1);
  MotionScript turnRight;
  turnRight.still(0.5).turn({-30 * kDegree, 0, 0}, 1).still(0.5);
  MotionScript pitchUp;
  pitchUp.still(0.5).turn({0, -30 * kDegree, 0}, 1).still(0.5);
  const double s = std::sin(30 * kDegree), c = std::cos(30 * kDegree);
  const Pose poses[] = {
      {"lying face up looks straight down", faceUp, {0, -1, 0}, std::nullopt},
      {"landscape is the identity view", landscape, {0, 0, -1}, MotionVector{0, 1, 0}},
      {"a 30 degree turn right in a second", turnRight, {s, 0, -c}, MotionVector{0, 1, 0}},
      {"a 30 degree pitch up", pitchUp, {0, s, -c}, MotionVector{0, c, s}},
  };
  for (const auto& pose : poses) {
    SCOPED_TRACE(pose.name);
    pxm_sensor_stop();
    useScript(pose.script);
    pxm_sensor_start(0);
    ASSERT_TRUE(pxm_sensor_hasReader());
    run(2);
    auto q = orientation();
    auto view = viewOf(q[0], q[1], q[2], q[3]);
    EXPECT_LT(angleBetween(view.forward, pose.forward), 0.5 * kDegree)
        << view.forward.x << ", " << view.forward.y << ", " << view.forward.z;
    if (pose.up) {
      EXPECT_LT(angleBetween(view.up, *pose.up), 0.5 * kDegree);
    }
  }
  // Landscape exactly: the identity quaternion (up to sign).
  pxm_sensor_stop();
  useScript(landscape);
  pxm_sensor_start(0);
  run(0.1);
  auto q = orientation();
  EXPECT_NEAR(std::abs(q[3]), 1, 1e-6);
}

TEST_F(SensorTrackingTest, BeforeGravityTheViewIsAQuarterTurnAboutX) {
  float x = 0, y = 0, z = 0, w = 1;
  pxm_sensor_frameChange(x, y, z, w);
  EXPECT_EQ(x, -kC);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(w, kC);

  pxm_sensor_start(1);  // no reader
  EXPECT_FALSE(pxm_sensor_hasReader());
  auto q = orientation();
  EXPECT_EQ(q, (std::array<float, 4>{-kC, 0, 0, kC}));
  EXPECT_EQ(pxm_sensor_feed(kPxmSensorGyroscope, 1, 0.4f, 0, 0), 1);
  EXPECT_EQ(orientation(), (std::array<float, 4>{-kC, 0, 0, kC}));
}

TEST_F(SensorTrackingTest, FusionObjectsByTypeNumber) {
  const struct {
    int type;
    bool made;
  } cases[] = {{4, true}, {2, true}, {1, true}, {3, false}, {0, false}, {5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(pxm_sensor_deal_create(c.type), c.made);
    EXPECT_EQ(pxm_sensor_deal_type(), c.made ? c.type : 0);
    float x = 7, y = 7, z = 7, w = 7;
    EXPECT_EQ(pxm_sensor_deal_orientation(x, y, z, w, 0), c.made ? 1 : 0);
    EXPECT_EQ(pxm_sensor_deal_process({kPxmSensorAccelerometer, 1, 0, 0, 1}), c.made ? 1 : 0);
    if (!c.made) {
      EXPECT_EQ(x + y + z + w, 28);  // nothing written
    }
  }
  // Asking for the type there is keeps the object and what it learnt.
  ASSERT_TRUE(pxm_sensor_deal_create(4));
  pxm_sensor_deal_process({kPxmSensorAccelerometer, 1, 1, 0, 0});
  ASSERT_TRUE(pxm_sensor_deal_create(4));
  EXPECT_NEAR(std::abs(orientation()[3]), 1, 1e-6);
  pxm_sensor_deal_destroy();
  EXPECT_EQ(pxm_sensor_deal_type(), 0);
}

TEST_F(SensorTrackingTest, StartTwiceKeepsTrackingAndStopTwiceIsHarmless) {
  MotionScript landscape;
  useScript(landscape);
  pxm_sensor_start(0);
  run(0.2);
  auto before = orientation();
  EXPECT_TRUE(pxm_sensor_tune_exists());
  pxm_sensor_start(0);  // same fusion object, same reader
  EXPECT_TRUE(pxm_sensor_hasReader());
  EXPECT_EQ(orientation(), before);
  pxm_sensor_stop();
  EXPECT_FALSE(pxm_sensor_hasReader());
  EXPECT_FALSE(pxm_sensor_tune_exists());
  EXPECT_EQ(pxm_sensor_deal_type(), 0);
  pxm_sensor_stop();
  float x = 5, y = 5, z = 5, w = 5;
  EXPECT_EQ(pxm_sensor_predictedOrientation(x, y, z, w, 0.0167), 0);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(pxm_sensor_feed(kPxmSensorAccelerometer, 1, 0, 0, 1), 0);
  EXPECT_EQ(pxm_sensor_tune_feed(kPxmSensorAccelerometer, 1, 0, 0, 1), 0);
}

TEST_F(SensorTrackingTest, MissingGyroscopeLeavesTrackingWithoutAReader) {
  kit::MotionManager::setDefaultSourceFactory(
      [] { return kit::ReplayMotionSource::fromText("0.01,0,0,0,-1\n"); });
  ::testing::internal::CaptureStdout();
  pxm_sensor_start(0);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WendSensorReader::InitSensors notAvailable == mpGyroscopeData\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("InitSensors error\n"), std::string::npos);
  EXPECT_FALSE(pxm_sensor_hasReader());
  EXPECT_EQ(pxm_sensor_deal_type(), 4);
  run(0.5);  // the accelerometer was started and then stopped with the reader: nothing arrives
  EXPECT_EQ(orientation(), (std::array<float, 4>{-kC, 0, 0, kC}));
}

TEST(WendSensorReaderTest, ReadingsBecomeSamplesAsTheFusionTakesThem) {
  auto a = WendSensorReader::sampleFrom(kit::AccelerometerData{{0.1, -0.2, -1}, 7.9e-9});
  EXPECT_EQ(a.type, kPxmSensorAccelerometer);
  EXPECT_EQ(a.timestamp, 7);  // truncated, not rounded
  EXPECT_EQ(a.x, -0.1f);
  EXPECT_EQ(a.y, 0.2f);
  EXPECT_EQ(a.z, 1.0f);  // lying face up reads +1
  auto g = WendSensorReader::sampleFrom(kit::GyroData{{0.5, -0.25, 2}, 1234.5678901234});
  EXPECT_EQ(g.type, kPxmSensorGyroscope);
  EXPECT_EQ(g.timestamp, int64_t(1234.5678901234 * 1e9));
  EXPECT_EQ(g.x, 0.5f);
  EXPECT_EQ(g.y, -0.25f);
  auto m = WendSensorReader::sampleFrom(kit::MagnetometerData{{20, 0, -40}, 1});
  EXPECT_EQ(m.type, kPxmSensorMagnetometer);
  EXPECT_EQ(m.timestamp, 1'000'000'000);
  EXPECT_EQ(m.z, -40.0f);
}

// Tracking starts and stops over and over while readings flow and the render loop reads the
// orientation. Run it under ThreadSanitizer too, in a build configured with -DVRV_TSAN=ON.
TEST_F(SensorTrackingTest, StartAndStopWhileSamplesFlow) {
  MotionScript script;
  script.gyroscopeNoise = 0.01;
  script.tremor = 1 * kDegree;
  script.still(1000);
  useScript(script);
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::thread sensors([&] {
    while (!done) {
      clock_->advance(0.01);
      kit::MotionManager::deliverAllDue(1);
      ++rounds;
    }
  });
  for (int cycle = 0; cycle < 20; ++cycle) {
    pxm_sensor_start(0);
    int until = rounds + 5;
    int reads = 0;
    float x, y, z, w;
    EXPECT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
          pxm_sensor_predictedOrientation(x, y, z, w, 0.0167);
          ++reads;
          return rounds >= until;
        },
        10));
    EXPECT_GT(reads, 0);
    pxm_sensor_stop();
  }
  done = true;
  sensors.join();
  EXPECT_EQ(pxm_sensor_deal_type(), 0);
}

}  // namespace
