#pragma once

#include <optional>
#include <string>

#include "kit/core/Geometry.h"

namespace kit {

enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

// The phone this runs as (the platform's UIDevice): its model identifier (the value of the
// system's "hw.machine", e.g. "iPhone7,2"), names, system version and orientation.
class Device {
 public:
  static Device& current();

  const std::string& modelIdentifier() const { return model_; }
  // Sets the model and configures the main screen for it; false for an unknown model.
  bool setModelIdentifier(const std::string& model);
  std::string model() const;  // "iPhone", "iPad", "iPod touch"
  std::string name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  std::string systemName() const { return "iOS"; }
  const std::string& systemVersion() const { return systemVersion_; }
  void setSystemVersion(const std::string& v) { systemVersion_ = v; }

  DeviceOrientation orientation() const { return orientation_; }
  // Posts the orientation-change notification when it changes.
  void setOrientation(DeviceOrientation orientation);

  // Screen size (points) and scale of a model; nullopt when the model is unknown.
  struct ScreenSpec {
    Size points;
    double scale;
  };
  static std::optional<ScreenSpec> screenFor(const std::string& model);

 private:
  std::string model_ = "iPhone7,2";
  std::string name_ = "iPhone";
  std::string systemVersion_ = "9.3.5";
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
};

}  // namespace kit
