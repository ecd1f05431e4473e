#include "kit/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/ui/UpdateCycle.h"

namespace kit {

Screen& Screen::main() {
  static Screen screen;
  return screen;
}

void Screen::setBrightness(double value) {
  brightness_ = std::clamp(value, 0.0, 1.0);
  markDisplayDirty();
}

void Screen::configure(Size points, double scale) {
  size_ = points;
  scale_ = scale;
  if (isLandscape() && size_.width < size_.height) std::swap(size_.width, size_.height);
}

void Screen::setInterfaceOrientation(InterfaceOrientation orientation) {
  if (orientation == InterfaceOrientation::Unknown || orientation == orientation_) return;
  bool wasLandscape = isLandscape();
  orientation_ = orientation;
  if (isLandscape() != wasLandscape) std::swap(size_.width, size_.height);
  markDisplayDirty();
}

double roundToPixel(double points) {
  double scale = Screen::main().scale();
  return scale > 0 ? std::round(points * scale) / scale : points;
}

double hairlineWidth() {
  return 1 / std::max(1.0, Screen::main().scale());
}

}  // namespace kit
