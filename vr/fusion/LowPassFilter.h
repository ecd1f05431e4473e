#pragma once

#include <array>
#include <cstdint>

// Exponential smoothing of a 3-vector: the first sample is taken as it is; each later one
// moves the value by coefficient x weight of the difference.
class LowPassFilter {
 public:
  explicit LowPassFilter(float coefficient) : coefficient_(coefficient) {}
  virtual ~LowPassFilter() = default;

  void addSample(const std::array<float, 3>& v, int64_t timestamp, float weight = 1);
  const std::array<float, 3>& value() const { return value_; }
  int64_t lastTimestamp() const { return time_; }
  uint32_t sampleCount() const { return count_; }
  float coefficient() const { return coefficient_; }

 private:
  std::array<float, 3> value_{0, 0, 0};
  int64_t time_ = 0;
  uint32_t count_ = 0;
  float coefficient_;
};
