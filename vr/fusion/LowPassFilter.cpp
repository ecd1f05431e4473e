#include "vr/fusion/LowPassFilter.h"

void LowPassFilter::addSample(const std::array<float, 3>& v, int64_t timestamp, float weight) {
  if (count_ == 0) {
    value_ = v;
  } else {
    float a = coefficient_ * weight;
    for (int i = 0; i < 3; ++i) value_[i] = (1 - a) * value_[i] + a * v[i];
  }
  time_ = timestamp;
  ++count_;
}
