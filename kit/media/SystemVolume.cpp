#include "kit/media/SystemVolume.h"

#include <algorithm>
#include <cmath>

#include "kit/core/NotificationCenter.h"

namespace kit {

SystemVolume& SystemVolume::shared() {
  static SystemVolume* volume = new SystemVolume();  // lives for the process (audio threads read it)
  return *volume;
}

void SystemVolume::setVolume(float volume) {
  if (std::isnan(volume)) return;
  volume = std::clamp(volume, 0.0f, 1.0f);
  if (volume_.exchange(volume) == volume) return;
  post(volume);
}

void SystemVolume::pressVolumeButton(bool up) {
  const float level = std::clamp(volume() + (up ? kButtonStep : -kButtonStep), 0.0f, 1.0f);
  volume_ = level;
  post(level);
}

void SystemVolume::post(float volume) {
  NotificationCenter::defaultCenter().post(kSystemVolumeDidChangeNotification, this,
                                           {{kSystemVolumeParameterKey, volume}});
}

}  // namespace kit
