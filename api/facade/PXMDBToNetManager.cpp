/*
 * Holds the steps that API operations have in common, from preparing parameters to delivering a
 * result. A request's parameters are copied, completed with system, account and device keys and
 * passed to send; the reply then goes through a handler that shapes it for the caller's
 * completion. Errors that call for a new login can be diverted to retryAfterRelogin first, since
 * the handlers here do not retry. The retry counter is the state these helpers share, and it is
 * handed out by reference.
 */
#include "api/facade/PXMDBToNetManager.h"

#include "api/facade/PXMDBToNetManagerShared.h"
#include "api/facade/PXMErrorMessageForError.h"
#include "api/transport/PXMServerReply.h"
#include "api/transport/RMUUid.h"
#include "api/transport/RQCache.h"
#include "api/transport/RQPathTool.h"
#include "session/PXMUserAccountViewModel.h"
#include "kit/core/Log.h"
#include "kit/core/ResetHooks.h"

namespace PXMFacade {

int64_t& counter() {
  // A static initialiser runs once, so the reset hook is registered on the first use of the
  // counter and not again.
  static const bool hooked = kit::registerResetHook("PXMDBToNetManager", kit::ResetStage::State,
                                                    [] { PXMDBToNetManager::resetForTesting(); });
  (void)hooked;
  static int64_t reloginRetryCount = 0;
  return reloginRetryCount;
}

// Null, an array or any other non-object becomes an empty object, because setting a text key on an
// array would throw.
json copyOf(const json& params) {
  return params.is_object() ? params : json::object();
}

void addSystem(json& params) {
  params[kSystemKey] = kSystemValue;
}

namespace {
// An absent value erases the key, so a user id or token the caller put in does not go out when the
// account has none.
void setOrRemove(json& params, const char* key, const std::optional<std::string>& value) {
  if (value)
    params[key] = *value;
  else
    params.erase(key);
}
}  // namespace

void addUserId(json& params) {
  setOrRemove(params, kUserIdKey, currentUserId());
}

void addToken(json& params) {
  auto account = PXMUserAccountViewModel::shareUserAccount().account();
  setOrRemove(params, kTokenKey, account ? account->token() : std::nullopt);
}

void addImei(json& params) {
  params[kImeiKey] = RMUUid::getUUid();
}

std::optional<std::string> currentUserId() {
  auto account = PXMUserAccountViewModel::shareUserAccount().account();
  return account ? account->user_id() : std::nullopt;
}

bool usableUserId(const std::optional<std::string>& userId) {
  return userId && RQPathTool::isPlainName(*userId);
}

void send(bool cache, int64_t method, const std::string& path, const json& params,
          PXMRequestCompletion handler) {
  if (handler && kit::logLevel() <= kit::LogLevel::Info) {
    // Says when a reply has been dealt with (tools measuring start-up wait for these).
    handler = [path, handler = std::move(handler)](std::shared_ptr<PXMServerModel> reply,
                                                   std::optional<kit::Error> error) {
      // Noted before the error is moved into the handler, so the log line does not read a
      // moved-from value.
      const bool failed = error.has_value();
      handler(std::move(reply), std::move(error));
      kit::log(kit::LogLevel::Info, "reply handled: %s%s", path.c_str(), failed ? " (failed)" : "");
    };
  }
  PXMNetworkTools::shareNeworTools().requestWithCache(cache, method, path, params,
                                                      std::move(handler));
}

bool hasCode(const std::optional<kit::Error>& error, int64_t code) {
  return error && error->domain == kPXMErrorDomain && error->code == code;
}

// True means the reply has been taken over and the caller must not complete it as well; false
// leaves the error with the caller. The login's outcome is ignored: after a failed one the
// operation still runs again, and a further login error comes back here until the limit ends the
// loop.
bool retryAfterRelogin(const std::optional<kit::Error>& error, std::function<void()> again) {
  if (!(hasCode(error, kStatusLoginExpired1) || hasCode(error, kStatusLoginExpired2) ||
        hasCode(error, kStatusUserInfoError)))
    return false;
  if (counter() >= kMaxRelogins) return false;
  // Raised before the login starts, because autoLogin may call its block at once and again() can
  // then re-enter this function.
  ++counter();
  PXMDBToNetManager::autoLogin([again = std::move(again)](bool) { again(); });
  return true;
}

kit::Error notLoggedInError() {
  kit::Error error{kPXMURLErrorDomain, -1, kPXMNotLoggedInText, {}};
  error.userInfo[kPXMLocalizedDescriptionKey] = kPXMNotLoggedInText;
  return error;
}

// True tells the caller to stop. The completion has by then already run, synchronously, so it must
// not be called a second time.
bool refusedWithoutLogin(const PXMResultCompletion& completion) {
  if (PXMUserAccountViewModel::shareUserAccount().account()) return false;
  if (completion) completion(nullptr, notLoggedInError());
  return true;
}

void clearResponseCache() {
  RQCache::shareCache().removeAllObjects();
}

void refreshMirror() {
  auto userId = currentUserId();
  if (!userId) return;
  // The null completion means a failed refresh goes unreported here.
  PXMDBToNetManager::getCollectionFirstLogIn(json{{kUserIdKey, *userId}}, nullptr);
}

PXMContent contentOf(const std::shared_ptr<PXMServerModel>& reply) {
  return reply ? reply->sharedContent() : nullptr;
}

PXMContent emptyList() {
  return std::make_shared<const json>(json::array());
}

// Gives a JSON null, not a pointer, when there is no reply, no array or no element. Otherwise the
// element is a copy that may outlive the reply.
json firstElementOf(const std::shared_ptr<PXMServerModel>& reply) {
  const json* content = reply ? reply->content() : nullptr;
  if (!content || !content->is_array() || content->empty()) return nullptr;
  return content->front();
}

// With emptyOn31 set, the empty-page status counts as a success with an empty array, so a list
// sees no more items instead of an error. Without it that status is passed on like other errors.
PXMRequestCompletion resultHandler(PXMResultCompletion completion, bool emptyOn31) {
  return [completion = std::move(completion), emptyOn31](std::shared_ptr<PXMServerModel> reply,
                                                         std::optional<kit::Error> error) {
    if (!completion) return;
    if (!error) {
      completion(contentOf(reply), std::nullopt);
    } else if (emptyOn31 && hasCode(error, kStatusEmptyPage)) {
      completion(emptyList(), std::nullopt);
    } else {
      completion(nullptr, error);
    }
  };
}

// Has no empty-page case: that status reaches the completion as a message text.
PXMRequestCompletion messageHandler(PXMMessageCompletion completion) {
  return [completion = std::move(completion)](std::shared_ptr<PXMServerModel> reply,
                                              std::optional<kit::Error> error) {
    if (!completion) return;
    if (!error)
      completion(contentOf(reply), std::nullopt);
    else
      completion(nullptr, PXMErrorMessageForError(error));
  };
}

}  // namespace PXMFacade

// Returned by value, so outside callers can read the counter but not change it.
int64_t PXMDBToNetManager::reloginRetryCount() {
  return PXMFacade::counter();
}
