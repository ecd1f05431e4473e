#include "kit/ui/Device.h"

#include <cstring>

#include "kit/core/NotificationCenter.h"
#include "kit/ui/Screen.h"

namespace kit {

Device& Device::current() {
  static Device device;
  return device;
}

std::optional<Device::ScreenSpec> Device::screenFor(const std::string& model) {
  struct Row {
    const char* prefix;  // matched exactly, or as "iPhoneN," family prefix when ending in ','
    double w, h, scale;
  };
  static const Row rows[] = {
      {"iPhone3,", 320, 480, 2},  {"iPhone4,", 320, 480, 2},  {"iPhone5,", 320, 568, 2},
      {"iPhone6,", 320, 568, 2},  {"iPhone7,1", 414, 736, 3}, {"iPhone7,2", 375, 667, 2},
      {"iPhone8,1", 375, 667, 2}, {"iPhone8,2", 414, 736, 3}, {"iPhone8,4", 320, 568, 2},
      {"iPhone9,1", 375, 667, 2}, {"iPhone9,3", 375, 667, 2}, {"iPhone9,2", 414, 736, 3},
      {"iPhone9,4", 414, 736, 3}, {"iPhone10,1", 375, 667, 2}, {"iPhone10,4", 375, 667, 2},
      {"iPhone10,2", 414, 736, 3}, {"iPhone10,5", 414, 736, 3}, {"iPhone10,3", 375, 812, 3},
      {"iPhone10,6", 375, 812, 3}, {"iPod5,", 320, 568, 2},   {"iPod7,", 320, 568, 2},
      {"i386", 375, 667, 2},      {"x86_64", 375, 667, 2},
  };
  for (const Row& r : rows) {
    size_t n = std::strlen(r.prefix);
    bool family = r.prefix[n - 1] == ',';
    if ((family && model.compare(0, n, r.prefix) == 0) || model == r.prefix)
      return ScreenSpec{{r.w, r.h}, r.scale};
  }
  return std::nullopt;
}

bool Device::setModelIdentifier(const std::string& model) {
  auto spec = screenFor(model);
  if (!spec) return false;
  model_ = model;
  Screen::main().configure(spec->points, spec->scale);
  return true;
}

std::string Device::model() const {
  if (model_.rfind("iPod", 0) == 0) return "iPod touch";
  if (model_.rfind("iPad", 0) == 0) return "iPad";
  return "iPhone";
}

void Device::setOrientation(DeviceOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this);
}

}  // namespace kit
