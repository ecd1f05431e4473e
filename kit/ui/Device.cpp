/*
 * Keeps the one device's model and orientation: a table turns a model identifier into the main
 * screen's size and scale, and a changed orientation is posted and passed on to the view
 * controllers. While orientation notifications are wanted, accelerometer readings pass through a
 * GravityOrientation filter on an operation queue, and a change comes back to the main thread,
 * where setOrientation applies it. A count of begin calls decides how long the motion manager
 * lives, and the manager's identity tells a current change from a stale one.
 */
#include "kit/ui/Device.h"

#include <cmath>
#include <cstring>

#include "kit/core/Dispatch.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/OperationQueue.h"
#include "kit/motion/DesktopMotionSource.h"
#include "kit/motion/MotionManager.h"
#include "kit/motion/SyntheticMotionSource.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"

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
    // A trailing comma makes the row a whole family: "iPhone5,3" starts with "iPhone5," and gets
    // 320 × 568 at scale 2. Other rows must match in full, so "iPhone7,1" and "iPhone7,2" can
    // differ.
    bool family = r.prefix[n - 1] == ',';
    if ((family && model.compare(0, n, r.prefix) == 0) || model == r.prefix)
      return ScreenSpec{{r.w, r.h}, r.scale};
  }
  return std::nullopt;
}

bool Device::setModelIdentifier(const std::string& model) {
  // Looked up before anything changes, so an unknown model leaves the identity and the screen as
  // they were.
  auto spec = screenFor(model);
  if (!spec) return false;
  DeviceIdentity::current().setModelIdentifier(model);
  Screen::main().configure(spec->points, spec->scale);
  return true;
}

void Device::setOrientation(DeviceOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  // The new value is already stored, so observers read it from orientation(). The rotation below
  // is tried even when nobody asked for notifications.
  if (generating_ > 0) NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, this);
  ViewController::attemptRotationToDeviceOrientation();
}

void Device::beginGeneratingDeviceOrientationNotifications() {
  // The count stays raised on the early returns below too, so changes set by other means are still
  // posted.
  if (generating_++ > 0) return;
  auto source = MotionManager::makeDefaultSource();
  // The still phone lies in landscape and the desktop's is turned by the mouse for panoramas:
  // neither says how a person holds the phone.
  if (!source || dynamic_cast<StillMotionSource*>(source.get()) || dynamic_cast<DesktopMotionSource*>(source.get()))
    return;
  motion_ = std::make_shared<MotionManager>(source);
  if (!motion_->isAccelerometerAvailable()) {
    motion_.reset();
    return;
  }
  auto queue = std::make_shared<OperationQueue>();
  // The filter carries state from one reading to the next without a lock, so readings must run one
  // at a time.
  queue->setMaxConcurrentOperationCount(1);
  motion_->setAccelerometerUpdateInterval(kOrientationSampleInterval);
  // The readings are filtered on the sensor queue; only changes go to the main thread. The
  // manager is checked there too, so a change that arrives after the end is dropped.
  std::weak_ptr<MotionManager> weak = motion_;
  // A new filter starts at Unknown, so its first clear reading counts as a change; setOrientation
  // ignores it if the device already has that orientation.
  auto filter = std::make_shared<GravityOrientation>();
  motion_->startAccelerometerUpdates(queue, [filter, weak](std::shared_ptr<const AccelerometerData> data,
                                                                  const Error*) {
    if (!data) return;
    DeviceOrientation before = filter->current();
    const Acceleration& a = data->acceleration;
    DeviceOrientation now = filter->update(a.x, a.y, a.z);
    if (now == before || now == DeviceOrientation::Unknown) return;
    dispatchMain([weak, now] {
      Device& device = Device::current();
      // After an end and a new begin, motion_ is another manager, so a change queued by the old
      // one does not match.
      if (auto m = weak.lock(); m && m == device.motion_) device.setOrientation(now);
    });
  });
}

void Device::endGeneratingDeviceOrientationNotifications() {
  // An end without a begin is ignored, which keeps the count from going below zero.
  if (generating_ == 0 || --generating_ > 0) return;
  motion_.reset();
}

void Device::reset() {
  generating_ = 0;
  motion_.reset();
  orientation_ = DeviceOrientation::Portrait;
}

InterfaceOrientation interfaceOrientationFor(DeviceOrientation orientation) {
  switch (orientation) {
    case DeviceOrientation::Portrait: return InterfaceOrientation::Portrait;
    case DeviceOrientation::PortraitUpsideDown: return InterfaceOrientation::PortraitUpsideDown;
    case DeviceOrientation::LandscapeLeft: return InterfaceOrientation::LandscapeRight;
    case DeviceOrientation::LandscapeRight: return InterfaceOrientation::LandscapeLeft;
    default: return InterfaceOrientation::Unknown;
  }
}

DeviceOrientation GravityOrientation::update(double x, double y, double z) {
  double g = std::sqrt(x * x + y * y + z * z);
  if (g < 0.1) return current_;  // falling, or no reading: keep what was
  // With the length divided out, the thresholds compare shares of gravity. At 45 degrees x and y
  // are both about 0.71, short of 0.75, so the last orientation stays. At most one branch can
  // match, since two axes cannot both pass their thresholds.
  x /= g, y /= g, z /= g;
  // Only a side that is clearly down changes the orientation: between the thresholds the
  // last one holds.
  if (z <= -kFlatThreshold) current_ = DeviceOrientation::FaceUp;
  else if (z >= kFlatThreshold) current_ = DeviceOrientation::FaceDown;
  else if (y <= -kSideThreshold) current_ = DeviceOrientation::Portrait;
  else if (y >= kSideThreshold) current_ = DeviceOrientation::PortraitUpsideDown;
  else if (x <= -kSideThreshold) current_ = DeviceOrientation::LandscapeLeft;
  else if (x >= kSideThreshold) current_ = DeviceOrientation::LandscapeRight;
  return current_;
}

}  // namespace kit
