#include "vr/render/HeadTracking.h"

#include <cmath>

#include "vr/sensor/pxm_sensor.h"

HeadTracking HeadTracking::fixed(float x, float y, float z, float w) {
  HeadTracking tracking;
  tracking.predictedOrientation = [x, y, z, w](float& ox, float& oy, float& oz, float& ow, double) {
    ox = x;
    oy = y;
    oz = z;
    ow = w;
  };
  return tracking;
}

HeadTracking HeadTracking::looking(double yawDegrees, double pitchDegrees) {
  // The turn about y, then the tilt about x: q = (0, sin a, 0, cos a) * (sin b, 0, 0, cos b).
  const double a = yawDegrees * M_PI / 360.0, b = pitchDegrees * M_PI / 360.0;
  return fixed(float(std::cos(a) * std::sin(b)), float(std::sin(a) * std::cos(b)),
               float(-std::sin(a) * std::sin(b)), float(std::cos(a) * std::cos(b)));
}

HeadTracking HeadTracking::sensors() {
  HeadTracking tracking;
  tracking.start = [] { pxm_sensor_start(0); };
  tracking.stop = [] { pxm_sensor_stop(); };
  tracking.predictedOrientation = [](float& x, float& y, float& z, float& w, double ahead) {
    pxm_sensor_predictedOrientation(x, y, z, w, ahead);
  };
  return tracking;
}
