#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kit/core/DeviceIdentity.h"
#include "kit/core/Geometry.h"
#include "kit/ui/Screen.h"

namespace kit {

class MotionManager;

// How the phone is held, with the platform's values. Landscape left has the home button on the
// right; its interface orientation is landscape right (see interfaceOrientationFor).
enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6
};

// The interface orientation that shows upright on a device held as `orientation`; Unknown for
// face up, face down and unknown.
InterfaceOrientation interfaceOrientationFor(DeviceOrientation orientation);

// Reads how the phone is held from gravity as the accelerometer measures it (in g along the
// device axes; a phone upright in portrait reads about (0, -1, 0)). The orientation changes
// only once the new side is clearly down, so a phone held near 45 degrees does not flicker.
class GravityOrientation {
 public:
  DeviceOrientation update(double x, double y, double z);
  DeviceOrientation current() const { return current_; }
  // The share of gravity along an axis that makes that side "down" (about 50 degrees from
  // the other axis), and the share along z that makes the phone lie flat.
  static constexpr double kSideThreshold = 0.75;
  static constexpr double kFlatThreshold = 0.85;

 private:
  DeviceOrientation current_ = DeviceOrientation::Unknown;
};

inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

// The phone this runs as (the platform's UIDevice) where it meets the screen: the model, which
// decides the main screen's size, and how the phone is held. The names and the system version
// are in DeviceIdentity (kit/core), which holds the model identifier too.
class Device {
 public:
  static Device& current();

  const std::string& modelIdentifier() const {
    return DeviceIdentity::current().modelIdentifier();
  }
  // Sets the model and configures the main screen for it; false for an unknown model.
  bool setModelIdentifier(const std::string& model);

  DeviceOrientation orientation() const { return orientation_; }
  // Sets how the device is held (the desktop host's rotate key, the accelerometer while
  // notifications are generated, a screen forcing its orientation). A change is posted while
  // notifications are generated, then the interface turns with it where the top controller
  // allows (ViewController::attemptRotationToDeviceOrientation).
  void setOrientation(DeviceOrientation orientation);

  // Counted: each begin needs an end. While generating, a motion source that stands for a
  // real phone (a recording, scripted motion) sets the orientation from its gravity; the
  // still and the desktop sources do not, the desktop's rotate key does.
  void beginGeneratingDeviceOrientationNotifications();
  void endGeneratingDeviceOrientationNotifications();
  bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }
  // Seconds between the accelerometer readings taken for the orientation.
  static constexpr double kOrientationSampleInterval = 0.05;

  // Between tests: portrait, not generating.
  void reset();

  // Screen size (points) and scale of a model; nullopt when the model is unknown.
  struct ScreenSpec {
    Size points;
    double scale;
  };
  static std::optional<ScreenSpec> screenFor(const std::string& model);

 private:
  DeviceOrientation orientation_ = DeviceOrientation::Portrait;
  int generating_ = 0;
  std::shared_ptr<MotionManager> motion_;
};

}  // namespace kit
