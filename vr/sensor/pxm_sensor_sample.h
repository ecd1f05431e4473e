#pragma once

#include <cstdint>

// One motion reading as the fusion code takes it.
struct pxm_sensor_sample {
  int32_t type =
      0;  // 0 accelerometer (g, +1 up when lying face up), 1 gyroscope (rad/s), 2 magnetometer (uT)
  int64_t timestamp = 0;  // nanoseconds of the monotonic sensor clock
  float x = 0, y = 0, z = 0;
};

inline constexpr int32_t kPxmSensorAccelerometer = 0;
inline constexpr int32_t kPxmSensorGyroscope = 1;
inline constexpr int32_t kPxmSensorMagnetometer = 2;
