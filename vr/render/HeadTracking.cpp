#include "vr/render/HeadTracking.h"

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

HeadTracking HeadTracking::sensors() {
  HeadTracking tracking;
  tracking.start = [] { pxm_sensor_start(0); };
  tracking.stop = [] { pxm_sensor_stop(); };
  tracking.predictedOrientation = [](float& x, float& y, float& z, float& w, double ahead) {
    pxm_sensor_predictedOrientation(x, y, z, w, ahead);
  };
  return tracking;
}
