#pragma once

// What the facade's operations share: building parameters, sending, the re-login retry, the
// login guard, the cache clearing and the reply forms. Included by the facade's sources only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "api/transport/PXMNetworkTools.h"
#include "api/transport/PXMServerModel.h"

namespace PXMFacade {

using json = nlohmann::json;

inline constexpr const char* kSystemKey = "system";
inline constexpr const char* kSystemValue = "2";
inline constexpr const char* kUserIdKey = "user_id";
inline constexpr const char* kTokenKey = "token";
inline constexpr const char* kImeiKey = "imei";
inline constexpr const char* kTypeKey = "type";
inline constexpr const char* kCateIdKey = "cate_id";

// The statuses that mean the login has expired and that start the re-login retry.
inline constexpr int64_t kStatusLoginExpired1 = 3;
inline constexpr int64_t kStatusLoginExpired2 = 4;
inline constexpr int64_t kStatusUserInfoError = 30;
inline constexpr int64_t kStatusAlreadyFavourite = 25;
inline constexpr int64_t kStatusEmptyPage = 31;
inline constexpr int64_t kMaxRelogins = 3;

// The counter, touched on the main queue only.
int64_t& counter();

// A mutable copy of the caller's dictionary; a null (or any non-object) one gives {}.
json copyOf(const json& params);
// "system" = "2".
void addSystem(json& params);
// "user_id" / "token" of the current account; removed when there is none.
void addUserId(json& params);
void addToken(json& params);
// "imei" = the device identifier.
void addImei(json& params);

// The current account's user id (nullopt when logged out or the account has none).
std::optional<std::string> currentUserId();
// Whether `userId` may name a folder of the archive store.
bool usableUserId(const std::optional<std::string>& userId);

// One encrypted request through the shared client.
void send(bool cache, int64_t method, const std::string& path, const json& params,
          PXMRequestCompletion handler);

// The re-login retry: for a 3, 4 or 30 with the counter at most 2, raises the counter, runs
// the automatic login and then `again`; true when it took the reply over.
bool retryAfterRelogin(const std::optional<kit::Error>& error, std::function<void()> again);
// The login guard: with no current account, calls `completion` with the guard error and
// answers true (nothing is to be sent).
bool refusedWithoutLogin(const PXMResultCompletion& completion);
kit::Error notLoggedInError();

bool hasCode(const std::optional<kit::Error>& error, int64_t code);

// Deletes the user's favourite, follow and rating lists (the device votes stay).
void deleteMirrorOf(const std::string& userId);

// Empties the response cache.
void clearResponseCache();
// Fetches the mirror again for the current user (nothing when there is no user id).
void refreshMirror();
// Puts the current user's rating of a video into the mirror's rating list at once (replacing
// the video's entry), so that the rating just given reads back before the mirror's fetch has
// come back, and stays when that fetch fails.
void recordVideoRating(const std::string& videoId, const std::string& rating);

// The reply's content, or nullptr.
PXMContent contentOf(const std::shared_ptr<PXMServerModel>& reply);
// An empty array, for status 31.
PXMContent emptyList();
// The first element of the reply's content (null when there is none).
json firstElementOf(const std::shared_ptr<PXMServerModel>& reply);

// The handler of a plain result-form row: (content, nullopt) or (nullptr, error); with `emptyOn31`,
// status 31 gives (empty array, nullopt).
PXMRequestCompletion resultHandler(PXMResultCompletion completion, bool emptyOn31);
// The handler of a result-and-message row: (content, nullopt) or (nullptr, picked message).
PXMRequestCompletion messageHandler(PXMMessageCompletion completion);

}  // namespace PXMFacade
