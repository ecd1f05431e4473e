#include "vr/fusion/SensorClock.h"

#include <cmath>

#include "kit/core/Clock.h"

uint64_t sensorClockNs() {
  double now = kit::clock().now();
  return now > 0 ? uint64_t(std::floor(now * 1e9)) : 0;
}
