/*
 * Holds the process's current sharing client and the desktop default that turns every request
 * down. Callers take the client from current(), which makes the default on first need. The default
 * ignores its configuration, and its post and login only log and then queue a failure for the main
 * thread, so callers see the same asynchronous order as with a working client.
 */
#include "kit/services/SocialShare.h"

#include <mutex>
#include <utility>

#include "kit/core/Dispatch.h"
#include "kit/core/Log.h"

namespace kit {

namespace {
// Guards the pointer below, not the calls made on the client.
std::mutex gCurrentMutex;
std::shared_ptr<SocialShare> gCurrent;
}  // namespace

bool SocialShare::isTargetAvailable(const std::string& target) const {
  if (target == kSocialTargetWeChatSession || target == kSocialTargetWeChatTimeline)
    return isWeChatInstalled();
  if (target == kSocialTargetQQ || target == kSocialTargetQzone) return isQQInstalled();
  return true;
}

std::shared_ptr<SocialShare> SocialShare::current() {
  std::lock_guard lock(gCurrentMutex);
  // Also reached after setCurrent(nullptr): the next caller gets a newly made default.
  if (!gCurrent) gCurrent = std::make_shared<UnavailableSocialShare>();
  return gCurrent;
}

void SocialShare::setCurrent(std::shared_ptr<SocialShare> client) {
  std::lock_guard lock(gCurrentMutex);
  gCurrent = std::move(client);
}

// Static, so the queued callbacks below need not capture the client and still work if it is
// replaced and destroyed first.
Error UnavailableSocialShare::notAvailableError() {
  return Error{
      kSocialShareErrorDomain, kSocialShareNotAvailable, kSocialShareNotAvailableMessage, {}};
}

// The configuration has nothing to reach on the desktop; the values are secrets, so none of
// them is kept or logged.
void UnavailableSocialShare::setAppKey(const std::string&) {}
void UnavailableSocialShare::setLogEnabled(bool) {}
void UnavailableSocialShare::setWeChat(const std::string&, const std::string&, const std::string&) {
}
void UnavailableSocialShare::setQQ(const std::string&, const std::string&, const std::string&) {}
void UnavailableSocialShare::setSupportQQWebView(bool) {}
void UnavailableSocialShare::setSinaSSO(const std::string&, const std::string&,
                                        const std::string&) {}

// False leaves the address unclaimed, so the caller can try it elsewhere.
bool UnavailableSocialShare::handleOpenURL(const std::string&) {
  return false;
}
bool UnavailableSocialShare::handleWeChatOpenURL(const std::string&) {
  return false;
}
void UnavailableSocialShare::applicationDidBecomeActive() {}
void UnavailableSocialShare::setHideCompletionToast(bool, int) {}
void UnavailableSocialShare::setTargetData(const std::string&, const SocialTargetData&) {}

void UnavailableSocialShare::post(const SocialPost& post, ViewController*,
                                  std::function<void(const SocialShareResponse&)> completion) {
  // Logs the number of targets only, not the text being shared.
  log(LogLevel::Info, "social share: a post to %zu target(s) is not available here",
      post.targets.size());
  // Calling an empty std::function would throw, so nothing is queued without a completion.
  if (!completion) return;
  dispatchMain([completion = std::move(completion)] {
    // Code 0 differs from kSocialResponseSuccess (200), so a caller that checks only the code also
    // sees a failure.
    completion(SocialShareResponse{0, notAvailableError()});
  });
}

void UnavailableSocialShare::login(
    const std::string& target, ViewController*,
    std::function<void(std::optional<SocialLoginResult>, std::optional<Error>)> completion) {
  log(LogLevel::Info, "social share: login with %s is not available here", target.c_str());
  if (!completion) return;
  dispatchMain(
      [completion = std::move(completion)] { completion(std::nullopt, notAvailableError()); });
}

}  // namespace kit
