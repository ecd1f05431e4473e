#pragma once

#include <string>

#include "kit/core/Geometry.h"

namespace kit {

// The device's screen (the platform's UIScreen mainScreen): size in points, scale, brightness.
class Screen {
 public:
  static Screen& main();

  Rect bounds() const { return {0, 0, size_.width, size_.height}; }
  double scale() const { return scale_; }
  Size nativeSize() const { return {size_.width * scale_, size_.height * scale_}; }
  // 0..1; the player's brightness gesture changes it.
  double brightness() const { return brightness_; }
  void setBrightness(double value);

  // Set by the host from the device model (e.g. 375×667 at scale 2).
  void configure(Size points, double scale);
  // Landscape swaps width and height (the interface rotates with the top screen).
  void setLandscape(bool landscape);
  bool isLandscape() const { return landscape_; }

 private:
  Size size_{375, 667};
  double scale_ = 2;
  double brightness_ = 0.5;
  bool landscape_ = false;
};

// `points` rounded to the main screen's pixel grid, so that edges and text do not straddle
// pixels (unchanged while the screen has no scale).
double roundToPixel(double points);
// One pixel of the main screen in points, at most a point: the width of a hairline.
double hairlineWidth();

}  // namespace kit
