/*
 * Turns one play into one report, with the login state picking the route. Logged in, two requests
 * run in a chain, because the entry's time comes out of the first answer; logged out, a single
 * request does it.
 */
#include "catalogue/RQMovieHistoryTool.h"

#include <nlohmann/json.hpp>

#include "api/facade/PXMDBToNetManager.h"
#include "session/PXMUserAccountViewModel.h"

namespace {

constexpr const char* kCateIdKey = "cate_id";
constexpr const char* kVideoIdKey = "video_id";
constexpr const char* kPlayTimeKey = "play_time";
constexpr const char* kPlayDurationKey = "play_duration";
constexpr const char* kCurrentTimeKey = "current_time";

}  // namespace

void RQMovieHistoryTool::addMoviePlayHistoryNotesWithCateID(
    const std::optional<std::string>& cateID, const std::optional<std::string>& videoID,
    int64_t playDuration) {
  if (!cateID || !videoID) return;
  if (!PXMUserAccountViewModel::shareUserAccount().isUserLogin()) {
    PXMDBToNetManager::sendPlayCount({{kCateIdKey, *cateID}, {kVideoIdKey, *videoID}});
    return;
  }
  // The server answers later, when the references passed in may no longer be valid, so the lambda
  // captures its own copies.
  const std::string cate = *cateID;
  const std::string video = *videoID;
  PXMDBToNetManager::getServerTimeStemp(
      [cate, video, playDuration](PXMContent content, std::optional<kit::Error> error) {
        if (error || !content || !content->is_array() || content->empty()) return;
        const nlohmann::json& last = content->back();
        nlohmann::json playTime;  // null when the element has no time
        if (last.is_object() && last.contains(kCurrentTimeKey)) playTime = last[kCurrentTimeKey];
        nlohmann::json params = {
            {kCateIdKey, cate}, {kVideoIdKey, video}, {kPlayDurationKey, playDuration}};
        // An element without a time still yields a history entry: `play_time` is then left out
        // rather than sent as null.
        if (!playTime.is_null()) params[kPlayTimeKey] = playTime;
        PXMDBToNetManager::addMovieLookHistory(params, [](bool, std::optional<std::string>) {});
      });
}
