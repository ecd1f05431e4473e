#pragma once

#include <atomic>

namespace kit {

// Posted (object: the SystemVolume) when the system volume changes, with the new level as a
// float under kSystemVolumeParameterKey.
inline constexpr const char* kSystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";
inline constexpr const char* kSystemVolumeParameterKey = "AVSystemController_AudioVolumeNotificationParameter";

// The phone's system volume, 0..1: the master gain of every sound the media layer plays (on
// top of each player's own volume), taken by the audio devices at their next buffer. The
// player's volume slide sets it; the desktop's volume keys step it like the phone's buttons.
// Set it on the main thread; the level is read from any thread.
class SystemVolume {
 public:
  static SystemVolume& shared();

  // One press of a volume button moves the level by this much.
  static constexpr float kButtonStep = 1.0f / 16;

  float volume() const { return volume_.load(); }
  // Clamped to 0..1 (not a number changes nothing); a change is posted, on the calling thread.
  void setVolume(float volume);
  // A volume button: one step up or down. Every press is posted, also at either end of the
  // range, as the phone shows the level for every press.
  void pressVolumeButton(bool up);

  // Between tests: full volume, as at start.
  void reset() { volume_ = 1.0f; }

 private:
  SystemVolume() = default;
  void post(float volume);
  std::atomic<float> volume_{1.0f};
};

}  // namespace kit
