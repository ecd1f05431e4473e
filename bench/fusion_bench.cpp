// What head tracking costs: reading the predicted orientation (the render loop does it once per
// frame, while the sensor queue fuses readings under the same lock), and fusing one reading.

#include <benchmark/benchmark.h>

#include <cmath>

#include "kit/core/Clock.h"
#include "vr/fusion/pxm_sensor_deal_cb.h"
#include "vr/sensor/pxm_sensor.h"

namespace {

int64_t nowNs() {
  return int64_t(kit::clock().now() * 1e9);
}

// Tracking without a reader, aligned and turning: every read runs the full prediction.
void BM_ReadOrientation(benchmark::State& state) {
  pxm_sensor_start(1);
  pxm_sensor_feed(kPxmSensorAccelerometer, nowNs(), 1, 0, 0);
  pxm_sensor_feed(kPxmSensorGyroscope, nowNs(), 0.3f, -0.2f, 0.1f);
  pxm_sensor_feed(kPxmSensorGyroscope, nowNs() + 10'000'000, 0.3f, -0.2f, 0.1f);
  float x, y, z, w;
  for (auto _ : state) {
    pxm_sensor_predictedOrientation(x, y, z, w, 0.0167);
    benchmark::DoNotOptimize(w);
  }
  pxm_sensor_stop();
}
BENCHMARK(BM_ReadOrientation);

// The same with the sensor reader running: readings at 100 Hz fused on its queue meanwhile.
void BM_ReadOrientationWhileTracking(benchmark::State& state) {
  pxm_sensor_start(0);
  float x, y, z, w;
  for (auto _ : state) {
    pxm_sensor_predictedOrientation(x, y, z, w, 0.0167);
    benchmark::DoNotOptimize(w);
  }
  pxm_sensor_stop();
}
BENCHMARK(BM_ReadOrientationWhileTracking)->UseRealTime()->MinTime(1.0);

void BM_FuseAccelerometer(benchmark::State& state) {
  pxm_sensor_deal_cb deal;
  int64_t t = nowNs();
  int i = 0;
  for (auto _ : state) {
    float wobble = 0.01f * float(i++ % 7);
    deal.process({kPxmSensorAccelerometer, t, 1, wobble, 0.02f});
    t += 10'000'000;
  }
}
BENCHMARK(BM_FuseAccelerometer);

void BM_FuseGyroscope(benchmark::State& state) {
  pxm_sensor_deal_cb deal;
  deal.process({kPxmSensorAccelerometer, nowNs(), 1, 0, 0});
  int64_t t = nowNs();
  int i = 0;
  for (auto _ : state) {
    float wobble = 0.001f * float(i++ % 5);
    deal.process({kPxmSensorGyroscope, t, 0.01f + wobble, 0, 0});
    t += 10'000'000;
  }
}
BENCHMARK(BM_FuseGyroscope);

}  // namespace
