/*
 * Holds one identity for the process and derives the device family from the model identifier's
 * prefix.
 */
#include "kit/core/DeviceIdentity.h"

namespace kit {

DeviceIdentity& DeviceIdentity::current() {
  static DeviceIdentity identity;
  return identity;
}

std::string DeviceIdentity::model() const {
  if (model_.rfind("iPod", 0) == 0) return "iPod touch";
  if (model_.rfind("iPad", 0) == 0) return "iPad";
  return "iPhone";
}

}  // namespace kit
