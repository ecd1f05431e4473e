// Favourites, watch history, comments and share posts: what belongs to the logged-in user. The
// writes empty the response cache so that no screen shows a stale list; favourites also refresh
// the per-user mirror.

#include "api/facade/PXMDBToNetManager.h"
#include "api/facade/PXMDBToNetManagerShared.h"
#include "api/facade/PXMErrorMessageForError.h"
#include "api/transport/PXMServerReply.h"
#include "kit/core/Json.h"

using namespace PXMFacade;

namespace {

constexpr int64_t kPOST = PXMNetworkTools::kPOST;
constexpr const char* kHistoryIdsKey = "history_ids";
constexpr const char* kHistoryIdKey = "history_id";
constexpr const char* kShareImagePartName = "imgs[]";
constexpr int64_t kShareListCategory = 5;

// "user_id", "system" and "token", the keys of the user's own lists and writes.
json userParams(const json& params) {
  json p = copyOf(params);
  addUserId(p);
  addSystem(p);
  addToken(p);
  return p;
}

// "user_id" and "token" only (the share posts).
json tokenParams(const json& params) {
  json p = copyOf(params);
  addUserId(p);
  addToken(p);
  return p;
}

// A retrying read of the user's own list: success resets the counter; status 31 is an empty
// page.
PXMRequestCompletion userListHandler(std::function<void()> again, PXMResultCompletion completion) {
  return [again = std::move(again), completion = std::move(completion)](
             std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
    if (!error) {
      counter() = 0;
      if (completion) completion(contentOf(reply), std::nullopt);
      return;
    }
    if (retryAfterRelogin(error, again)) return;
    if (!completion) return;
    if (hasCode(error, kStatusEmptyPage))
      completion(emptyList(), std::nullopt);
    else
      completion(nullptr, error);
  };
}

// A retrying write in success form: on success the counter is reset, the response cache
// emptied and `afterWrite` run before the completion.
PXMRequestCompletion writeHandler(std::function<void()> again, PXMSuccessCompletion completion,
                                  std::function<void()> afterWrite = {}) {
  return [again = std::move(again), completion = std::move(completion),
          afterWrite = std::move(afterWrite)](std::shared_ptr<PXMServerModel>,
                                              std::optional<kit::Error> error) {
    if (!error) {
      counter() = 0;
      clearResponseCache();
      if (afterWrite) afterWrite();
      if (completion) completion(true, std::nullopt);
      return;
    }
    if (retryAfterRelogin(error, again)) return;
    if (completion) completion(false, PXMErrorMessageForError(error));
  };
}

// The favourite writes show the server's own text for a status; the client-made errors (no
// body, unreadable body) show their own text.
std::optional<std::string> favouriteMessage(const kit::Error& error) {
  if (auto text = error.info(kPXMErrorUserInfoDesKey)) return text;
  return error.info(kPXMErrorUserDefineKey);
}

PXMRequestCompletion favouriteHandler(std::function<void()> again, PXMSuccessCompletion completion,
                                      bool adding) {
  return [again = std::move(again), completion = std::move(completion), adding](
             std::shared_ptr<PXMServerModel>, std::optional<kit::Error> error) {
    if (!error) {
      counter() = 0;
      clearResponseCache();
      refreshMirror();
      if (completion) completion(true, std::nullopt);
      return;
    }
    if (retryAfterRelogin(error, again)) return;
    if (adding && hasCode(error, kStatusAlreadyFavourite)) {
      // The item is a favourite already: one answer, success with the server's text, and a
      // mirror that catches up with the server.
      refreshMirror();
      if (completion) completion(true, favouriteMessage(*error));
      return;
    }
    if (completion) completion(false, favouriteMessage(*error));
  };
}

// The history records' ids joined with ",", or the number 0 when there are none.
json historyIds(const json& records) {
  if (!records.is_array() || records.empty()) return 0;
  std::string joined;
  for (const auto& record : records) {
    std::string id;
    if (record.is_object())
      id = kit::jsonString(record, kHistoryIdKey);
    else if (record.is_string() || record.is_number())
      id = kit::jsonString(json{{kHistoryIdKey, record}}, kHistoryIdKey);
    if (!joined.empty()) joined += ",";
    joined += id;
  }
  return joined;
}

// The share posts' reply: success and status 37 (the user may not post; the content holds the
// ban records) both hand the content on.
PXMRequestCompletion sharePostHandler(std::function<void()> again, PXMResultCompletion completion) {
  return [again = std::move(again), completion = std::move(completion)](
             std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
    if (!error || hasCode(error, kPXMStatusShareForbidden)) {
      counter() = 0;
      if (completion) completion(contentOf(reply), std::nullopt);
      return;
    }
    if (retryAfterRelogin(error, again)) return;
    if (completion) completion(nullptr, error);
  };
}

}  // namespace

void PXMDBToNetManager::getCollectionList(const json& params, PXMResultCompletion completion) {
  send(
      true, kPOST, "member/collection-list", userParams(params),
      userListHandler([params, completion] { getCollectionList(params, completion); }, completion));
}

void PXMDBToNetManager::addColleciton(const json& params, PXMSuccessCompletion completion) {
  if (params.is_null()) return;
  send(false, kPOST, "member/add-collection", userParams(params),
       favouriteHandler([params, completion] { addColleciton(params, completion); }, completion,
                        true));
}

void PXMDBToNetManager::deleteCollection(const json& params, PXMSuccessCompletion completion) {
  send(false, kPOST, "member/delete-collection", userParams(params),
       favouriteHandler([params, completion] { deleteCollection(params, completion); }, completion,
                        false));
}

void PXMDBToNetManager::getMovieHistoryParams(const json& params, PXMResultCompletion completion) {
  send(true, kPOST, "video/history-list", userParams(params),
       userListHandler([params, completion] { getMovieHistoryParams(params, completion); },
                       completion));
}

void PXMDBToNetManager::addMovieLookHistory(const json& params, PXMSuccessCompletion completion) {
  send(false, kPOST, "video/add-history", userParams(params),
       writeHandler([params, completion] { addMovieLookHistory(params, completion); }, completion));
}

void PXMDBToNetManager::deleteMovieLookHistory(const json& params,
                                               PXMSuccessCompletion completion) {
  json p = userParams(params);
  p[kHistoryIdsKey] = historyIds(kit::jsonArray(copyOf(params), kHistoryIdsKey));
  send(false, kPOST, "video/delete-history", p,
       writeHandler([params, completion] { deleteMovieLookHistory(params, completion); },
                    completion));
}

void PXMDBToNetManager::sendComment(const json& params, PXMSuccessCompletion completion) {
  send(false, kPOST, "comment/add", userParams(params),
       writeHandler([params, completion] { sendComment(params, completion); }, completion));
}

void PXMDBToNetManager::shareContent(const json& params, const std::string& requestURLStr,
                                     const std::vector<std::string>& imageUrl,
                                     PXMResultCompletion completion) {
  PXMNetworkTools::shareNeworTools().uploadImageUrlStr(
      requestURLStr, tokenParams(params), kShareImagePartName, imageUrl,
      sharePostHandler([params, requestURLStr, imageUrl,
                        completion] { shareContent(params, requestURLStr, imageUrl, completion); },
                       completion));
}

void PXMDBToNetManager::publicShareContent(const json& params,
                                           const std::vector<std::string>& imageUrl,
                                           PXMResultCompletion completion) {
  shareContent(params, "share/add", imageUrl, std::move(completion));
}

void PXMDBToNetManager::updateShareContent(const json& params,
                                           const std::vector<std::string>& imageUrl,
                                           PXMResultCompletion completion) {
  shareContent(params, "share/update", imageUrl, std::move(completion));
}

void PXMDBToNetManager::shareList(const json& params, PXMResultCompletion completion) {
  json p = copyOf(params);
  p[kCateIdKey] = kShareListCategory;
  send(false, kPOST, "share/list", p, resultHandler(std::move(completion), true));
}

void PXMDBToNetManager::checkSharePermissionCompletion(PXMResultCompletion completion) {
  send(false, kPOST, "share/check-permission", tokenParams(nullptr),
       sharePostHandler([completion] { checkSharePermissionCompletion(completion); }, completion));
}

void PXMDBToNetManager::editShareContent(const json& params, PXMResultCompletion completion) {
  send(
      false, kPOST, "share/edit", tokenParams(params),
      [params, completion](std::shared_ptr<PXMServerModel> reply, std::optional<kit::Error> error) {
        if (!error || hasCode(error, kPXMStatusShareForbidden)) {
          counter() = 0;
          // A ban reaches the editor with its records and the error, so it can say why.
          if (completion) completion(contentOf(reply), error);
          return;
        }
        if (retryAfterRelogin(error,
                              [params, completion] { editShareContent(params, completion); }))
          return;
        if (completion) completion(nullptr, error);
      });
}

void PXMDBToNetManager::deleteShareContent(const json& params, PXMResultCompletion completion) {
  if (params.is_null()) return;
  send(false, kPOST, "share/delete", tokenParams(params),
       resultHandler(std::move(completion), false));
}

void PXMDBToNetManager::denyUserDays(const json& params, PXMResultCompletion completion) {
  if (params.is_null()) return;
  send(false, kPOST, "share/deny_user", tokenParams(params),
       resultHandler(std::move(completion), false));
}
