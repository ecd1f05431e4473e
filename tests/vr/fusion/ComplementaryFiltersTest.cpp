#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FusionTestSupport.h"
#include "vr/fusion/pxm_sensor_deal_eca.h"
#include "vr/fusion/pxm_sensor_deal_eca_sync.h"

namespace {

using fusion_test::kDegree;
using fusion_test::ManualClockTest;

class ComplementaryFiltersTest : public ManualClockTest {};

double tiltError(const pxm::Quatd& q, Vec3d measured) {
  measured.normalize();
  Vec3d g = pxm::gravityOf(q);
  g.normalize();
  return std::acos(std::min(1.0, Vec3d::dot(g, measured)));
}

// Both filters pull their gravity direction to the accelerometer's while the phone keeps still.
TEST_F(ComplementaryFiltersTest, BothFindGravityFromAnyStart) {
  const float s = float(std::sin(40 * kDegree)), c = float(std::cos(40 * kDegree));
  std::unique_ptr<pxm_sensor_deal> filters[] = {std::make_unique<pxm_sensor_deal_eca_sync>(),
                                                std::make_unique<pxm_sensor_deal_eca>()};
  for (auto& f : filters) {
    SCOPED_TRACE(f->type());
    int64_t t = 1'000'000'000;
    for (int i = 0; i < 1000; ++i, t += 10'000'000) {
      f->process({kPxmSensorAccelerometer, t, s, 0, c});
      f->process({kPxmSensorGyroscope, t, 0, 0, 0});
    }
    const pxm::Quatd& q = f->type() == 2 ? static_cast<pxm_sensor_deal_eca_sync&>(*f).attitude()
                                         : static_cast<pxm_sensor_deal_eca&>(*f).attitude();
    EXPECT_LT(tiltError(q, {s, 0, c}), 1 * kDegree);
    // The orientation comes out as w, x, y, z in the four outputs.
    float x, y, z, w;
    f->getOrientation(0, x, y, z, w);
    EXPECT_FLOAT_EQ(x, float(q.w));
    EXPECT_FLOAT_EQ(y, float(q.x));
  }
}

TEST_F(ComplementaryFiltersTest, SyncFilterWaitsForTheAccelerometerAndHoldsASlowPrediction) {
  pxm_sensor_deal_eca_sync f;
  f.process({kPxmSensorGyroscope, 10, 1, 0, 0});
  f.process({kPxmSensorGyroscope, 20, 1, 0, 0});
  EXPECT_EQ(f.attitude().w, 1);  // nothing moved without an accelerometer reading
  EXPECT_EQ(f.attitude().x, 0);

  f.process({kPxmSensorAccelerometer, 30, 0, 0, 1});
  float first[4], second[4];
  f.getOrientation(0, first[0], first[1], first[2], first[3]);  // the first call takes q
  // A turn slower than 0.028 rad/s keeps the previous prediction.
  for (int i = 1; i <= 10; ++i) f.process({kPxmSensorGyroscope, 30 + i * 10'000'000, 0, 0, 0.02f});
  f.getOrientation(0, second[0], second[1], second[2], second[3]);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(first[k], second[k]);
  EXPECT_NE(f.attitude().z, 0);  // while q itself turned
  // A faster one predicts ahead of q.
  for (int i = 11; i <= 20; ++i) f.process({kPxmSensorGyroscope, 30 + i * 10'000'000, 0, 0, 1});
  f.getOrientation(0, second[0], second[1], second[2], second[3]);
  EXPECT_GT(second[3], float(f.attitude().z));
}

TEST_F(ComplementaryFiltersTest, AnAccelerometerWithoutDirectionIsReportedAndSkipped) {
  pxm_sensor_deal_eca_sync sync;
  pxm_sensor_deal_eca eca;
  ::testing::internal::CaptureStdout();
  sync.process({kPxmSensorAccelerometer, 10, 0, 0, 0});
  sync.process({kPxmSensorGyroscope, 20, 0, 0, 0});
  eca.process({kPxmSensorAccelerometer, 10, 0, 0, 0});
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "error\nerror\n");
  EXPECT_FALSE(std::isnan(sync.attitude().w));
  EXPECT_FALSE(std::isnan(eca.attitude().w));
}

}  // namespace
