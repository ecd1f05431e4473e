#include "app/util/CoBaseUtils.h"

#include <string>

#include "app/util/UIDevice+HardwareModel.h"
#include "kit/core/Text.h"
#include "kit/ui/Device.h"

namespace {
std::string currentHardwareName() {
  return UIDevice_HardwareModel::hardwareName(kit::Device::current());
}
}  // namespace

bool CoBaseUtils::isiPhone4() {
  std::string name = currentHardwareName();
  return kit::hasPrefix(name, "iPhone 4") || kit::hasPrefix(name, "iPod 4");
}

bool CoBaseUtils::isiPhone5() {
  std::string name = currentHardwareName();
  return kit::hasPrefix(name, "iPhone 5") || kit::hasPrefix(name, "iPod 5");
}

bool CoBaseUtils::isiPhone6() {
  return currentHardwareName() == "iPhone 6";
}

bool CoBaseUtils::isiPhone6Plus() {
  return currentHardwareName() == "iPhone 6 Plus";
}
