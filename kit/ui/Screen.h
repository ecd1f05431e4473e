#pragma once

#include <string>

#include "kit/core/Geometry.h"

namespace kit {

// Which way up the interface is, with the platform's values. The device's landscape values are
// the other way round: a phone turned with its home button to the right (device landscape
// left) shows its interface in landscape right.
enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

// Sets of interface orientations: the bit of an orientation is 1 << its value.
namespace InterfaceOrientationMask {
enum : unsigned {
  Portrait = 1 << 1,
  PortraitUpsideDown = 1 << 2,
  LandscapeRight = 1 << 3,
  LandscapeLeft = 1 << 4,
  Landscape = LandscapeLeft | LandscapeRight,
  All = Portrait | PortraitUpsideDown | Landscape,
  AllButUpsideDown = Portrait | Landscape,
};
}

constexpr unsigned maskOf(InterfaceOrientation orientation) {
  return orientation == InterfaceOrientation::Unknown ? 0u : 1u << unsigned(orientation);
}
constexpr bool isLandscape(InterfaceOrientation orientation) {
  return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
}

// The device's screen (the platform's UIScreen mainScreen): size in points, scale, brightness.
// Its bounds follow the interface orientation: portrait 375×667 is 667×375 in landscape.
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
  // The orientation the interface is drawn in. Setting it only turns the bounds (landscape
  // swaps width and height); windows and controllers follow through the rotation that
  // ViewController::attemptRotationToDeviceOrientation and presentations start.
  InterfaceOrientation interfaceOrientation() const { return orientation_; }
  void setInterfaceOrientation(InterfaceOrientation orientation);
  bool isLandscape() const { return kit::isLandscape(orientation_); }

 private:
  Size size_{375, 667};
  double scale_ = 2;
  double brightness_ = 0.5;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
};

// `points` rounded to the main screen's pixel grid, so that edges and text do not straddle
// pixels (unchanged while the screen has no scale).
double roundToPixel(double points);
// One pixel of the main screen in points, at most a point: the width of a hairline.
double hairlineWidth();

}  // namespace kit
