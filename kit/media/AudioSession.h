#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "kit/core/Error.h"

namespace kit {

// The process's audio session (the platform's AVAudioSession): the category the app plays
// in and whether the session is active. Playing audio itself goes through the media player;
// this is the switch the player screen turns on before it plays. Thread-safe.
class AudioSession {
 public:
  static constexpr const char* kCategoryAmbient = "AVAudioSessionCategoryAmbient";
  static constexpr const char* kCategoryPlayback = "AVAudioSessionCategoryPlayback";
  static constexpr const char* kErrorDomain = "NSOSStatusErrorDomain";

  static AudioSession& sharedInstance();

  // False, with `error` filled when given, when the change is refused.
  bool setCategory(const std::string& category, Error* error = nullptr);
  bool setActive(bool active, Error* error = nullptr);
  std::string category() const;
  bool isActive() const;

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
