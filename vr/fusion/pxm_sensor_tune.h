#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "vr/sensor/pxm_sensor_sample.h"

// Collects the sensors' readings while the phone lies still, to average them: samples are
// stored only after the gyroscope has been quiet for more than two seconds, and any movement
// throws away what was collected. Storage exists between begin and finish; samples outside
// it, and of kinds other than the three sensors, are refused.
class pxm_sensor_tune {
 public:
  using Triple = std::array<float, 3>;
  using FullCallback = std::function<void(pxm_sensor_tune& tune, const pxm_sensor_sample& sample)>;

  static constexpr int kLargestLimit = 1000;
  static constexpr double kStillRate = 0.056;    // rad/s: faster is movement
  static constexpr double kSettleSeconds = 2.0;  // of stillness before samples count
  static constexpr double kFullSeconds = 6.0;    // of stillness make 100 %
  static constexpr int kStillStateCollecting = 50;

  // Averages of the samples stored before finish: a accelerometer, b magnetometer, c gyroscope.
  void getAverages(Triple& a, Triple& b, Triple& c) const;
  // Makes room for `limit` samples of each kind; false (and no room) for a limit outside
  // 1 to 1000.
  bool begin();
  bool clearCounts();
  // Averages what was stored ((0, 0, 0) for a kind without samples) and frees the room.
  void finish();
  void resetLimit() { limit_ = kLargestLimit; }
  void setLimit(int limit) { limit_ = limit; }
  int limit() const { return limit_; }
  // True when the sample was stored, or when the room for its kind is full (the full callback
  // then has it).
  bool addSample(const pxm_sensor_sample& sample);
  void setFullCallback(FullCallback callback) { fullCallback_ = std::move(callback); }
  // Percent of the stillness needed; once it has answered 100, samples are refused.
  int progress();

  bool isReady() const { return ready_; }
  uint32_t count(int type) const { return counts_[type]; }
  int stillState() const { return stillState_; }

 private:
  bool isStill(const pxm_sensor_sample& sample);

  int limit_ = kLargestLimit;
  std::vector<Triple> samples_[3];  // accelerometer, gyroscope, magnetometer
  uint32_t counts_[3] = {0, 0, 0};
  Triple averages_[3] = {};
  FullCallback fullCallback_ = [](pxm_sensor_tune&, const pxm_sensor_sample&) {};
  bool ready_ = false;
  double stillStart_ = 0;
  int stillState_ = 0;
  int progress_ = 0;
};
