#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/core/Error.h"

// The reply's `content` handed to a screen unchanged (as a rule an array); nullptr for none.
using PXMContent = std::shared_ptr<const nlohmann::json>;

// The records of a list reply's content: one per object of its array; none for no content or a
// content of another shape.
template <class T>
std::vector<std::shared_ptr<T>> PXMListOf(const PXMContent& content) {
  if (!content) return {};
  return T::jsonMapper().makeList(*content);
}

// The completion forms of the facade. Every one runs on the main queue, at most once per reply.
// Result: (content, nullopt) on success, (nullptr, the API error) on failure.
using PXMResultCompletion =
    std::function<void(PXMContent content, std::optional<kit::Error> error)>;
// Result and message: as result, with the failure given as PXMErrorMessageForError's text.
using PXMMessageCompletion =
    std::function<void(PXMContent content, std::optional<std::string> message)>;
// Success: (true, nullopt or a fixed success text) or (false, a message).
using PXMSuccessCompletion = std::function<void(bool success, std::optional<std::string> message)>;
// The automatic login's block.
using PXMLoginBlock = std::function<void(bool success)>;

// The one class through which screens and services talk to the API server: one class-level
// operation per server path. Each copies the caller's parameters (a null dictionary counts as
// empty unless the operation says otherwise), adds the keys the path needs ("system" = "2",
// "user_id" and "token" of the current account, "imei"...), sends them through
// PXMNetworkTools::shareNeworTools() and turns the judged reply into its completion form.
//
// Shared rules:
// - Re-login retry (the operations marked "retries"): a reply with status 3, 4 or 30 while
//   reloginRetryCount() is at most 2 raises the counter, runs the automatic login and then
//   issues the same operation again with the caller's own arguments and completion. A success
//   of a retrying operation sets the counter back to 0. The counter is one process-wide value
//   touched only on the main queue. Re-logins that overlap share one login request.
// - Login guard (rateBrandVideo, followBrand, getUserFollowList, setLikeDevice): with no
//   current account nothing is sent and the completion gets at once (nullptr, NSURLErrorDomain -1
//   "用户未登陆").
// - Writes empty the response cache on success (favourites, ratings, follows and device votes
//   also refresh the per-user mirror).
// - Status 31 ("内容不存在或无限访问") is an empty page for the list operations marked
//   "status 31": (empty array, nullopt).
//
// The mirror lookups (getCollectionID, isUserFollow, videoRatingWithVideoID,
// deviceGoodOrBadWithDeviceID) answer synchronously from the current user's archives.
class PXMDBToNetManager {
 public:
  PXMDBToNetManager() = delete;

  // Re-login retries since the last success of a retrying operation.
  static int64_t reloginRetryCount();
  // Tests: counter back to 0 and no shared login in flight.
  static void resetForTesting();

  // ---- Account ----

  // "member/sendsms" {"type", "phone"} + "imei": (true, nullopt) or
  // (false, the status table's text).
  static void requestGetVerificationCode(const nlohmann::json& params,
                                         PXMSuccessCompletion completion);
  // "member/register" {"phone", "password", "sms_check_code"} + "imei", "system". On success
  // the registration file is written and, when the reply carries `phone` and
  // `password_encrypt`, an automatic login starts and `completion` gets (true, nullopt) at once;
  // the login's outcome reaches `autoLogin` as (true, nullopt) or (false, "自动登录失败"). A reply
  // without them reaches only `autoLogin`, with (false, "服务器返回数据错误").
  static void userRegister(const nlohmann::json& params, PXMSuccessCompletion completion,
                           PXMSuccessCompletion autoLogin);
  // "member/login" {"phone", "password"} + "type" = 1: the reply's user becomes the current,
  // saved account, the registration file is emptied, the mirror is fetched;
  // (true, "登录成功") or (false, message).
  // Every login (this, the automatic ones, a password finding) that brings another user_id
  // than the held (or else archived) account's deletes the avatar copy of the earlier user.
  static void userManualLogin(const nlohmann::json& params, PXMSuccessCompletion completion);
  // "member/login" with stored credentials {"phone", "password"} + "type" = 2:
  // (true, "自动登录成功") or (false, message).
  static void autoLogin(const nlohmann::json& params, PXMSuccessCompletion completion);
  // The automatic login: the held (or archived) account's `user_name` and `password_encrypt`
  // when it has a `phone` and a `password_encrypt`, else the registration file's `phone` and
  // `password_encrypt`; without credentials the block gets false at once. A login the server
  // refuses (a status of its own) drops the in-memory account (its archive stays); one that got
  // no readable answer (no connection, a dropped or unreadable reply) keeps it. Calls made while
  // a login is in flight wait for that login.
  static void autoLogin(PXMLoginBlock block);
  // "member/forgot-pwd" with the caller's dictionary unchanged: the reply's user becomes the
  // current account; with `phone` and `password_encrypt` an automatic login starts (outcome to
  // `autoLogin`), the account is saved and `completion` gets (true, "找回密码成功").
  static void forgetPassword(const nlohmann::json& params, PXMSuccessCompletion completion,
                             PXMSuccessCompletion autoLogin);
  // "member/update-phone" + "user_id", "token"; retries. (true, nullopt) or (false, message).
  static void changePhoneNumber(const nlohmann::json& params, PXMSuccessCompletion completion);
  // "member/update-profile" {"string": nickname} + "user_id", "token", "type" = "1"; retries.
  static void setupNickName(const nlohmann::json& params, PXMSuccessCompletion completion);
  // "member/update-pwd" + "user_id", "token"; retries. Stores the reply's `password_encrypt`
  // and `token` in the account and saves it.
  static void modifyPassword(const nlohmann::json& params, PXMSuccessCompletion completion);
  // "member/logout" {"user_id", "token"}; retries. On success: counter to 0, the user's mirror
  // and avatar copy (RQPathTool::headImagePath) deleted, the account cleared, the registration
  // file emptied, then "PXMUserHeadImageResetNotifaction" and `completion` (true, nullopt). Any
  // other failure changes nothing: `completion` gets (false, the picked message).
  static void logout(PXMSuccessCompletion completion = {});
  // Multipart "member/update-profile" {"user_id", "type" = "2", "string" = "", "token"} with
  // the image file as part "avatar"; retries. Stores the reply's "avatar" URL in the account.
  static void uploadHeadImageUrl(const std::string& fileURL, PXMSuccessCompletion completion);

  // ---- Per-user mirror ----

  // "member/all-collections" {"user_id"} + "system", "token"; retries; status 31. Without a
  // current account nothing is sent. On success the five lists are archived in the folder of
  // the user who made the request.
  static void getCollectionFirstLogIn(const nlohmann::json& params, PXMResultCompletion completion);
  // Deletes the current user's favourite, follow and rating lists (the device votes stay).
  static void delAllCollectionOrAttenttion();
  // {"type": "1" video or "2" game, "cate_id", "item_id"} -> the favourite's `collection_id`.
  static std::optional<std::string> getCollectionID(const nlohmann::json& params);
  // {"topic_id", "type"} compared as integers.
  static bool isUserFollow(const nlohmann::json& params);
  // The user's rating of the video, 0 when none.
  static double videoRatingWithVideoID(const std::optional<std::string>& videoID);
  // The user's vote on the device, 0 when none.
  static int64_t deviceGoodOrBadWithDeviceID(const std::optional<std::string>& deviceID);

  // ---- Catalogue, comments, search and playback ----

  static void getSlideShowList(const nlohmann::json& params, PXMResultCompletion compltion);
  static void getSpecialOrRoundList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getVideoList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getHandPickMovieListCompletion(PXMResultCompletion completion);
  static void getHandPickGameListCompletion(PXMResultCompletion completion);
  static void getMovieHomePageList(PXMMessageCompletion completion);
  static void getMovieVerticalListParams(const nlohmann::json& params,
                                         PXMResultCompletion completion);
  static void getVideoHomePageVertical(const nlohmann::json& params,
                                       PXMResultCompletion completion);
  static void getMovieDetailParams(const nlohmann::json& params, PXMResultCompletion completion);
  static void getVideoSort(const nlohmann::json& params, PXMResultCompletion completion);
  static void getVideoFindList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getGameHomePageLists(PXMMessageCompletion completion);
  static void getGameDetail(const nlohmann::json& params, PXMResultCompletion completion);
  static void getGameLinkList(const nlohmann::json& params, PXMResultCompletion completion);
  static void gameLikeCount(const nlohmann::json& params, PXMResultCompletion completion);
  static void getNomarlArticalList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getUGCVerifyData(const nlohmann::json& params, PXMResultCompletion completion);
  static void getUGCSlideShowList(PXMResultCompletion completion);
  static void getCommonList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getHotwords(PXMResultCompletion completion);
  static void getSearchwords(const nlohmann::json& params, PXMResultCompletion completion);
  // (true when there was no error, the picked message).
  static void feedback(const nlohmann::json& params, PXMSuccessCompletion completion);
  static void getServerTimeStemp(PXMResultCompletion completion);
  static void getVideoPlayUrl(const nlohmann::json& params, PXMResultCompletion completion);
  static void getVideoUrlList(const nlohmann::json& params, PXMResultCompletion completion);
  // The reply is dropped.
  static void sendPlayCount(const nlohmann::json& params);
  static void uploadErrorInfo(const nlohmann::json& params, PXMResultCompletion completion);

  // ---- Favourites, history, comments and share posts ----

  static void getCollectionList(const nlohmann::json& params, PXMResultCompletion completion);
  // A null dictionary does nothing. Status 25 ("已经收藏": the item is a favourite already)
  // gives (true, "已经收藏") and refreshes the mirror.
  static void addColleciton(const nlohmann::json& params, PXMSuccessCompletion completion);
  static void deleteCollection(const nlohmann::json& params, PXMSuccessCompletion completion);
  static void getMovieHistoryParams(const nlohmann::json& params, PXMResultCompletion completion);
  static void addMovieLookHistory(const nlohmann::json& params, PXMSuccessCompletion completion);
  // "history_ids" is the array of history records (objects with "history_id"); it is sent as
  // their ids joined with ",", or the number 0 for none.
  static void deleteMovieLookHistory(const nlohmann::json& params, PXMSuccessCompletion completion);
  static void sendComment(const nlohmann::json& params, PXMSuccessCompletion completion);
  // Multipart post with the images as parts "imgs[]"; status 37 (banned from posting) gives
  // (the ban records, nullopt).
  static void shareContent(const nlohmann::json& params, const std::string& requestURLStr,
                           const std::vector<std::string>& imageUrl,
                           PXMResultCompletion completion);
  static void publicShareContent(const nlohmann::json& params,
                                 const std::vector<std::string>& imageUrl,
                                 PXMResultCompletion completion);
  static void updateShareContent(const nlohmann::json& params,
                                 const std::vector<std::string>& imageUrl,
                                 PXMResultCompletion completion);
  static void shareList(const nlohmann::json& params, PXMResultCompletion completion);
  static void checkSharePermissionCompletion(PXMResultCompletion completion);
  // Status 37 gives (content, error 37).
  static void editShareContent(const nlohmann::json& params, PXMResultCompletion completion);
  // A null dictionary does nothing.
  static void deleteShareContent(const nlohmann::json& params, PXMResultCompletion completion);
  static void denyUserDays(const nlohmann::json& params, PXMResultCompletion completion);

  // ---- Topics, brands and VR devices ----

  static void getBrandHomePage(const nlohmann::json& params, PXMResultCompletion completion);
  static void getBrandGroupList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getBrandMoreList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getNewVideoMoreList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getBrandVideoDetail(const nlohmann::json& params, PXMResultCompletion completion);
  static void rateBrandVideo(const nlohmann::json& params, PXMResultCompletion completion);
  static void followBrand(const nlohmann::json& params, PXMResultCompletion completion);
  static void getUserFollowList(const nlohmann::json& params, PXMResultCompletion completion);
  static void getVRDeviceListCompletion(PXMResultCompletion completion);
  static void getDeviceLists(const nlohmann::json& params, PXMResultCompletion completion);
  static void getDeviceDetail(const nlohmann::json& params, PXMResultCompletion completion);
  static void setLikeDevice(const nlohmann::json& params, PXMResultCompletion completion);
  // Sends {"user_id": the account's id as a number (0 logged out), "device_id"}; the reply is
  // dropped. An absent id does nothing.
  static void recordUserSelectedDeviceID(const std::optional<std::string>& deviceID);
  static void myDevice(PXMResultCompletion completion);

  // ---- Start-up ----

  // Sends the phone's details to "game/phone-info" until the server has accepted them once.
  static void upLoadPhoneInfo();
  static void getSwitchValue(PXMResultCompletion completion);
  // The plain, unencrypted version check: (array of the one reply object, nullopt)
  // or (nullptr, error).
  static void getVersionInfo(PXMResultCompletion completion);
  static void adStartPageCompletion(PXMResultCompletion completion);
  // Brings the glasses database up to date: when the server's stamp differs from the installed
  // one, the file is downloaded beside the installed one, checked (it must open as an SQLite
  // database with the "glassinfo" table) and only then moved over it; the stamp is stored after
  // that. (true, nullopt) when the database is current or was replaced, else (false, message); a
  // failure never costs the installed file.
  static void myGlassDataBase(PXMSuccessCompletion completion);
};

// The phone's details sent by upLoadPhoneInfo: "imei", "os_version", "brand", "model",
// "system", "app_version_code".
nlohmann::json PXMPhoneInfoParameters();

// Fixed texts of the facade.
inline constexpr const char* kPXMLoginDoneText = "登录成功";
inline constexpr const char* kPXMAutoLoginDoneText = "自动登录成功";
inline constexpr const char* kPXMPasswordFoundText = "找回密码成功";
inline constexpr const char* kPXMAutoLoginFailedText = "自动登录失败";
inline constexpr const char* kPXMBadReplyDataText = "服务器返回数据错误";
inline constexpr const char* kPXMNotLoggedInText = "用户未登陆";
inline constexpr const char* kPXMURLErrorDomain = "NSURLErrorDomain";
// The user-defaults key of the accepted phone details.
inline constexpr const char* kDefaultsPhoneInfoStatusKey = "kDefaultsPhoneInfoStatusKey";
// The table of the glasses database that a downloaded file must have.
inline constexpr const char* kPXMGlassInfoTable = "glassinfo";
