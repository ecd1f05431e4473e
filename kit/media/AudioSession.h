#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "kit/core/Error.h"

namespace kit {

// The process's audio session (the platform's AVAudioSession): the category the app plays
// in and whether the session is active, and the notifications about the sound's way out.
// Playing audio itself goes through the media player; this is the switch the player screen
// turns on before it plays. Thread-safe.
class AudioSession {
 public:
  static constexpr const char* kCategoryAmbient = "AVAudioSessionCategoryAmbient";
  static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
  static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";

  // Notifications of the session (object: the shared session), posted on the main thread. On
  // the desktop only the route changes happen (an output device comes or goes); the others
  // have no source here, but observers name them all.
  static constexpr const char* kInterruptionNotification = "AVAudioSessionInterruptionNotification";
  static constexpr const char* kRouteChangeNotification = "AVAudioSessionRouteChangeNotification";
  static constexpr const char* kMediaServicesWereLostNotification =
      "AVAudioSessionMediaServicesWereLostNotification";
  static constexpr const char* kMediaServicesWereResetNotification =
      "AVAudioSessionMediaServicesWereResetNotification";
  static constexpr const char* kSilenceSecondaryAudioHintNotification =
      "AVAudioSessionSilenceSecondaryAudioHintNotification";
  // A route change's reason, an unsigned integer with the platform's values.
  static constexpr const char* kRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
  enum RouteChangeReason : unsigned { ReasonUnknown = 0, NewDeviceAvailable = 1, OldDeviceUnavailable = 2 };

  static AudioSession& sharedInstance();

  // False, with `error` filled when given, when the change is refused.
  bool setCategory(const std::string& category, Error* error = nullptr);
  bool setActive(bool active, Error* error = nullptr);
  std::string category() const;
  bool isActive() const;

  // Posts the route change with `reason`: at once on the main thread, else queued to it.
  void routeChanged(RouteChangeReason reason);
  // An SDL audio device event that the desktop host received: `added` or removed, a capture
  // device or an output, the event's timestamp (SDL ticks). An output that comes or goes while
  // the app runs changes the route; the devices SDL announces as its audio starts do not.
  void audioDeviceEvent(bool added, bool capture, uint32_t timestamp);

  // Tests: the next calls of setCategory / setActive fail with these errors until they are
  // set back to nullopt.
  void setFailuresForTesting(std::optional<Error> categoryError, std::optional<Error> activeError);
  // Back to the ambient category, inactive, no injected failures.
  void reset();

  // The SDL audio driver that audio devices open on: "dummy" (no sound, real-time pace),
  // "disk" (writes the samples to the file named by SDL_DISKAUDIOFILE), or "" for SDL's own
  // choice (the environment's SDL_AUDIODRIVER, else the first that works). Takes effect for
  // the devices opened afterwards; false when SDL cannot start that driver.
  static bool setAudioDriver(const std::string& name);
  static std::string audioDriver();

 private:
  AudioSession() = default;
  mutable std::mutex mutex_;
  std::string category_ = kCategoryAmbient;
  bool active_ = false;
  std::optional<Error> categoryFailure_;
  std::optional<Error> activeFailure_;
};

}  // namespace kit
