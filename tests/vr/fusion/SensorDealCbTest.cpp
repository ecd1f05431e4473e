#include "vr/fusion/pxm_sensor_deal_cb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FusionTestSupport.h"

namespace {

using fusion_test::angleBetween;
using fusion_test::kDegree;
using fusion_test::ManualClockTest;
using fusion_test::viewOfDeal;

class SensorDealCbTest : public ManualClockTest {
 protected:
  void accel(float x, float y, float z) {
    deal_.process({kPxmSensorAccelerometer, int64_t(clock_->now() * 1e9), x, y, z});
  }
  void gyro(float x, float y, float z) {
    deal_.process({kPxmSensorGyroscope, int64_t(clock_->now() * 1e9), x, y, z});
  }
  void tick() { clock_->advance(0.01); }

  pxm_sensor_deal_cb deal_;
};

TEST_F(SensorDealCbTest, NotReadyUntilGravityWhateverTheGyroscopeDid) {
  for (int i = 0; i < 20; ++i, tick()) gyro(1, 2, 3);
  deal_.process({7, int64_t(clock_->now() * 1e9), 1, 1, 1});  // no such sensor: ignored
  float x = 9, y = 9, z = 9, w = 9;
  deal_.getOrientation(0.0167, x, y, z, w);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(z, 0);
  EXPECT_EQ(w, 1);
  float a = 9, b = 9, c = 9;
  deal_.getVector(a, b, c);
  EXPECT_EQ(a + b + c, 0);
  EXPECT_EQ(deal_.type(), 4);

  accel(0, 0, 1);
  deal_.getOrientation(0.0167, x, y, z, w);
  EXPECT_NE(w, 1);  // lying face up: a quarter turn from the renderer's rest
}

TEST_F(SensorDealCbTest, BiasCountsAfterThirtyUpdatesAndRampsToFullOverAHundred) {
  const std::array<float, 3> bias{0.01f, -0.005f, 0.002f};
  const struct {
    uint32_t updates;
    float share;
  } cases[] = {{10, 0},    {29, 0},      {30, 0},  {31, 0.01f},
               {80, 0.5f}, {129, 0.99f}, {130, 1}, {200, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.updates);
    pxm_sensor_deal_cb deal;
    auto stamp = [&] { return int64_t(clock_->now() * 1e9); };
    for (int i = 0; i < 3; ++i, clock_->advance(0.01)) deal.process({0, stamp(), 0, 0, 1});
    // A still gyroscope: every sample from the third on is a bias update.
    for (uint32_t i = 0; i < c.updates + 2; ++i, clock_->advance(0.01))
      deal.process({1, stamp(), bias[0], bias[1], bias[2]});
    ASSERT_EQ(deal.biasEstimator().biasUpdateCount(), c.updates);
    const auto& learnt = deal.biasEstimator().bias();
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(learnt[k], bias[k], 1e-8);
      EXPECT_NEAR(deal.appliedBias()[k], c.share * learnt[k], 1e-9);
    }
    double corrected = 0;
    for (int k = 0; k < 3; ++k) corrected += std::pow(double(bias[k] - deal.appliedBias()[k]), 2);
    EXPECT_NEAR(deal.correctedRate(), std::sqrt(corrected), 1e-9);
  }
}

TEST_F(SensorDealCbTest, PredictionReachesFromTheLastGyroscopeArrivalAndStopsAt60ms) {
  accel(0, 0, 1);
  gyro(0.5f, -0.3f, 0.8f);
  tick();
  gyro(0.5f, -0.3f, 0.8f);  // arrives now
  const struct {
    double later, ahead, dt;
  } cases[] = {
      {0, 0.0167, 0.0167}, {0.02, 0.0167, 0.0367}, {0.05, 0.0167, 0.06},
      {10, 0.0167, 0.06},  // a stale reading cannot push the prediction further
      {0, -0.5, 0},
  };
  double arrival = clock_->now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.later);
    clock_->set(arrival + c.later);
    float x, y, z, w;
    deal_.getOrientation(c.ahead, x, y, z, w);
    auto q = deal_.filter().predictedQuaternion(c.dt);
    EXPECT_EQ(deal_.lastQuaternion(), q);
    float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    EXPECT_FLOAT_EQ(x, q[3] / n);
    EXPECT_FLOAT_EQ(y, q[0] / n);
    EXPECT_FLOAT_EQ(z, q[1] / n);
    EXPECT_FLOAT_EQ(w, q[2] / n);
  }
}

// The accelerometer arrives in g and enters the filters in m/s^2: a still phone's norm matches
// the filter's gravity, so its noise is the smallest from the first sample on.
TEST_F(SensorDealCbTest, AccelerometerEntersTheFilterInMetresPerSecondSquared) {
  accel(0, 0, 1);
  EXPECT_NEAR(deal_.filter().accelNoiseSigma(), 0.75, 1e-4);
  tick();
  accel(0, 0, 1.2f);  // 0.2 g is a jolt of 2 m/s^2
  EXPECT_NEAR(deal_.filter().accelNoiseSigma(), 7.0, 1e-6);
}

// A head turning slowly and steadily looks to the steadiness tests just like a gyroscope bias;
// it must not be learnt as one, or the view would stop following the head. A real bias still is.
TEST_F(SensorDealCbTest, SlowSteadyTurnIsNotLearntButABiasIs) {
  const double origin = clock_->now();
  {
    kit::MotionScript script;
    script.gyroscopeNoise = 0.001;
    script.accelerometerNoise = 0.002;
    script.still(2).turn({-3 * kDegree, 0, 0}, 60).still(1);
    kit::SyntheticMotionSource source(script);
    fusion_test::feed(deal_, source, *clock_, origin, 0, 63);
    for (float b : deal_.appliedBias()) EXPECT_LT(std::abs(b), 0.002);
    // Turned right by 180 degrees: the view looks back along +z. (Learnt, the turn would have
    // stopped after a few degrees; what is left is the bias guessed from the noise of the still
    // start, which stays while the head moves.)
    auto view = viewOfDeal(deal_, 0.0167);
    EXPECT_LT(angleBetween(view.forward, {0, 0, 1}), 5 * kDegree);
    EXPECT_LT(angleBetween(view.up, {0, 1, 0}), 1 * kDegree);
  }
  {
    pxm_sensor_deal_cb deal;
    kit::MotionScript script;
    script.gyroscopeBias = {0.01, 0, 0};  // 0.57 degrees a second about the vertical
    script.gyroscopeNoise = 0.001;
    script.accelerometerNoise = 0.002;
    script.still(70);
    kit::SyntheticMotionSource source(script);
    double start = clock_->now();
    fusion_test::feed(deal, source, *clock_, start, 0, 10);
    EXPECT_NEAR(deal.appliedBias()[0], 0.01, 0.002);
    auto before = viewOfDeal(deal, 0);
    fusion_test::feed(deal, source, *clock_, start, 10, 70);
    auto after = viewOfDeal(deal, 0);
    EXPECT_LT(angleBetween(before.forward, after.forward), 1 * kDegree);  // per minute
  }
}

}  // namespace
