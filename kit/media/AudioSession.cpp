/*
 * Keeps one process-wide session's category and active flag behind a mutex, and turns output
 * device changes into route-change notifications. A change of category or activity meets an
 * injected failure first, and a refused one leaves the state as it was. Device events are
 * filtered, then posted without the mutex held, so an observer may call back into the session. The
 * driver calls go straight to media_detail and touch none of this state.
 */
#include "kit/media/AudioSession.h"

#include "kit/core/Dispatch.h"
#include "kit/core/MainThread.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ResetHooks.h"
#include "kit/media/MediaInternal.h"

namespace kit {

AudioSession& AudioSession::sharedInstance() {
  // The static's initializer runs once, so repeated calls do not register the hook again.
  static const bool hooked = kit::registerResetHook("kit::AudioSession", kit::ResetStage::State,
                                                    [] { sharedInstance().reset(); });
  (void)hooked;
  static AudioSession* session = new AudioSession();  // lives for the process
  return *session;
}

bool AudioSession::setCategory(const std::string& category, Error* error) {
  std::lock_guard lock(mutex_);
  if (categoryFailure_) {
    // Copied, not moved out, so the next call fails the same way.
    if (error) *error = *categoryFailure_;
    return false;
  }
  if (category != kCategoryAmbient && category != kCategoryPlayback) {
    if (error) *error = Error{kErrorDomain, -50, "unknown audio session category " + category, {}};
    return false;
  }
  category_ = category;
  return true;
}

bool AudioSession::setActive(bool active, Error* error) {
  std::lock_guard lock(mutex_);
  if (activeFailure_) {
    if (error) *error = *activeFailure_;
    return false;
  }
  active_ = active;
  return true;
}

std::string AudioSession::category() const {
  std::lock_guard lock(mutex_);
  return category_;
}

bool AudioSession::isActive() const {
  std::lock_guard lock(mutex_);
  return active_;
}

void AudioSession::routeChanged(RouteChangeReason reason) {
  // Capturing `this` holds for a queued post too, as the session is never deleted.
  auto post = [this, reason] {
    NotificationCenter::defaultCenter().post(kRouteChangeNotification, this,
                                             {{kRouteChangeReasonKey, unsigned(reason)}});
  };
  if (isMainThread()) post();
  else dispatchMain(post);
}

void AudioSession::audioDeviceEvent(bool added, bool capture, uint32_t timestamp) {
  if (capture) return;
  // SDL announces every device it finds while its audio starts, as additions.
  if (added && media_detail::isAudioStartupEvent(timestamp)) return;
  // Removals skip the startup test: an output going away (added false) reaches observers as reason
  // 2, whatever its timestamp.
  routeChanged(added ? NewDeviceAvailable : OldDeviceUnavailable);
}

void AudioSession::setFailuresForTesting(std::optional<Error> categoryError,
                                         std::optional<Error> activeError) {
  std::lock_guard lock(mutex_);
  categoryFailure_ = std::move(categoryError);
  activeFailure_ = std::move(activeError);
}

void AudioSession::reset() {
  // The mutex is not recursive, so the fields are set directly; calling setCategory or setActive
  // under this lock would deadlock.
  std::lock_guard lock(mutex_);
  category_ = kCategoryAmbient;
  active_ = false;
  categoryFailure_.reset();
  activeFailure_.reset();
}

bool AudioSession::setAudioDriver(const std::string& name) {
  return media_detail::selectAudioDriver(name);
}

std::string AudioSession::audioDriver() {
  return media_detail::currentAudioDriver();
}

}  // namespace kit
