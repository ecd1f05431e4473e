#include "vr/fusion/GyroscopeBiasEstimator.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using Triple = std::array<float, 3>;

TEST(LowPassFilterTest, FirstSampleIsTakenThenEachMovesByCoefficientTimesWeight) {
  LowPassFilter filter(0.5f);
  filter.addSample({4, -2, 8}, 10);
  EXPECT_EQ(filter.value(), (Triple{4, -2, 8}));
  filter.addSample({0, 2, 0}, 20, 0.5f);  // a = 0.25
  EXPECT_EQ(filter.value(), (Triple{3, -1, 6}));
  EXPECT_EQ(filter.sampleCount(), 2u);
  EXPECT_EQ(filter.lastTimestamp(), 20);
}

// A phone on a table: gravity in m/s^2 and a steady rate.
void still(GyroscopeBiasEstimator& e, const Triple& rate, int samples, int64_t& t) {
  for (int i = 0; i < samples; ++i, t += 10'000'000) {
    e.addAccel({0, 0, 9.81f}, t);
    e.addGyro(rate, t);
  }
}

TEST(GyroscopeBiasEstimatorTest, LearnsOnlyWhenBothSensorsAreSteadyAndTheRateIsSmall) {
  const struct {
    const char* name;
    std::function<void(GyroscopeBiasEstimator&, int64_t&)> run;
    bool learns;
  } cases[] = {
      {"still with a small bias",
       [](auto& e, int64_t& t) {
         still(e, {0.01f, 0, 0}, 50, t);
       },
       true},
      {"a steady rate at the threshold",
       [](auto& e, int64_t& t) {
         still(e, {0.035f, 0, 0}, 50, t);
       },
       false},
      {"a slow steady turn, 3 degrees a second",
       [](auto& e, int64_t& t) {
         still(e, {0.0524f, 0, 0}, 50, t);
       },
       false},
      {"a shaking gyroscope",
       [](auto& e, int64_t& t) {
         for (int i = 0; i < 50; ++i, t += 10'000'000) {
           e.addAccel({0, 0, 9.81f}, t);
           float r = i % 2 ? 0.024f : -0.024f;  // under the rate threshold, never steady
           e.addGyro({r, -r, 0}, t);
         }
       },
       false},
      {"a jolted accelerometer",
       [](auto& e, int64_t& t) {
         for (int i = 0; i < 50; ++i, t += 10'000'000) {
           e.addAccel({0, 0, i % 2 ? 16.0f : 4.0f}, t);
           e.addGyro({0.01f, 0, 0}, t);
         }
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GyroscopeBiasEstimator e;
    int64_t t = 1;
    c.run(e, t);
    EXPECT_EQ(e.biasUpdateCount() > 0, c.learns) << e.biasUpdateCount();
  }
}

TEST(GyroscopeBiasEstimatorTest, UpdatesStartOnTheThirdSteadySampleAndWeighByRate) {
  GyroscopeBiasEstimator e;
  int64_t t = 1;
  still(e, {0, 0, 0}, 2, t);
  EXPECT_EQ(e.biasUpdateCount(), 0u);
  still(e, {0, 0, 0}, 1, t);
  EXPECT_EQ(e.biasUpdateCount(), 1u);
  still(e, {0, 0, 0}, 9, t);
  EXPECT_EQ(e.biasUpdateCount(), 10u);
  EXPECT_EQ(e.bias(), (Triple{0, 0, 0}));

  // Half the threshold weighs 0.5: the bias moves a quarter of the way to the smoothed rate.
  const float rate = GyroscopeBiasEstimator::kGyroscopeForBiasThreshold / 2;
  e.addAccel({0, 0, 9.81f}, t);
  e.addGyro({rate, 0, 0}, t);
  EXPECT_EQ(e.biasUpdateCount(), 11u);
  EXPECT_FLOAT_EQ(e.bias()[0], 0.25f * (0.9f * rate));
}

}  // namespace
