// Every server operation of the facade against the sandbox: the path, the HTTP method, the
// exact parameters with their JSON types, the response cache, status 31 and the completion form.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FacadeTestSupport.h"
#include "api/facade/PXMDeviceDBModel.h"
#include "kit/core/JsonMapper.h"

namespace facade_test {
namespace {

// Checks the server operations of the facade from a table, then the special cases in tests of
// their own. An Operation row gives a call, its path and the exact parameters the server must see;
// the main loop makes the call, repeats it to see whether cache or server answers, and, where
// there is a completion, tries it under status 31. An Outcome records what the completion
// receives, and Form selects which of its fields are checked. Rows share the scripted replies, the
// recorded requests, the response cache and a stored flag, so these are cleared before each row.
enum class Form { Result, Message, Success, None };

// Rows are filled by position, so the member order is part of the table: a new member belongs at
// the end with a default, or the values in the rows shift. A row that sets a late member must
// spell out the ones before it, as getHotwords does with false, nullptr and std::nullopt to reach
// volatileKeys.
struct Operation {
  const char* name;
  // Calls the operation with the caller's parameters and a recorder of its form.
  std::function<void(const json& params, const Out& out)> call;
  json params;  // what the caller passes (null: the operation takes none)
  // The scripted reply and the recorded requests are both looked up by this path. Some rows share
  // one, such as video/list and member/update-profile, so counts are only meaningful if the
  // requests are cleared between rows.
  const char* path;
  const char* method;
  // Compared as a whole, so a missing key, an extra key or a wrong JSON type fails. shareList
  // shows a replaced value: the caller passes cate_id "3" and the server must get the number 5.
  // The login rows expect type as the number 1 or 2, the profile rows as the text "1" or "2".
  json sent;  // the exact decrypted parameters, with the current account logged in
  // True means that a second identical call makes no request and still hands over the full
  // content.
  bool cached;
  // Has to agree with the recorder that call attaches, because it decides which fields of the
  // Outcome are checked.
  Form form;
  // Read only for Form::Result; the message and success forms report status 31 through their text.
  bool emptyOn31 = false;
  // A success reply's content; the default is one record naming the operation.
  json reply = nullptr;
  // The success message of a success-form operation.
  std::optional<std::string> successText = std::nullopt;
  // Keys whose values change between calls: checked to be texts, then left out of the match.
  std::vector<std::string> volatileKeys = {};
  // A second identical call reaches the server (false for cached reads and one-time reports).
  bool repeats = true;
};

// Takes a by value, so shared objects such as user stay unchanged when a row extends them. Where
// both hold a key, the value from b wins.
json merged(json a, const json& b) {
  a.update(b);
  return a;
}

class FacadeOperationsTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    // The length 8 covers four raw bytes and the four letters after them. The stream is a
    // temporary, so the file is written and closed by the end of this statement, before a test can
    // read it.
    std::ofstream(avatarFile_, std::ios::binary) << std::string("\xff\xd8\xff\xe0jpeg", 8);
  }

  // Every invocation starts from the same state: the demo user logged in, the counter at 0.
  void prepare() {
    // Rows such as userManualLogin and logout act on the account themselves, so it is set again
    // before each call instead of once per test.
    logIn();
    PXMDBToNetManager::resetForTesting();
  }

  // Builds the table when called. Its lambdas outlive this function, so they capture what they
  // need by value: op in the wrappers and avatar in the upload rows. A capture by reference would
  // dangle once the table is returned.
  std::vector<Operation> operations() {
    using M = PXMDBToNetManager;
    // The account's keys as the facade must add them. The changePhoneNumber row passes user_id "1"
    // and token "stale" and still expects these values to arrive.
    const json user = {{"user_id", kUserId}, {"token", kToken}};
    // Operations differ in what is added to the caller's parameters: some get only the account,
    // some only system, some both and some neither, so a row has to name the right group.
    const json userSystem = merged(user, {{"system", "2"}});
    const json system = {{"system", "2"}};
    // Read once while the table is built and compared with requests sent later, so getUUid has to
    // return the same id throughout the run.
    const json imei = {{"imei", RMUUid::getUUid()}};
    const std::string avatar = "file://" + avatarFile_;
    // Adapts a facade method that takes parameters and a result completion to the common call
    // signature, so that one loop can drive the rows. Methods with another signature, such as
    // userRegister with its extra argument, get a lambda in their own row.
    auto result = [](auto op) {
      return [op](const json& p, const Out& out) { op(p, resultInto(out)); };
    };
    // The same adapter for methods that report success and a message instead of content.
    auto success = [](auto op) {
      return [op](const json& p, const Out& out) { op(p, successInto(out)); };
    };
    // For methods without a parameter dictionary: the row's params are ignored, which is why such
    // rows give nullptr for them.
    auto blockResult = [](auto op) {
      return [op](const json&, const Out& out) { op(resultInto(out)); };
    };
    const json registered = json::array(
        {{{"phone", kPhone}, {"password_encrypt", kPasswordToken}, {"user_id", kUserId}}});

    // After eight leading values a row lists only what departs from the defaults. Some expected
    // values are built from the input: deleteMovieLookHistory gets records with history_id 71 and
    // 72 and must send the one text "71,72", without the name. recordUserSelectedDeviceID must
    // send the user id as the number 10086, where other rows expect kUserId.
    return {
        // Account.
        {"requestGetVerificationCode",
         success(M::requestGetVerificationCode),
         {{"type", "1"}, {"phone", kPhone}},
         "member/sendsms",
         "POST",
         merged({{"type", "1"}, {"phone", kPhone}}, imei),
         false,
         Form::Success},
        {"userRegister",
         [](const json& p, const Out& out) { M::userRegister(p, successInto(out), nullptr); },
         {{"phone", kPhone}, {"password", "123456"}, {"sms_check_code", "4821"}},
         "member/register",
         "POST",
         merged({{"phone", kPhone},
                 {"password", "123456"},
                 {"sms_check_code", "4821"},
                 {"system", "2"}},
                imei),
         false,
         Form::Success,
         false,
         registered},
        {"userManualLogin",
         success(M::userManualLogin),
         {{"phone", kPhone}, {"password", "123456"}},
         "member/login",
         "POST",
         {{"phone", kPhone}, {"password", "123456"}, {"type", 1}},
         false,
         Form::Success,
         false,
         accountReply(),
         "登录成功"},
        {"autoLogin with credentials",
         [](const json& p, const Out& out) { M::autoLogin(p, successInto(out)); },
         {{"phone", kUserName}, {"password", kPasswordToken}},
         "member/login",
         "POST",
         {{"phone", kUserName}, {"password", kPasswordToken}, {"type", 2}},
         false,
         Form::Success,
         false,
         accountReply(),
         "自动登录成功"},
        {"forgetPassword",
         [](const json& p, const Out& out) { M::forgetPassword(p, successInto(out), nullptr); },
         {{"phone", kPhone}, {"password", "654321"}, {"sms_check_code", "9034"}},
         "member/forgot-pwd",
         "POST",
         {{"phone", kPhone}, {"password", "654321"}, {"sms_check_code", "9034"}},
         false,
         Form::Success,
         false,
         accountReply(),
         "找回密码成功"},
        {"changePhoneNumber",
         success(M::changePhoneNumber),
         {{"phone", "13900139000"},
          {"sms_check_code", "5531"},
          {"password", "123456"},
          {"user_id", "1"},
          {"token", "stale"}},
         "member/update-phone",
         "POST",
         merged({{"phone", "13900139000"}, {"sms_check_code", "5531"}, {"password", "123456"}},
                user),
         false,
         Form::Success},
        {"setupNickName",
         success(M::setupNickName),
         {{"string", "VR小王子"}},
         "member/update-profile",
         "POST",
         merged({{"string", "VR小王子"}, {"type", "1"}}, user),
         false,
         Form::Success},
        {"modifyPassword",
         success(M::modifyPassword),
         {{"old_password", "123456"}, {"password", "654321"}},
         "member/update-pwd",
         "POST",
         merged({{"old_password", "123456"}, {"password", "654321"}}, user),
         false,
         Form::Success,
         false,
         accountReply()},
        {"logout", [](const json&, const Out&) { M::logout(); }, nullptr, "member/logout", "POST",
         user, false, Form::None},
        {"uploadHeadImageUrl",
         [avatar](const json&, const Out& out) { M::uploadHeadImageUrl(avatar, successInto(out)); },
         nullptr, "member/update-profile", "POST", merged({{"type", "2"}, {"string", ""}}, user),
         false, Form::Success, false,
         json::array({{{"avatar", "http://127.0.0.1/static/avatar-new.png"}}})},
        // Per-user mirror.
        {"getCollectionFirstLogIn",
         result(M::getCollectionFirstLogIn),
         {{"user_id", kUserId}},
         "member/all-collections",
         "POST",
         userSystem,
         false,
         Form::Result,
         true},
        // Catalogue, comments, search and playback.
        {"getSlideShowList",
         result(M::getSlideShowList),
         {{"show_type", "1"}, {"page_type", "1"}, {"show_item", "5"}},
         "slideshow-list",
         "POST",
         {{"show_type", "1"}, {"page_type", "1"}, {"show_item", "5"}, {"system", "2"}},
         true,
         Form::Result},
        {"getSpecialOrRoundList",
         result(M::getSpecialOrRoundList),
         {{"id", "31"},
          {"page", 1},
          {"show_type", "1"},
          {"poster_type", "1"},
          {"start_position", 0}},
         "slideshow-item-list",
         "POST",
         {{"id", "31"},
          {"page", 1},
          {"show_type", "1"},
          {"poster_type", "1"},
          {"start_position", 0},
          {"system", "2"}},
         true,
         Form::Result,
         true},
        {"getVideoList",
         result(M::getVideoList),
         {{"page_type", "1"}},
         "topic/index_topics",
         "POST",
         {{"page_type", "1"}, {"system", "2"}},
         true,
         Form::Result},
        {"getHandPickMovieListCompletion", blockResult(M::getHandPickMovieListCompletion), nullptr,
         "index-video-topics", "POST", system, true, Form::Result},
        {"getHandPickGameListCompletion", blockResult(M::getHandPickGameListCompletion), nullptr,
         "index-game-topics", "POST", system, true, Form::Result},
        {"getMovieHomePageList",
         [](const json&, const Out& out) { M::getMovieHomePageList(messageInto(out)); }, nullptr,
         "video/index-cate-list", "POST", system, true, Form::Message},
        {"getMovieVerticalListParams",
         result(M::getMovieVerticalListParams),
         {{"cate_id", "1"},
          {"page", 1},
          {"sort_type", "0"},
          {"tag_id", "0"},
          {"start_position", 0}},
         "video/list",
         "POST",
         {{"cate_id", "1"},
          {"page", 1},
          {"sort_type", "0"},
          {"tag_id", "0"},
          {"start_position", 0},
          {"system", "2"}},
         true,
         Form::Result,
         true},
        {"getVideoHomePageVertical",
         result(M::getVideoHomePageVertical),
         {{"cate_id", "1"},
          {"page", 2},
          {"sort_type", "1"},
          {"system", "2"},
          {"tag_id", "3"},
          {"start_position", 20}},
         "video/list",
         "POST",
         {{"cate_id", "1"},
          {"page", 2},
          {"sort_type", "1"},
          {"system", "2"},
          {"tag_id", "3"},
          {"start_position", 20}},
         true,
         Form::Result,
         true},
        {"getMovieDetailParams",
         result(M::getMovieDetailParams),
         {{"cate_id", "1"}, {"video_id", "12"}},
         "video/detail",
         "POST",
         {{"cate_id", "1"}, {"video_id", "12"}, {"system", "2"}},
         true,
         Form::Result},
        {"getVideoSort",
         result(M::getVideoSort),
         {{"cate_id", "0"}},
         "video/cate-tag-list",
         "POST",
         {{"cate_id", "0"}},
         true,
         Form::Result},
        {"getVideoFindList",
         result(M::getVideoFindList),
         {{"time", 0}},
         "video/discovery",
         "POST",
         {{"time", 0}},
         false,
         Form::Result,
         true},
        {"getGameHomePageLists",
         [](const json&, const Out& out) { M::getGameHomePageLists(messageInto(out)); }, nullptr,
         "game-index-topics", "POST", system, true, Form::Message},
        {"getGameDetail",
         result(M::getGameDetail),
         {{"cate_id", "2"}, {"app_id", "101"}},
         "game/detail-2",
         "POST",
         {{"cate_id", "2"}, {"app_id", "101"}},
         true,
         Form::Result},
        {"getGameLinkList",
         result(M::getGameLinkList),
         {{"cate_id", "2"}, {"app_id", "101"}},
         "game/related-list-2",
         "POST",
         {{"cate_id", "2"}, {"app_id", "101"}},
         true,
         Form::Result},
        {"gameLikeCount",
         result(M::gameLikeCount),
         {{"app_id", "101"}, {"cate_id", "2"}},
         "game/download/stats-2",
         "POST",
         {{"app_id", "101"}, {"cate_id", "2"}},
         false,
         Form::Result},
        {"getNomarlArticalList",
         result(M::getNomarlArticalList),
         {{"cate_id", "5"}, {"page", 1}},
         "reviews/list",
         "POST",
         {{"cate_id", "5"}, {"page", 1}},
         true,
         Form::Result,
         true},
        {"getUGCVerifyData",
         result(M::getUGCVerifyData),
         {{"page", 1}},
         "video/list-ios",
         "POST",
         {{"page", 1}},
         false,
         Form::Result,
         true},
        {"getUGCSlideShowList", blockResult(M::getUGCSlideShowList), nullptr, "slideshow_list2",
         "GET", json::object(), false, Form::Result},
        {"getCommonList",
         result(M::getCommonList),
         {{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}, {"page", 1}},
         "comment/list",
         "POST",
         {{"type", "1"}, {"cate_id", "1"}, {"item_id", "12"}, {"page", 1}, {"system", "2"}},
         false,
         Form::Result,
         true},
        {"getHotwords",
         blockResult(M::getHotwords),
         nullptr,
         "search/hotwords",
         "POST",
         system,
         false,
         Form::Result,
         false,
         nullptr,
         std::nullopt,
         {"current_time"}},
        {"getSearchwords",
         result(M::getSearchwords),
         {{"search_string", "张家界"},
          {"search_string_id", "0"},
          {"current_time", "535000000.000000"}},
         "search",
         "POST",
         {{"search_string", "张家界"},
          {"search_string_id", "0"},
          {"current_time", "535000000.000000"},
          {"system", "2"}},
         false,
         Form::Result},
        {"feedback",
         success(M::feedback),
         {{"system", "2"},
          {"imei", "X"},
          {"user_id", kUserId},
          {"contact", "qq 12345"},
          {"type", "1"},
          {"content", "缓存的视频播放时没有声音"}},
         "member/feedback",
         "POST",
         {{"system", "2"},
          {"imei", "X"},
          {"user_id", kUserId},
          {"contact", "qq 12345"},
          {"type", "1"},
          {"content", "缓存的视频播放时没有声音"}},
         false,
         Form::Success},
        {"getServerTimeStemp", blockResult(M::getServerTimeStemp), nullptr, "game/get-server-info",
         "POST", system, false, Form::Result},
        {"getVideoPlayUrl",
         result(M::getVideoPlayUrl),
         {{"video_id", "12"}},
         "video/play-url",
         "POST",
         {{"video_id", "12"}, {"system", "2"}},
         false,
         Form::Result},
        {"getVideoUrlList",
         result(M::getVideoUrlList),
         {{"video_ids", "13,15"}},
         "video/play-urls",
         "POST",
         {{"video_ids", "13,15"}},
         false,
         Form::Result},
        {"sendPlayCount",
         [](const json& p, const Out&) { M::sendPlayCount(p); },
         {{"cate_id", "1"}, {"video_id", "12"}},
         "video/play-count",
         "POST",
         {{"cate_id", "1"}, {"video_id", "12"}},
         false,
         Form::None},
        {"uploadErrorInfo",
         result(M::uploadErrorInfo),
         {{"video_id", "12"}, {"error_msg", "解码失败"}},
         "info/error_log",
         "POST",
         {{"video_id", "12"}, {"error_msg", "解码失败"}},
         false,
         Form::Result},
        // Favourites, history, comments and share posts.
        {"getCollectionList",
         result(M::getCollectionList),
         {{"type", "1"}, {"page", 1}},
         "member/collection-list",
         "POST",
         merged({{"type", "1"}, {"page", 1}}, userSystem),
         true,
         Form::Result,
         true},
        {"addColleciton",
         success(M::addColleciton),
         {{"item_id", "12"}, {"cate_id", "1"}, {"type", "1"}},
         "member/add-collection",
         "POST",
         merged({{"item_id", "12"}, {"cate_id", "1"}, {"type", "1"}}, userSystem),
         false,
         Form::Success},
        {"deleteCollection",
         success(M::deleteCollection),
         {{"type", "1"}, {"collection_ids", "901"}},
         "member/delete-collection",
         "POST",
         merged({{"type", "1"}, {"collection_ids", "901"}}, userSystem),
         false,
         Form::Success},
        {"getMovieHistoryParams",
         result(M::getMovieHistoryParams),
         {{"page", 1}},
         "video/history-list",
         "POST",
         merged({{"page", 1}}, userSystem),
         true,
         Form::Result,
         true},
        {"addMovieLookHistory",
         success(M::addMovieLookHistory),
         {{"cate_id", "1"},
          {"video_id", "12"},
          {"play_time", "1513059922"},
          {"current_time", "1513059922"},
          {"play_duration", "125"}},
         "video/add-history",
         "POST",
         merged({{"cate_id", "1"},
                 {"video_id", "12"},
                 {"play_time", "1513059922"},
                 {"current_time", "1513059922"},
                 {"play_duration", "125"}},
                userSystem),
         false,
         Form::Success},
        {"deleteMovieLookHistory",
         success(M::deleteMovieLookHistory),
         {{"history_ids",
           json::array({{{"history_id", "71"}, {"name", "航拍"}}, {{"history_id", "72"}}})}},
         "video/delete-history",
         "POST",
         merged({{"history_ids", "71,72"}}, userSystem),
         false,
         Form::Success},
        {"sendComment",
         success(M::sendComment),
         {{"type", 1},
          {"star", 5},
          {"comment", "画面很清晰，推荐！"},
          {"cate_id", "1"},
          {"item_id", "12"},
          {"page", 0}},
         "comment/add",
         "POST",
         merged({{"type", 1},
                 {"star", 5},
                 {"comment", "画面很清晰，推荐！"},
                 {"cate_id", "1"},
                 {"item_id", "12"},
                 {"page", 0}},
                userSystem),
         false,
         Form::Success},
        {"publicShareContent",
         [avatar](const json& p, const Out& out) {
           // The image travels beside the parameters as a file, so no key for it appears in the
           // expected parameters; part names are checked in the multipart test.
           M::publicShareContent(p, {avatar}, resultInto(out));
         },
         {{"cate_id", "5"},
          {"title", "全景游戏合集"},
          {"content", "十款好玩的VR游戏"},
          {"share_url", "https://pan.example/s/1"},
          {"share_url_desc", "8k2d"}},
         "share/add",
         "POST",
         merged({{"cate_id", "5"},
                 {"title", "全景游戏合集"},
                 {"content", "十款好玩的VR游戏"},
                 {"share_url", "https://pan.example/s/1"},
                 {"share_url_desc", "8k2d"}},
                user),
         false,
         Form::Result},
        {"updateShareContent",
         [avatar](const json& p, const Out& out) {
           // The ids in img_ids are an ordinary parameter and must arrive unchanged as "3,4",
           // separate from the file given here.
           M::updateShareContent(p, {avatar}, resultInto(out));
         },
         {{"cate_id", "5"},
          {"post_id", "88"},
          {"title", "全景游戏合集"},
          {"content", "更新了下载链接"},
          {"img_ids", "3,4"},
          {"share_url", "https://pan.example/s/2"},
          {"share_url_desc", "x9q1"}},
         "share/update",
         "POST",
         merged({{"cate_id", "5"},
                 {"post_id", "88"},
                 {"title", "全景游戏合集"},
                 {"content", "更新了下载链接"},
                 {"img_ids", "3,4"},
                 {"share_url", "https://pan.example/s/2"},
                 {"share_url_desc", "x9q1"}},
                user),
         false,
         Form::Result},
        {"shareList",
         result(M::shareList),
         {{"page", 1}, {"cate_id", "3"}},
         "share/list",
         "POST",
         {{"page", 1}, {"cate_id", 5}},
         false,
         Form::Result,
         true},
        {"checkSharePermissionCompletion", blockResult(M::checkSharePermissionCompletion), nullptr,
         "share/check-permission", "POST", user, false, Form::Result},
        {"editShareContent",
         result(M::editShareContent),
         {{"cate_id", "5"}, {"post_id", "88"}},
         "share/edit",
         "POST",
         merged({{"cate_id", "5"}, {"post_id", "88"}}, user),
         false,
         Form::Result},
        {"deleteShareContent",
         result(M::deleteShareContent),
         {{"id", "88"}},
         "share/delete",
         "POST",
         merged({{"id", "88"}}, user),
         false,
         Form::Result},
        {"denyUserDays",
         result(M::denyUserDays),
         {{"id", "88"}, {"deny_days", "7"}, {"share_user_id", "20001"}},
         "share/deny_user",
         "POST",
         merged({{"id", "88"}, {"deny_days", "7"}, {"share_user_id", "20001"}}, user),
         false,
         Form::Result},
        // Topics, brands and VR devices.
        {"getBrandHomePage",
         result(M::getBrandHomePage),
         {{"topic_id", "21"}, {"type", "6"}},
         "topic/topic_index",
         "POST",
         {{"topic_id", "21"}, {"type", "6"}, {"system", "2"}},
         true,
         Form::Result},
        {"getBrandGroupList",
         result(M::getBrandGroupList),
         {{"topic_id", "21"}, {"type", "6"}, {"page", 1}},
         "topic/brand_video_grouds",
         "POST",
         {{"topic_id", "21"}, {"type", "6"}, {"page", 1}, {"system", "2"}},
         true,
         Form::Result,
         true},
        {"getBrandMoreList",
         result(M::getBrandMoreList),
         {{"page", 1}, {"topic_id", "7"}, {"type", "6"}, {"start_position", 6}},
         "topic/brand_topics",
         "POST",
         {{"page", 1}, {"topic_id", "7"}, {"type", "6"}, {"start_position", 6}, {"system", "2"}},
         true,
         Form::Result,
         true},
        {"getNewVideoMoreList",
         result(M::getNewVideoMoreList),
         {{"page", 1}, {"topic_id", "7"}, {"type", "1"}, {"start_position", 6}},
         "topic/item_list",
         "POST",
         {{"page", 1}, {"topic_id", "7"}, {"type", "1"}, {"start_position", 6}},
         true,
         Form::Result},
        {"getBrandVideoDetail",
         result(M::getBrandVideoDetail),
         {{"topic_id", "21"}, {"brand_id", "3"}, {"cate_id", "1"}, {"video_id", "12"}},
         "topic/topic_video_detail",
         "POST",
         {{"topic_id", "21"},
          {"brand_id", "3"},
          {"cate_id", "1"},
          {"video_id", "12"},
          {"system", "2"}},
         true,
         Form::Result},
        {"rateBrandVideo",
         result(M::rateBrandVideo),
         {{"cate_id", "1"}, {"video_id", "12"}, {"rating", "8"}},
         "member/video_rating",
         "POST",
         merged({{"cate_id", "1"}, {"video_id", "12"}, {"rating", "8"}}, userSystem),
         false,
         Form::Result},
        {"followBrand",
         result(M::followBrand),
         {{"topic_id", "21"}, {"action", "1"}, {"type", "6"}},
         "member/follow_topic",
         "POST",
         merged({{"topic_id", "21"}, {"action", "1"}, {"type", "6"}}, userSystem),
         false,
         Form::Result,
         true},
        {"getUserFollowList",
         result(M::getUserFollowList),
         {{"page", 1}},
         "member/followed_topics",
         "POST",
         merged({{"page", 1}}, userSystem),
         false,
         Form::Result,
         true},
        {"getVRDeviceListCompletion", blockResult(M::getVRDeviceListCompletion), nullptr,
         "device/index_list", "GET", json::object(), true, Form::Result},
        {"getDeviceLists",
         result(M::getDeviceLists),
         {{"cate_id", "3"}, {"page", 1}, {"start_position", 4}},
         "device/list",
         "POST",
         {{"cate_id", "3"}, {"page", 1}, {"start_position", 4}},
         true,
         Form::Result,
         true},
        {"getDeviceDetail",
         result(M::getDeviceDetail),
         {{"cate_id", "3"}, {"device_id", "17"}},
         "device/detail",
         "POST",
         {{"cate_id", "3"}, {"device_id", "17"}},
         true,
         Form::Result},
        {"setLikeDevice",
         result(M::setLikeDevice),
         {{"cate_id", "3"}, {"device_id", "17"}, {"type", "1"}},
         "device/like",
         "POST",
         merged({{"cate_id", "3"}, {"device_id", "17"}, {"type", "1"}}, user),
         false,
         Form::Result},
        {"recordUserSelectedDeviceID",
         [](const json&, const Out&) { M::recordUserSelectedDeviceID("17"); },
         nullptr,
         "member/device_log",
         "POST",
         {{"user_id", 10086}, {"device_id", "17"}},
         false,
         Form::None},
        {"myDevice", blockResult(M::myDevice), nullptr, "game/glass-list", "POST", system, false,
         Form::Result},
        // Start-up.
        {"upLoadPhoneInfo",
         [](const json&, const Out&) { M::upLoadPhoneInfo(); },
         nullptr,
         "game/phone-info",
         "POST",
         PXMPhoneInfoParameters(),
         false,
         Form::None,
         false,
         nullptr,
         std::nullopt,
         {},
         false},
        {"getSwitchValue", blockResult(M::getSwitchValue), nullptr,
         "rozeroza/app/last_version_code", "GET", json::object(), false, Form::Result},
        {"adStartPageCompletion", blockResult(M::adStartPageCompletion), nullptr,
         "rozeroza/start_page", "POST", system, false, Form::Result},
        {"myGlassDataBase",
         [](const json&, const Out& out) { M::myGlassDataBase(successInto(out)); }, nullptr,
         "conf/glass-db", "POST", system, false, Form::Success, false,
         // The installed stamp is the empty text while no database is installed: current.
         json::array({{{"url", ""}, {"create_time", ""}}})},
    };
  }

  // Calls the operation once and waits for its completion (or, without one, for its request).
  Out invoke(const Operation& op, size_t requestsBefore) {
    prepare();
    auto out = std::make_shared<Outcome>();
    op.call(op.params, out);
    // Without a completion, the request itself is the sign of progress. requestsBefore is the
    // number already recorded for the path, so the wait is for one more: with 0 before, it ends at
    // the first request.
    if (op.form == Form::None) {
      // Settled: the dropped reply still has its effects (the phone report is stored).
      EXPECT_TRUE(waitForRequests(op.path, requestsBefore + 1));
    } else
      EXPECT_TRUE(waitFor(out));
    // A wait that times out is a non-fatal failure, so an Outcome comes back in any case and may
    // still be empty. Callers must check a field before they dereference it.
    return out;
  }

  // Checks a successful answer according to the form. The return type is void because the ASSERT
  // macros need it, and a fatal failure leaves only this helper, so the caller's remaining checks
  // still run.
  void expectSuccessForm(const Operation& op, const Outcome& out, const json& content) {
    switch (op.form) {
      case Form::Result:
        // The streamed text is evaluated only when the expectation fails, which means that error
        // is set, so the dereference never meets an absent one.
        EXPECT_FALSE(out.error) << out.error->message;
        ASSERT_TRUE(out.content);
        EXPECT_EQ(*out.content, content);
        break;
      case Form::Message:
        // This form has no error object: a message is the sign of failure, so a success must bring
        // content and no message.
        EXPECT_FALSE(out.message);
        ASSERT_TRUE(out.content);
        EXPECT_EQ(*out.content, content);
        break;
      case Form::Success:
        EXPECT_EQ(out.success, true) << out.message.value_or("");
        // Both sides are optional. With the default nullopt the message must be absent, while a
        // row like userManualLogin requires exactly its own text.
        EXPECT_EQ(out.message, op.successText);
        break;
      case Form::None:
        break;
    }
  }

  std::string avatarFile_ = root_ / "avatar.jpg";
};

// A fatal assertion placed directly in this body ends the whole test, so the rows after it are not
// run; a failed EXPECT lets the loop go on.
TEST_F(FacadeOperationsTest, EveryOperationSendsItsKeysAndAnswersInItsForm) {
  const auto ops = operations();
  for (const auto& op : ops) {
    // The checks below are shared by the rows, so without the trace a failure would not say which
    // operation it belongs to.
    SCOPED_TRACE(op.name);
    // The previous row can leave a script for status 31 behind, and rows may share a path, as the
    // two login rows do with member/login.
    server_->clearScripts();
    server_->clearRequests();
    // A stored answer could keep the first call from reaching the server, and the check for one
    // request would then fail.
    RQCache::shareCache().removeAllObjects();
    // The phone report is sent once and remembered in the user defaults. The flag is removed here
    // but not before the second call, which is why upLoadPhoneInfo must still show one request
    // there.
    kit::UserDefaults::standard().removeObject(kDefaultsPhoneInfoStatusKey);
    // The default record carries the operation's name, so an answer that belongs to another row
    // does not match.
    const json content = op.reply.is_null() ? json::array({{{"operation", op.name}}}) : op.reply;
    server_->setReply(op.path, Reply::envelope(1, content));

    // One call: its request and its answer.
    auto first = invoke(op, 0);
    auto seen = requestsOf(op.path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, op.method);
    ASSERT_TRUE(seen[0].params) << "the parameters travel encrypted";
    json sent = *seen[0].params;
    for (const auto& key : op.volatileKeys) {
      // On this non-const copy a missing key is inserted as null, so an absent current_time fails
      // the text check here. It is erased afterwards so that its changing value cannot disturb the
      // exact comparison.
      EXPECT_TRUE(sent[key].is_string()) << key;
      sent.erase(key);
    }
    // JSON comparison ignores the order of keys but not their types, so "1" and 1 differ.
    EXPECT_EQ(sent, op.sent);
    if (op.form != Form::None) {
      EXPECT_EQ(first->calls, 1);
    }
    expectSuccessForm(op, *first, content);

    // The same call again: answered from the response cache, or sent again.
    auto second = std::make_shared<Outcome>();
    // The repeat does not go through invoke, which would wait for a further request that a
    // one-time report never sends. Preparing again must leave the response cache as it is;
    // otherwise the cached rows would show two requests.
    prepare();
    op.call(op.params, second);
    if (op.form != Form::None) {
      EXPECT_TRUE(waitFor(second));
    } else {
      settle();
    }
    // The totals include the first call. Cached reads and one-time reports stay at 1 and the
    // others reach 2: getVideoList gives 1, upLoadPhoneInfo 1 and getHotwords 2.
    EXPECT_EQ(requestsOf(op.path).size(), op.cached || !op.repeats ? 1u : 2u);
    if (op.cached) expectSuccessForm(op, *second, content);

    // Status 31: an empty page for the list operations, an error for the others.
    if (op.form == Form::None) continue;
    // Operations without a completion have been skipped by now. The cache is emptied because a
    // cached row would otherwise be answered with the earlier content and never see status 31.
    RQCache::shareCache().removeAllObjects();
    server_->setReply(op.path, Reply::envelope(31));
    auto empty = invoke(op, requestsOf(op.path).size());
    EXPECT_EQ(empty->calls, 1);
    switch (op.form) {
      case Form::Result:
        // The same reply leads to two outcomes: getCommonList gets an empty array and no error,
        // while getVideoPlayUrl gets an error with code 31 and no content.
        if (op.emptyOn31) {
          EXPECT_FALSE(empty->error);
          ASSERT_TRUE(empty->content);
          EXPECT_EQ(*empty->content, json::array());
        } else {
          EXPECT_FALSE(empty->content);
          ASSERT_TRUE(empty->error);
          EXPECT_EQ(empty->error->code, 31);
        }
        break;
      // The message and success forms carry no status code, so a caller learns of status 31
      // through this text alone.
      case Form::Message:
        EXPECT_FALSE(empty->content);
        EXPECT_EQ(empty->message, "内容不存在或无限访问");
        break;
      case Form::Success:
        EXPECT_EQ(empty->success, false);
        EXPECT_EQ(empty->message, "内容不存在或无限访问");
        break;
      case Form::None:
        break;
    }
  }
}

TEST_F(FacadeOperationsTest, LoggedOutUserKeysAreLeftOutAndCallerValuesReplaced) {
  // A caller's own "user_id" and "token" never travel: the account's replace them, and without
  // an account they are removed.
  server_->setReply("member/collection-list", Reply::envelope(1));
  // Both account values differ from those of the demo account, so a key passed through from the
  // caller would show up in either case.
  const json params = {{"type", "2"}, {"page", 3}, {"user_id", "1"}, {"token", "forged"}};
  struct Case {
    const char* name;
    bool loggedIn;
    json sent;
  } cases[] = {
      {"logged in",
       true,
       {{"type", "2"}, {"page", 3}, {"user_id", kUserId}, {"token", kToken}, {"system", "2"}}},
      {"logged out", false, {{"type", "2"}, {"page", 3}, {"system", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->clearRequests();
    // The two cases ask with the same parameters, so an answer stored by the first could otherwise
    // stand in for the request of the second.
    RQCache::shareCache().removeAllObjects();
    if (c.loggedIn)
      logIn();
    else
      logOut();
    auto out = std::make_shared<Outcome>();
    PXMDBToNetManager::getCollectionList(params, resultInto(out));
    ASSERT_TRUE(waitFor(out));
    auto seen = requestsOf("member/collection-list");
    ASSERT_EQ(seen.size(), 1u);
    // Comparing the whole object also proves absence: a leftover user_id or token makes the
    // logged-out case fail.
    EXPECT_EQ(*seen[0].params, c.sent);
  }

  // A logged-out device report sends user id 0, as a number.
  logOut();
  PXMDBToNetManager::recordUserSelectedDeviceID("17");
  ASSERT_TRUE(waitForRequests("member/device_log", 1));
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(*requestsOf("member/device_log")[0].params,
            (json{{"user_id", 0}, {"device_id", "17"}}));
  // Without a device id nothing is sent. The requests are not cleared in between, so the count
  // must stay at the one from the previous report.
  PXMDBToNetManager::recordUserSelectedDeviceID(std::nullopt);
  settle();
  EXPECT_EQ(requestsOf("member/device_log").size(), 1u);
}

TEST_F(FacadeOperationsTest, NilDictionariesThatMeanNothingToDo) {
  logIn();
  // One recorder serves all three calls, so an answer from any of them shows in its call count.
  auto out = std::make_shared<Outcome>();
  PXMDBToNetManager::addColleciton(nullptr, successInto(out));
  PXMDBToNetManager::deleteShareContent(nullptr, resultInto(out));
  PXMDBToNetManager::denyUserDays(nullptr, resultInto(out));
  settle();
  // Neither a request nor a completion follows here, so code that passes null to these operations
  // must not wait for an answer.
  EXPECT_EQ(out->calls, 0);
  EXPECT_TRUE(server_->requests().empty());

  // Elsewhere a null dictionary is an empty one; the history delete then sends the number 0.
  server_->setReply("video/delete-history", Reply::envelope(1));
  PXMDBToNetManager::deleteMovieLookHistory(nullptr, successInto(out));
  ASSERT_TRUE(waitFor(out));
  // With no records to join, history_ids is the number 0 and not an empty text; with records it is
  // a text such as "71,72".
  EXPECT_EQ(*requestsOf("video/delete-history")[0].params,
            (json{{"history_ids", 0}, {"user_id", kUserId}, {"token", kToken}, {"system", "2"}}));
}

TEST_F(FacadeOperationsTest, TransportFailuresAreNeverReportedWithoutAText) {
  logIn();
  // The four paths give no reply at all, so there is no status and no server text, and the facade
  // has to supply the message itself.
  for (const char* path :
       {"video/index-cate-list", "member/feedback", "member/add-collection", "video/add-history"})
    server_->setReply(path, Reply::drop());
  // The four calls are under way together and each writes to its own recorder, so they may end in
  // any order.
  auto home = std::make_shared<Outcome>();
  PXMDBToNetManager::getMovieHomePageList(messageInto(home));
  auto feedback = std::make_shared<Outcome>();
  PXMDBToNetManager::feedback({{"content", "闪退"}}, successInto(feedback));
  auto favourite = std::make_shared<Outcome>();
  PXMDBToNetManager::addColleciton({{"item_id", "12"}}, successInto(favourite));
  auto history = std::make_shared<Outcome>();
  PXMDBToNetManager::addMovieLookHistory({{"video_id", "12"}}, successInto(history));
  for (const auto& out : {home, feedback, favourite, history}) ASSERT_TRUE(waitFor(out));

  EXPECT_FALSE(home->content);
  EXPECT_EQ(home->message, "网络错误");
  for (const auto& out : {feedback, favourite, history}) {
    EXPECT_EQ(out->success, false);
    EXPECT_EQ(out->message, "网络错误");
  }
}

TEST_F(FacadeOperationsTest, MultipartPostsCarryTheirFilesUnderTheirPartNames) {
  logIn();
  server_->setReply("share/add", Reply::envelope(1));
  server_->setReply("member/update-profile",
                    Reply::envelope(1, json::array({{{"avatar", "http://a/new.png"}}})));
  auto post = std::make_shared<Outcome>();
  auto photo = root_ / "photo.png";
  std::ofstream(photo, std::ios::binary) << "png!";
  PXMDBToNetManager::publicShareContent(
      {{"title", "t"}}, {"file://" + photo, "file://" + avatarFile_}, resultInto(post));
  auto head = std::make_shared<Outcome>();
  PXMDBToNetManager::uploadHeadImageUrl("file://" + avatarFile_, successInto(head));
  ASSERT_TRUE(waitFor(post));
  ASSERT_TRUE(waitFor(head));

  auto shared = requestsOf("share/add");
  ASSERT_EQ(shared.size(), 1u);
  ASSERT_EQ(shared[0].files.size(), 2u);
  // Both parts carry the same bracketed name, since the images form a list under one field; the
  // single avatar below uses a plain name.
  EXPECT_EQ(shared[0].files[0].name, "imgs[]");
  EXPECT_EQ(shared[0].files[1].name, "imgs[]");
  auto avatar = requestsOf("member/update-profile");
  ASSERT_EQ(avatar.size(), 1u);
  ASSERT_EQ(avatar[0].files.size(), 1u);
  EXPECT_EQ(avatar[0].files[0].name, "avatar");
  // The name sent is the last part of the path, avatar.jpg, and not the full local path.
  EXPECT_EQ(avatar[0].files[0].fileName, "avatar.jpg");
}

// A record with one field, for the records of a list reply.
class Named {
 public:
  const std::string& name() const { return name_; }
  // An absent name becomes the empty text, so name() can return a plain reference without an
  // absent state.
  void setName(std::optional<std::string> name) { name_ = name.value_or(""); }
  static const kit::JsonMapper<Named>& jsonMapper() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls reuse the same mapper.
    static const auto mapper = kit::JsonMapper<Named>().text("name", &Named::setName);
    return mapper;
  }

 private:
  std::string name_;
};

TEST(PXMListOfTest, TakesTheObjectsOfAnArrayAndNothingElse) {
  struct Case {
    const char* content;  // nullptr: no content
    std::vector<std::string> names;
  };
  // Only objects inside an array become records, in their order: the last row has five elements
  // and gives "a" and "c", while 3, null and "b" are skipped. A lone object is not treated as a
  // list of one, and the other inputs yield an empty list.
  const Case cases[] = {
      {nullptr, {}},
      {R"([])", {}},
      {R"({"name": "one"})", {}},
      {R"("text")", {}},
      {R"([{"name": "a"}, 3, null, "b", {"name": "c"}])", {"a", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "no content");
    // A null pointer means that there was no content at all, which differs from content that holds
    // an empty array, so that row must not go through json::parse.
    PXMContent content =
        c.content ? std::make_shared<const json>(json::parse(c.content)) : nullptr;
    std::vector<std::string> names;
    for (const auto& record : PXMListOf<Named>(content)) names.push_back(record->name());
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace
}  // namespace facade_test
