#include "vr/fusion/pxm_sensor_tune.h"

#include <gtest/gtest.h>

#include "FusionTestSupport.h"

namespace {

using fusion_test::ManualClockTest;

class SensorTuneTest : public ManualClockTest {
 protected:
  pxm_sensor_sample gyro(float rate) { return {kPxmSensorGyroscope, stamp(), rate, 0, 0}; }
  pxm_sensor_sample accel() { return {kPxmSensorAccelerometer, stamp(), 0.01f, 0.02f, 0.99f}; }
  int64_t stamp() const { return int64_t(clock_->now() * 1e9); }
  // Quiet gyroscope samples every 10 ms for `seconds`.
  void keepStill(double seconds) {
    for (int i = 0; i < int(seconds * 100 + 0.5); ++i) {
      clock_->advance(0.01);
      tune_.addSample(gyro(0.001f));
    }
  }
  pxm_sensor_tune tune_;
};

TEST_F(SensorTuneTest, RefusesSamplesWithoutRoomAndOfUnknownKinds) {
  EXPECT_FALSE(tune_.addSample(accel()));  // before begin
  EXPECT_FALSE(tune_.clearCounts());
  for (int limit : {0, 1001, -3}) {
    tune_.setLimit(limit);
    EXPECT_FALSE(tune_.begin());
    EXPECT_FALSE(tune_.isReady());
  }
  tune_.resetLimit();
  ASSERT_TRUE(tune_.begin());
  keepStill(2.5);
  EXPECT_TRUE(tune_.addSample(accel()));
  for (int32_t type : {3, -1, 1000}) EXPECT_FALSE(tune_.addSample({type, stamp(), 1, 2, 3}));
  tune_.finish();
  EXPECT_FALSE(tune_.addSample(accel()));  // after finish
}

TEST_F(SensorTuneTest, CollectsAfterTwoStillSecondsAndMovementThrowsItAway) {
  tune_.setLimit(100);
  ASSERT_TRUE(tune_.begin());
  keepStill(2.0);
  EXPECT_LT(tune_.stillState(), 11);
  EXPECT_FALSE(tune_.addSample(accel()));  // not still for long enough yet
  keepStill(0.1);
  EXPECT_EQ(tune_.stillState(), pxm_sensor_tune::kStillStateCollecting);
  EXPECT_TRUE(tune_.addSample(accel()));
  EXPECT_TRUE(tune_.addSample(accel()));
  EXPECT_EQ(tune_.count(kPxmSensorAccelerometer), 2u);

  // 0.06 rad/s is movement: everything collected goes, and stillness starts over.
  EXPECT_FALSE(tune_.addSample(gyro(0.06f)));
  EXPECT_EQ(tune_.stillState(), 0);
  EXPECT_EQ(tune_.count(kPxmSensorAccelerometer), 0u);
  EXPECT_EQ(tune_.count(kPxmSensorGyroscope), 0u);
}

TEST_F(SensorTuneTest, FullRoomGoesToTheCallbackAndFinishAverages) {
  tune_.setLimit(3);
  ASSERT_TRUE(tune_.begin());
  int full = 0;
  tune_.setFullCallback([&](pxm_sensor_tune&, const pxm_sensor_sample& s) {
    if (s.type == kPxmSensorAccelerometer) ++full;
  });
  keepStill(2.1);  // fills the gyroscope's room with quiet samples too
  for (float z : {0.9f, 1.0f, 1.1f})
    EXPECT_TRUE(tune_.addSample({kPxmSensorAccelerometer, stamp(), 0, 0.5f, z}));
  EXPECT_TRUE(tune_.addSample(accel()));
  EXPECT_EQ(full, 1);
  tune_.finish();
  EXPECT_FALSE(tune_.isReady());
  pxm_sensor_tune::Triple a, m, g;
  tune_.getAverages(a, m, g);
  EXPECT_FLOAT_EQ(a[1], 0.5f);
  EXPECT_FLOAT_EQ(a[2], 1.0f);
  EXPECT_FLOAT_EQ(g[0], 0.001f);
  EXPECT_EQ(m, (pxm_sensor_tune::Triple{0, 0, 0}));  // nothing of the magnetometer
}

TEST_F(SensorTuneTest, ProgressCountsSixStillSecondsThenRefusesMore) {
  EXPECT_EQ(tune_.progress(), 0);
  ASSERT_TRUE(tune_.begin());
  tune_.addSample(gyro(0));
  EXPECT_EQ(tune_.progress(), 0);  // no still start yet
  tune_.addSample(gyro(0));        // the still start
  clock_->advance(3.0);
  EXPECT_EQ(tune_.progress(), 50);
  clock_->advance(3.0);
  EXPECT_EQ(tune_.progress(), 100);
  EXPECT_FALSE(tune_.addSample(gyro(0)));
}

}  // namespace
