#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MotionTestSupport.h"
#include "kit/motion/DesktopMotionSource.h"
#include "kit/motion/ReplayMotionSource.h"
#include "kit/motion/SyntheticMotionSource.h"
#include "kit/testing/TempDir.h"

namespace kit {
namespace {

using motion_test::MotionTest;
using motion_test::Recorder;
using motion_test::vectorNear;

constexpr double kDegree = std::numbers::pi / 180;

// Where the screen's back looks (device -z) in the world.
MotionVector forward(const MotionQuaternion& attitude) {
  return attitude.rotate({0, 0, -1});
}

// Integrates gyroscope readings at `step` from 0 to `until` (each reading covers the step
// before it).
MotionQuaternion integrateGyro(const SyntheticMotionSource& source, double until, double step) {
  MotionQuaternion q = source.attitudeAt(0);
  int n = int(std::lround(until / step));
  for (int i = 1; i <= n; ++i) {
    MotionVector rate = source.reading(MotionSensor::Gyroscope, i * step);
    q = (q * MotionQuaternion::fromRotationVector(rate * step)).normalized();
  }
  return q;
}

TEST(SyntheticMotionSourceTest, ScriptedTurnsMoveTheTruthAndTheReadings) {
  // Turn right 30 degrees in a second, then tilt the view up 30 degrees in a second.
  MotionScript script;
  script.turn({-30 * kDegree, 0, 0}, 1).turn({0, -30 * kDegree, 0}, 1);
  SyntheticMotionSource source(script);
  EXPECT_DOUBLE_EQ(source.duration(), 2);

  const struct {
    double at;
    MotionVector forward, accelerometer, gyro;
  } rows[] = {
      {0, {0, 1, 0}, {-1, 0, 0}, {}},  // landscape, looking north
      {0.01,
       {std::sin(0.3 * kDegree), std::cos(0.3 * kDegree), 0},
       {-1, 0, 0},
       {-30 * kDegree, 0, 0}},
      {1,
       {0.5, std::sqrt(3) / 2, 0},
       {-1, 0, 0},
       {-30 * kDegree, 0, 0}},  // the reading at 1 s ends the turn
      {2, {0.5 * std::sqrt(3) / 2, 0.75, 0.5}, {-std::sqrt(3) / 2, 0, 0.5}, {0, -30 * kDegree, 0}},
      {5, {0.5 * std::sqrt(3) / 2, 0.75, 0.5}, {-std::sqrt(3) / 2, 0, 0.5}, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.at);
    EXPECT_TRUE(vectorNear(forward(source.attitudeAt(r.at)), r.forward, 1e-9));
    EXPECT_TRUE(
        vectorNear(source.reading(MotionSensor::Accelerometer, r.at), r.accelerometer, 1e-9));
    EXPECT_TRUE(vectorNear(source.reading(MotionSensor::Gyroscope, r.at), r.gyro, 1e-12));
  }
  // Lying face up, the phone reads gravity straight down its back.
  MotionScript flat;
  flat.start = MotionQuaternion::identity();
  EXPECT_TRUE(vectorNear(SyntheticMotionSource(flat).reading(MotionSensor::Accelerometer, 1),
                         {0, 0, -1}, 1e-12));
}

TEST(SyntheticMotionSourceTest, GyroscopeReadingsIntegrateToTheTruthWithAWobble) {
  MotionScript script;
  script.tremor = 0.5 * kDegree;
  script.still(0.5).turn({0.3, -0.2, 0.1}, 1).still(0.5);
  SyntheticMotionSource source(script);
  MotionQuaternion integrated = integrateGyro(source, 2, 0.0005);
  EXPECT_LT((integrated.conjugate() * source.attitudeAt(2)).angle(), 2e-4);
}

TEST(SyntheticMotionSourceTest, NoiseAndBiasAreSeededAndOfTheirSize) {
  MotionScript script;
  script.gyroscopeBias = {0.01, -0.02, 0.005};
  script.gyroscopeNoise = 0.003;
  script.accelerometerNoise = 0.02;
  SyntheticMotionSource a(script), b(script);
  script.seed = 2;
  SyntheticMotionSource other(script);

  const int n = 5000;
  double mean[3] = {0, 0, 0}, square = 0, accelSquare = 0;
  int same = 0;
  for (int i = 1; i <= n; ++i) {
    double t = i * 0.01;
    MotionVector g = a.reading(MotionSensor::Gyroscope, t);
    EXPECT_TRUE(vectorNear(g, b.reading(MotionSensor::Gyroscope, t), 0));
    if (vectorNear(g, other.reading(MotionSensor::Gyroscope, t), 1e-12)) ++same;
    mean[0] += g.x / n;
    mean[1] += g.y / n;
    mean[2] += g.z / n;
    square += std::pow(g.x - 0.01, 2) / n;
    accelSquare += std::pow(a.reading(MotionSensor::Accelerometer, t).y, 2) / n;
  }
  EXPECT_EQ(same, 0);
  EXPECT_NEAR(mean[0], 0.01, 2e-4);
  EXPECT_NEAR(mean[1], -0.02, 2e-4);
  EXPECT_NEAR(mean[2], 0.005, 2e-4);
  EXPECT_NEAR(std::sqrt(square), 0.003, 2e-4);
  EXPECT_NEAR(std::sqrt(accelSquare), 0.02, 1e-3);
}

class ReplayMotionSourceTest : public MotionTest {};

TEST_F(ReplayMotionSourceTest, DeliversEachReadingAtItsTimeAfterTheStart) {
  auto source = ReplayMotionSource::fromText(
      "time,kind,x,y,z\n"
      "# a phone on a table, then picked up\n"
      "0.000,accelerometer,0,0,-1\n"
      "0.012,gyroscope,0.1,0.2,0.3\n"
      "\n"
      "0.020,0,0.1,0,-0.99\r\n"
      "0.025,gyro, 0.4 ,0.5,0.6\n"
      "0.030,compass,1,2,3\n"
      "0.040,accel,1,2\n"
      "oops\n"
      "0.050,mag,20,0,-40\n");
  ASSERT_TRUE(source);
  EXPECT_EQ(source->skippedLines(), 3);
  EXPECT_EQ(source->readingCount(MotionSensor::Accelerometer), 2u);
  EXPECT_EQ(source->readingCount(MotionSensor::Gyroscope), 2u);
  EXPECT_TRUE(source->hasSensor(MotionSensor::Magnetometer));

  MotionManager manager(source);
  Recorder rec;
  manager.startAccelerometerUpdates(queue_, rec.accelerometer());
  manager.startGyroUpdates(queue_, rec.gyro());
  clock_->advance(0.015);
  ASSERT_TRUE(manager.deliverDue());
  auto all = rec.records();
  ASSERT_EQ(all.size(),
            2u);  // the one at 0 and the gyroscope's at 0.012: the interval plays no part
  EXPECT_EQ(all[0].sensor, MotionSensor::Accelerometer);
  EXPECT_NEAR(all[0].timestamp, 1000.0, 1e-9);
  EXPECT_TRUE(vectorNear(all[1].value, {0.1, 0.2, 0.3}, 0));
  EXPECT_NEAR(all[1].timestamp, 1000.012, 1e-9);

  clock_->advance(1);
  ASSERT_TRUE(manager.deliverDue());
  all = rec.records();
  ASSERT_EQ(all.size(), 4u);  // the recording has ended; the magnetometer was not started
  EXPECT_TRUE(vectorNear(all[2].value, {0.1, 0, -0.99}, 0));
  EXPECT_TRUE(vectorNear(all[3].value, {0.4, 0.5, 0.6}, 0));
}

TEST_F(ReplayMotionSourceTest, FilesThatCannotBePlayedAreErrors) {
  Error error;
  EXPECT_FALSE(ReplayMotionSource::fromFile("/no/such/recording.csv", &error));
  EXPECT_EQ(error.domain, ReplayMotionSource::kErrorDomain);
  EXPECT_EQ(error.code, ReplayMotionSource::kUnreadable);

  kit::testing::TempDir dir("vrv-replay");
  auto path = dir.write("empty.csv", "time,kind,x,y,z\n# nothing recorded\n");
  EXPECT_FALSE(ReplayMotionSource::fromFile(path, &error));
  EXPECT_EQ(error.code, ReplayMotionSource::kNoReadings);
  path = dir.write("one.csv", "0.5,1,0,0,0.25\n");
  auto source = ReplayMotionSource::fromFile(path, &error);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->readingCount(MotionSensor::Gyroscope), 1u);
}

class DesktopMotionSourceTest : public MotionTest {
 protected:
  // Reads the gyroscope every 10 ms for `seconds`, integrating it from the source's attitude.
  MotionQuaternion run(DesktopMotionSource& source, double& t, double seconds, MotionQuaternion q) {
    for (int i = 0; i < int(std::lround(seconds / 0.01)); ++i) {
      t += 0.01;
      source.read(MotionSensor::Accelerometer, t);
      q = (q * MotionQuaternion::fromRotationVector(source.read(MotionSensor::Gyroscope, t) * 0.01))
              .normalized();
    }
    return q;
  }
};

TEST_F(DesktopMotionSourceTest, DragAndArrowsTurnTheHeadAndTheGyroscopeFollows) {
  DesktopMotionSource source;
  double t = 1000;
  source.begin(t);
  MotionQuaternion q = run(source, t, 0.1, source.attitude());
  EXPECT_TRUE(vectorNear(forward(q), {0, 1, 0}, 1e-12));

  // 120 points to the right: 30 degrees to the right.
  LookInput::shared().drag(120, 0);
  q = run(source, t, 0.1, q);
  EXPECT_NEAR(source.yaw(), -30 * kDegree, 1e-12);
  EXPECT_TRUE(vectorNear(forward(source.attitude()), {0.5, std::sqrt(3) / 2, 0}, 1e-9));
  EXPECT_TRUE(vectorNear(forward(q), forward(source.attitude()), 1e-9));

  // Up held for a third of a second: 30 degrees up at 90 degrees a second.
  LookInput::shared().setArrow(LookInput::Arrow::Up, true);
  q = run(source, t, 1.0 / 3 + 1e-9, q);
  LookInput::shared().setArrow(LookInput::Arrow::Up, false);
  q = run(source, t, 0.1, q);
  EXPECT_NEAR(source.pitch(), 30 * kDegree, 0.01 * kDegree * 90);
  EXPECT_TRUE(vectorNear(forward(q), forward(source.attitude()), 1e-9));
  // Gravity follows the tilt.
  EXPECT_TRUE(vectorNear(source.read(MotionSensor::Accelerometer, t),
                         MotionReadings::accelerometer(source.attitude()), 1e-12));
  EXPECT_NEAR(source.read(MotionSensor::Accelerometer, t).z, std::sin(source.pitch()), 1e-9);

  // Dragging far down stops short of straight down; dragging left comes back.
  LookInput::shared().drag(-120, 2000);
  run(source, t, 0.02, q);
  EXPECT_NEAR(source.pitch(), -DesktopMotionSource::kPitchLimit, 1e-12);
  EXPECT_NEAR(source.yaw(), 0, 1e-12);
}

TEST_F(DesktopMotionSourceTest, ThroughTheManagerDragsBecomeReadings) {
  auto source = std::make_shared<DesktopMotionSource>();
  LookInput::shared().drag(400, 0);  // before the sensors start: does not count
  MotionManager manager(source);
  Recorder rec;
  manager.startGyroUpdates(queue_, rec.gyro());
  clock_->advance(0.05);
  ASSERT_TRUE(manager.deliverDue());
  LookInput::shared().drag(-40, 0);  // 10 degrees to the left
  clock_->advance(0.05);
  ASSERT_TRUE(manager.deliverDue());
  double turned = 0;
  for (const auto& r : rec.records()) turned += r.value.x * 0.01;  // about the device's x: up
  EXPECT_NEAR(turned, 10 * kDegree, 1e-9);
  EXPECT_NEAR(source->yaw(), 10 * kDegree, 1e-12);
}

}  // namespace
}  // namespace kit
