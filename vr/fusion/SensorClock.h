#pragma once

#include <cstdint>

// Nanoseconds of the monotonic clock the sensor readings are stamped with (kit::clock(), so
// that a test's manual clock drives the fusion's notion of "now" too).
uint64_t sensorClockNs();
