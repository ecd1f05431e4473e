#pragma once

#include <functional>

// Where the renderer gets the head orientation from: started when the renderer is made,
// stopped when it goes, and asked once per frame in the panorama play models for the
// orientation (a quaternion x, y, z, w) predicted `secondsAhead` into the future. Empty
// functions do nothing; an orientation nobody writes stays as the caller set it.
struct HeadTracking {
  std::function<void()> start;
  std::function<void()> stop;
  std::function<void(float& x, float& y, float& z, float& w, double secondsAhead)>
      predictedOrientation;

  // The phone's motion sensors through the sensor fusion.
  static HeadTracking sensors();
  // A head that never moves from (x, y, z, w), for tests and tools.
  static HeadTracking fixed(float x, float y, float z, float w);
  // A head that never moves, turned by `yawDegrees` about the vertical (positive: to the
  // left, counter-clockwise seen from above) and then tilted up by `pitchDegrees`. With both
  // zero it looks down −z, the middle of a 360° picture's front half.
  static HeadTracking looking(double yawDegrees, double pitchDegrees);
};
